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

inline constexpr std::size_t MAX_APPROVED = 5000;

// Moves `path` to the end of the list (once), keeps the newest MAX_APPROVED entries and, when the
// file is known, writes the whole list to it, all under the list's mutex so list and file change
// together. A failure to write is silent: the approval holds in memory.
void approve_path(ApprovedFiles& approved, const std::string& path);

// The compact JSON array the file holds.
std::string serialize_approved_list(const std::vector<std::string>& paths);

// Whether each path is in the list, by exact text.
std::vector<bool> approved_flags(ApprovedFiles& approved, const std::vector<std::string>& paths);

}  // namespace vl::files
