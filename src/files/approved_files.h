#pragma once
// The files the user picked on this device for request bodies. Only these may be sent.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl::files {

inline constexpr std::string_view APPROVED_FILES_NAME = "approved-upload-files.json";

struct ApprovedFiles {
    std::mutex mutex;
    std::optional<std::filesystem::path> file;  // where the list is kept, when the data folder is known
    std::vector<std::string> paths;             // oldest first
};

// One JSON array of strings, optionally surrounded by blanks, tabs and line breaks. Anything
// else gives an empty list: a damaged file never stops the program.
std::vector<std::string> parse_approved_list(std::string_view text);

// Reads the list from `file`; a missing or unreadable file is an empty list. Creates nothing.
std::vector<std::string> load_approved_list(const std::filesystem::path& file);

}  // namespace vl::files
