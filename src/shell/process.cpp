#include "shell/process.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "base/format.h"

namespace vl::shell {

Result<Unit> restart_process(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // /proc/self/exe is the program itself even when it was started through a relative path
    // or its folder was swapped by the update.
    ::execv("/proc/self/exe", argv.data());
    return fail(format("Couldn't restart the program: {}", std::strerror(errno)));
}

}  // namespace vl::shell
