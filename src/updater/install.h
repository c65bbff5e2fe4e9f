#pragma once
// Replacing the program's folder with an unpacked package. The new folder is made beside the
// installed one and swapped in by one rename; the old one stays beside it, as
// ".{name}.previous", until the new program has started and removes it.

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace vl::updater {

// Unpacks the (already verified) package next to `install_dir`, checks that it holds the
// executable `program`, and swaps it in. On any failure the installed folder is as it was.
Result<Unit> install_package(const std::filesystem::path& package, const std::filesystem::path& install_dir,
                             std::string_view program);

// Where the replaced folder waits until the new program has started.
std::filesystem::path previous_install(const std::filesystem::path& install_dir);

// Called by the program at start: removes the folder that the last update replaced.
void remove_previous_install(const std::filesystem::path& install_dir);

}  // namespace vl::updater
