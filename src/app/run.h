#pragma once

#include <string>
#include <vector>

namespace vl::app {

// Builds the context, registers the services and states in order, and runs the program until
// its window closes. Answers the process's exit code.
int run(std::vector<std::string> args);

[[noreturn]] void fatal(const char* message);

}  // namespace vl::app
