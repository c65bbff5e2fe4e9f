#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <pthread.h>
#include <unistd.h>

#include "app/run.h"

namespace {

constexpr std::size_t OVERFLOW_RESERVE = 20480;

// A fault on the main thread (a stack overflow among them) is reported on a stack of its own
// and ends the process; nothing is unwound.
void install_fault_report() {
    static std::vector<char> alternate(OVERFLOW_RESERVE + SIGSTKSZ);
    stack_t stack{};
    stack.ss_sp = alternate.data();
    stack.ss_size = alternate.size();
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    action.sa_handler = [](int) {
        static const char message[] = "fatal: the main thread overflowed its stack or touched invalid memory\n";
        (void)!write(STDERR_FILENO, message, sizeof message - 1);
        _exit(EXIT_FAILURE);
    };
    sigaction(SIGSEGV, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    pthread_setname_np(pthread_self(), "main");
    install_fault_report();
    std::vector<std::string> args(argv, argv + argc);
    return vl::app::run(std::move(args));
}
