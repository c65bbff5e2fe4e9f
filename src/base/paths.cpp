/*
 * Finds the application's data folder from the environment and makes sure a folder exists with
 * access for its owner only.
 */
#include "base/paths.h"

#include <cstdlib>
#include <system_error>

#include <sys/stat.h>

namespace vl {

std::optional<std::filesystem::path> app_data_dir(std::string_view identifier) {
    std::filesystem::path base;
    // An unset, empty or relative value is passed over, and HOME is tried next.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') {
        base = data;
    } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
        base = std::filesystem::path(home) / ".local" / "share";
    } else {
        return std::nullopt;
    }
    return base / std::filesystem::path(std::string(identifier));
}

bool ensure_private_dir(const std::filesystem::path& dir) {
    std::error_code ec;
    // The error is not read here: if a parent is still missing, mkdir below fails.
    std::filesystem::create_directories(dir.parent_path(), ec);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    // EEXIST also comes back for a plain file, so the type is checked.
    if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    if ((info.st_mode & 0777) != 0700) ::chmod(dir.c_str(), 0700);
    return true;
}

}  // namespace vl
