/*
 * Saves bytes by filling a randomly named temporary file in the destination's folder, syncing it
 * and renaming it over the destination. Once that file exists, a failure up to and including the
 * rename unlinks it and returns the system's error text, leaving the old file untouched.
 * Permissions are set before the first byte is written.
 */
#include "files/save_write.h"

#include <cerrno>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/format.h"

namespace vl::files {
namespace {

Error os_error(int code) { return fail(std::strerror(code)); }

std::string random_suffix() {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix;
    for (int i = 0; i < 10; ++i) suffix.push_back(digits[generator() % 36]);
    return suffix;
}

}  // namespace

Result<Unit> write_file_atomically(const std::filesystem::path& chosen, std::string_view contents, FileAccess access) {
    std::error_code ec;
    std::filesystem::path path = chosen;
    if (std::filesystem::is_symlink(path, ec)) {
        // Renaming onto a link would replace the link itself. If resolving fails, the chosen path
        // is kept.
        auto target = std::filesystem::weakly_canonical(path, ec);
        if (!ec) path = target;
    }
    struct stat existing {};
    bool replacing = ::stat(path.c_str(), &existing) == 0;
    if (replacing && S_ISDIR(existing.st_mode)) return os_error(EISDIR);

    int fd = -1;
    std::filesystem::path temp;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = path.parent_path() / (".velloran-" + random_suffix() + ".part");
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, access == FileAccess::OwnerOnly ? 0600 : 0666);
        // Only a taken name earns another suffix, with at most 16 tries in all.
        if (fd < 0 && errno != EEXIST) return os_error(errno);
    }
    if (fd < 0) return os_error(EEXIST);

    // Takes the code by value because close and unlink may overwrite errno.
    auto give_up = [&](int code) -> Result<Unit> {
        ::close(fd);
        ::unlink(temp.c_str());
        return os_error(code);
    };
    // The mode given to open is narrowed by the process's mask, so it is set again here. A
    // replaced file's st_mode of 0100644 & 07777 gives 0644.
    if (access == FileAccess::OwnerOnly) {
        // Whatever the mask or the replaced file said: the secret is readable by its owner alone.
        if (::fchmod(fd, 0600) != 0) return give_up(errno);
    } else if (replacing && ::fchmod(fd, existing.st_mode & 07777) != 0) {
        return give_up(errno);
    }
    for (std::string_view rest = contents; !rest.empty();) {
        ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return give_up(errno);
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on
    // incomplete contents.
    if (::fsync(fd) != 0) return give_up(errno);
    // Not sent through give_up, which would close the descriptor a second time.
    if (::close(fd) != 0) {
        int code = errno;
        ::unlink(temp.c_str());
        return os_error(code);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int code = errno;
        ::unlink(temp.c_str());
        return os_error(code);
    }
    if (int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return Unit{};
}

}  // namespace vl::files
