#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace vl::files {

// Writes `contents` to a new file beside `path` and renames it into place, so the chosen file
// is either the old one or the complete new one, never a half-written one. The new file has a
// short name of its own, so that a chosen name of any length the folder allows can be saved.
// An existing file keeps its permissions; a symbolic link is followed to the file it names.
Result<Unit> write_file_atomically(const std::filesystem::path& path, std::string_view contents);

}  // namespace vl::files
