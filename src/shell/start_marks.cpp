/*
 * Measures time since the process's exec and prints start-up marks with it. The environment and
 * the exec time are read once, on first use, into one constant object that the public functions
 * share. Without marks the exec time stays 0, so the two time functions are meaningful only when
 * start_marks_enabled() is true.
 */
#include "shell/start_marks.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <unistd.h>

namespace vl::shell {
namespace {

double clock_ms(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Exec on CLOCK_MONOTONIC, in ms.
double exec_monotonic_ms() {
    if (const char* given = std::getenv("VELLORAN_EXEC_NS")) return std::strtod(given, nullptr) / 1e6;
    // Field 22 of /proc/self/stat: clock ticks since boot, on the clock that counts suspended time.
    std::ifstream file("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The process name in parentheses may itself hold spaces or ')', so counting starts after the
    // last one, at field 3.
    auto close = text.rfind(')');
    if (close == std::string::npos) return clock_ms(CLOCK_MONOTONIC);
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; i++) {
    }
    double ticks = std::strtod(field.c_str(), nullptr);
    double since_boot = ticks * 1e3 / static_cast<double>(sysconf(_SC_CLK_TCK));
    // Takes the process's age from now: with 5000 since boot, a start at 4700 and a monotonic
    // 2000, exec was at 1700.
    return clock_ms(CLOCK_MONOTONIC) - (clock_ms(CLOCK_BOOTTIME) - since_boot);
}

struct Marks {
    // Must stay before exec_ms, whose initializer reads it.
    bool enabled = std::getenv("VELLORAN_START_MARKS") != nullptr;
    double exec_ms = enabled ? exec_monotonic_ms() : 0;
};

const Marks& marks() {
    static const Marks instance;
    return instance;
}

}  // namespace

bool start_marks_enabled() { return marks().enabled; }

double ms_since_exec() { return clock_ms(CLOCK_MONOTONIC) - marks().exec_ms; }

double exec_epoch_ms() { return clock_ms(CLOCK_REALTIME) - ms_since_exec(); }

void start_mark(std::string_view name) {
    if (!marks().enabled) return;
    std::fprintf(stderr, "start-mark %.*s %.1f\n", static_cast<int>(name.size()), name.data(), ms_since_exec());
}

}  // namespace vl::shell
