#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vl {

// The per-user application data folder: $XDG_DATA_HOME (or ~/.local/share) joined with the
// application identifier. Answers nothing when neither variable gives an absolute folder.
std::optional<std::filesystem::path> app_data_dir(std::string_view identifier);

// Creates the folder and its parents, the last one readable by the user only.
bool ensure_private_dir(const std::filesystem::path& dir);

}  // namespace vl
