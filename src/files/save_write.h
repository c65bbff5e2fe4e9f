#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace vl::files {

// Who may read a saved file: as the user's file-creation mask allows (an existing file keeps its
// permissions), or its owner alone (0600, also when it replaces a file others could read), for
// files that hold secrets.
enum class FileAccess { AsUsual, OwnerOnly };

// Writes `contents` to a new file beside `path` and renames it into place, so the chosen file
// is either the old one or the complete new one, never a half-written one. The new file has a
// short name of its own, so that a chosen name of any length the folder allows can be saved.
// A symbolic link is followed to the file it names.
Result<Unit> write_file_atomically(const std::filesystem::path& path, std::string_view contents,
                                   FileAccess access = FileAccess::AsUsual);

}  // namespace vl::files
