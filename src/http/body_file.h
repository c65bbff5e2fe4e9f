#pragma once
// Files named by a request body, opened for streaming while the request is sent.

#include <cstdint>
#include <memory>
#include <string>
#include "base/result.h"
#include "http/error_kind.h"

namespace vl::http {

inline constexpr std::size_t FILE_READ_CHUNK = 4096;

// An open regular file; closed when dropped.
class BodyFile {
public:
    BodyFile(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}
    ~BodyFile();
    BodyFile(const BodyFile&) = delete;
    BodyFile& operator=(const BodyFile&) = delete;

    std::uint64_t size() const { return m_size; }
    // Reads at most FILE_READ_CHUNK bytes at the offset; answers -1 on a read failure.
    long read_at(std::uint64_t offset, char* buffer, std::size_t max) const;

private:
    int m_fd;
    std::uint64_t m_size;
};

// Opens `path` without ever blocking on it (a FIFO or device answers at once) and refuses
// anything that is not a regular file with "File not found: {path}".
Result<std::shared_ptr<BodyFile>, HttpError> read_body_file(const std::string& path);

}  // namespace vl::http
