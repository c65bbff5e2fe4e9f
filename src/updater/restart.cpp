/*
 * Finds the running executable through /proc and replaces the process image by execv, which
 * returns only when it fails.
 */
#include "updater/restart.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "base/format.h"

namespace vl::updater {

std::filesystem::path program_path() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : path;
}

Result<Unit> restart_program(const std::filesystem::path& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    // The pointers borrow from `args`; execv does not change the strings, and needs the null at
    // the end.
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    return fail(format("Couldn't restart the program: {}", std::strerror(errno)));
}

}  // namespace vl::updater
