/*
 * Keeps the list of approved paths in memory and mirrors it to a JSON file. Reading goes from file
 * to text to a parser that accepts the whole list or nothing, and hands back a plain vector
 * without touching the shared struct. Approving changes the vector and then rewrites the complete
 * file under the struct's mutex, which the membership check takes as well.
 */
#include "files/approved_files.h"

#include <algorithm>
#include <fstream>
#include <unordered_set>

#include <fcntl.h>
#include <unistd.h>
#include <sstream>

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/paths.h"

namespace vl::files {

std::vector<std::string> parse_approved_list(std::string_view text) {
    // The JSON reader would skip a byte-order mark; the file format has none.
    if (text.starts_with("\xEF\xBB\xBF")) return {};
    // The `false` turns off exceptions: malformed text, including empty text or anything after the
    // array, comes back as a discarded value.
    auto value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded() || !value.is_array()) return {};
    std::vector<std::string> paths;
    paths.reserve(value.size());
    for (const auto& item : value) {
        // One item of another type drops the whole list, also the strings already collected.
        if (!item.is_string()) return {};
        paths.push_back(item.get<std::string>());
    }
    return paths;
}

std::vector<std::string> load_approved_list(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return {};
    return parse_approved_list(text.str());
}

std::string serialize_approved_list(const std::vector<std::string>& paths) { return dump_json(Json(paths)); }

namespace {

// Writes beside the file and renames over it, so a crash mid-write never leaves half a list.
void write_whole(const std::filesystem::path& file, const std::string& text) {
    std::error_code ec;
    ensure_private_dir(file.parent_path());
    auto temporary = file;
    // The temporary file is in the same folder, so the rename stays within one file system.
    temporary += ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::size_t written = 0;
    while (written < text.size()) {
        auto n = ::write(fd, text.data() + written, text.size() - written);
        // A short write goes on from where it stopped; an error leaves `written` below the size,
        // which the check below turns into a discarded temporary file.
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    // The data is flushed to disk before the rename, so the final name isn't given to contents
    // that are still only in the cache.
    bool complete = written == text.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!complete) {
        std::filesystem::remove(temporary, ec);
        return;
    }
    std::filesystem::rename(temporary, file, ec);
    if (ec) std::filesystem::remove(temporary, ec);
}

}  // namespace

void approve_path(ApprovedFiles& approved, const std::string& path) {
    // Held until the file is written: two approvals at once would otherwise share one temporary
    // file, and an older list could land last.
    std::lock_guard lock(approved.mutex);
    auto& paths = approved.paths;
    // Removing the path first makes a repeated approval move to the end instead of appearing
    // twice.
    std::erase(paths, path);
    paths.push_back(path);
    // Drops from the front, where the oldest are: with 5004 entries the first 4 go.
    if (paths.size() > MAX_APPROVED) paths.erase(paths.begin(), paths.end() - MAX_APPROVED);
    if (approved.file) write_whole(*approved.file, serialize_approved_list(paths));
}

std::vector<bool> approved_flags(ApprovedFiles& approved, const std::vector<std::string>& paths) {
    std::vector<bool> flags;
    flags.reserve(paths.size());
    // One lock covers the whole loop, so all flags describe the same state of the list.
    std::lock_guard lock(approved.mutex);
    for (const auto& path : paths) {
        flags.push_back(std::find(approved.paths.begin(), approved.paths.end(), path) != approved.paths.end());
    }
    return flags;
}

}  // namespace vl::files
