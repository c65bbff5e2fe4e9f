/*
 * Opens a regular file for a request body and reads it by offset. Reads leave the descriptor's
 * position alone, so none depends on an earlier one.
 */
#include "http/body_file.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/format.h"

namespace vl::http {

BodyFile::~BodyFile() { ::close(m_fd); }

long BodyFile::read_at(std::uint64_t offset, char* buffer, std::size_t max) const {
    auto want = std::min(max, FILE_READ_CHUNK);
    for (;;) {
        auto got = ::pread(m_fd, buffer, want, static_cast<off_t>(offset));
        // A read interrupted by a signal is repeated; 0 means the offset is at or past the end.
        if (got >= 0 || errno != EINTR) return got;
    }
}

Result<std::shared_ptr<BodyFile>, HttpError> read_body_file(const std::string& path) {
    auto not_found = [&] { return HttpError{HttpErrorKind::FileNotFound, format("File not found: {}", path)}; };
    // O_NONBLOCK: opening a FIFO for reading must not wait for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return not_found();
    struct stat info {};
    // Checked on the open descriptor, so the file examined is the one later read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return not_found();
    }
    return std::make_shared<BodyFile>(fd, static_cast<std::uint64_t>(info.st_size));
}

}  // namespace vl::http
