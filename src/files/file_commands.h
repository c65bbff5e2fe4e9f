#pragma once
// `pick_file` and `files_exist`: the only way a path becomes approved for upload, and the check
// of which stored paths are usable on this device.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/command.h"
#include "files/approved_files.h"
#include "files/dialogs.h"

namespace vl::files {

inline constexpr std::size_t FILES_EXIST_CHECKED = 200;

// The answer of `pick_file`: a PickedFile, or null when the dialog was cancelled.
Result<Json> pick_file(Dialogs& dialogs, ApprovedFiles& approved);

// One flag per path: approved here and a regular file (links followed). Only the first 200 are
// examined; membership is checked before the file system is touched. `is_regular_file` is the
// file-system check (given by tests, to see which paths reach it).
bool is_regular_file(const std::string& path);
std::vector<bool> files_exist(ApprovedFiles& approved, const std::vector<std::string>& paths,
                              const std::function<bool(const std::string&)>& is_file = is_regular_file);

void pick_file_command(const Call& call);
void files_exist_command(const Call& call);

}  // namespace vl::files
