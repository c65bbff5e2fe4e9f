/*
 * Replaces the installed folder with the contents of a package. install_package unpacks into a
 * hidden folder beside the installed one, checks what arrived and then lets swap_in exchange the
 * two by renaming. Until that swap the installed folder is only read, so earlier failures need no
 * more than removing the new folder. The marker file gates both the replacement and the later
 * removal of the old folder.
 */
#include "updater/install.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/format.h"
#include "updater/archive.h"

namespace vl::updater {
namespace {

std::filesystem::path beside(const std::filesystem::path& dir, std::string_view suffix) {
    // "/opt/app" with ".previous" gives "/opt/.app.previous". Sharing the parent folder matters
    // because rename does not work across file systems.
    return dir.parent_path() / ("." + dir.filename().string() + std::string(suffix));
}

bool is_program(const std::filesystem::path& file) {
    struct stat st;
    // lstat does not follow links, so a symbolic link under the program's name does not count as
    // the program.
    return ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

// Swaps two folders in one step where the file system can; otherwise moves the old one aside
// first, and back when the new one cannot take its place.
Result<Unit> swap_in(const std::filesystem::path& incoming, const std::filesystem::path& install_dir,
                     const std::filesystem::path& previous) {
    if (::renameat2(AT_FDCWD, incoming.c_str(), AT_FDCWD, install_dir.c_str(), RENAME_EXCHANGE) == 0) {
        // After the exchange `incoming` names the old folder. The new version is already in place,
        // so failing to keep the old one is no failure of the update.
        if (::rename(incoming.c_str(), previous.c_str()) != 0) std::filesystem::remove_all(incoming);
        return Unit{};
    }
    // These two mean that the file system or the kernel does not support the exchange; other
    // errors end the attempt with nothing moved.
    if (errno != EINVAL && errno != ENOSYS)
        return fail(format("The update could not replace the program's folder: {}", std::strerror(errno)));
    if (::rename(install_dir.c_str(), previous.c_str()) != 0)
        return fail(format("The update could not replace the program's folder: {}", std::strerror(errno)));
    if (::rename(incoming.c_str(), install_dir.c_str()) != 0) {
        // Moving the old folder back may overwrite errno, so the reason is kept first.
        int error = errno;
        ::rename(previous.c_str(), install_dir.c_str());
        return fail(format("The update could not replace the program's folder: {}", std::strerror(error)));
    }
    return Unit{};
}

bool is_regular(const std::filesystem::path& file) {
    struct stat st;
    return ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

Result<Unit> check_install_dir(const std::filesystem::path& install_dir) {
    // An empty path is refused first, since joined with the marker it would look in the working
    // directory.
    if (install_dir.empty() || !is_regular(install_dir / INSTALL_MARKER))
        return fail("This copy of Velloran was not installed from a package, so it cannot update itself");
    return Unit{};
}

std::filesystem::path previous_install(const std::filesystem::path& install_dir) {
    return beside(install_dir, ".previous");
}

Result<Unit> install_package(const std::filesystem::path& package, const std::filesystem::path& install_dir,
                             std::string_view program) {
    VL_TRY(check_install_dir(install_dir));
    std::random_device random;
    auto incoming = beside(install_dir, format(".incoming-{}", std::to_string(random())));
    // mkdir fails when the name exists, so the folder is new and empty, as unpack_archive
    // requires.
    if (::mkdir(incoming.c_str(), 0755) != 0)
        return fail(format("The update could not be unpacked next to {}: {}", install_dir.string(), std::strerror(errno)));
    std::error_code ignored;
    auto unpacked = unpack_archive(package, incoming);
    if (unpacked && (!is_program(incoming / program) || !is_regular(incoming / INSTALL_MARKER)))
        unpacked = fail(format("The update does not hold the program {} and its {} file", program, INSTALL_MARKER));
    if (!unpacked) {
        std::filesystem::remove_all(incoming, ignored);
        return unpacked;
    }
    auto previous = previous_install(install_dir);
    // A folder cannot be renamed onto one that has contents, so the leftover of an earlier update
    // must go before the swap.
    std::filesystem::remove_all(previous, ignored);
    auto swapped = swap_in(incoming, install_dir, previous);
    if (!swapped) std::filesystem::remove_all(incoming, ignored);
    return swapped;
}

void remove_previous_install(const std::filesystem::path& install_dir) {
    if (!check_install_dir(install_dir)) return;
    std::error_code ignored;
    std::filesystem::remove_all(previous_install(install_dir), ignored);
}

}  // namespace vl::updater
