#pragma once

#include <span>

#include "base/command.h"

namespace vl::app {

// The host's own commands, by name.
std::span<const CommandSpec> command_table();

// Finds the command by its exact name and runs it at once or as a task. Answers false for a
// name that is not one of ours; the shell then answers "Command {} not found".
bool dispatch_command(std::span<const CommandSpec> table, const Call& call);

}  // namespace vl::app
