#pragma once
// Replacing the program's folder with an unpacked package. The new folder is made beside the
// installed one and swapped in by one rename; the old one stays beside it, as
// ".{name}.previous", until the new program has started and removes it.

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace vl::updater {

// The file that marks a folder as the program's own, installed from a package: only such a folder
// is ever replaced (never, say, /usr/bin because the program was started from there).
inline constexpr std::string_view INSTALL_MARKER = ".velloran-install";

// Null when `install_dir` may be replaced by an update; otherwise why not.
Result<Unit> check_install_dir(const std::filesystem::path& install_dir);

// Unpacks the (already verified) package next to `install_dir`, checks that it holds the
// executable `program` and the marker, and swaps it in. On any failure the installed folder is as it was.
Result<Unit> install_package(const std::filesystem::path& package, const std::filesystem::path& install_dir,
                             std::string_view program);

// Where the replaced folder waits until the new program has started.
std::filesystem::path previous_install(const std::filesystem::path& install_dir);

// Called by the program at start: removes the folder that the last update replaced.
void remove_previous_install(const std::filesystem::path& install_dir);

}  // namespace vl::updater
