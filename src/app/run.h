#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vl::app {

struct AppContext;

// Builds the context, registers the services and states in order, and runs the program until
// its window closes. Answers the process's exit code. `configure`, when given, changes the built
// context before anything reads it: the test program's settings (testbed_main.cpp).
int run(std::vector<std::string> args, const std::function<void(AppContext&)>& configure = nullptr);

[[noreturn]] void fatal(const char* message);

}  // namespace vl::app
