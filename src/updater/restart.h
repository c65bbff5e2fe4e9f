#pragma once
// Restarting the program (after an update): the process replaces itself with a fresh start of
// the program at the path it was started from, with the same arguments. After an update that
// path holds the new version (the running image is the old one, moved aside). It stays the same
// process, so the single-instance claim passes straight to the new start instead of making it
// hand over to us and quit.

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace vl::updater {

// The running program's own path, as it was at start; read it before any update moves it.
std::filesystem::path program_path();

// Does not return on success; answers the reason when the program cannot be started again.
Result<Unit> restart_program(const std::filesystem::path& program, const std::vector<std::string>& args);

}  // namespace vl::updater
