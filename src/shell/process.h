#pragma once
// Restarting the program (after an update): the process replaces itself with a fresh start of
// the same program and arguments. It stays the same process, so the single-instance claim
// passes straight to the new start instead of making it hand over to us and quit.

#include <string>
#include <vector>

#include "base/result.h"

namespace vl::shell {

// Does not return on success; answers the reason when the program cannot be started again.
Result<Unit> restart_process(const std::vector<std::string>& args);

}  // namespace vl::shell
