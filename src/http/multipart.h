#pragma once
// multipart/form-data (RFC 7578), written as a stream: fixed bytes between the parts, file parts
// read from disk in chunks while sending, the total length known before the first byte.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "http/body_file.h"
#include "http/records.h"

namespace vl::http {

// Four random 64-bit numbers as 16 lower-case hex digits each, joined by "-".
std::string new_boundary();

class BodyStream {
public:
    void add_bytes(std::string bytes);
    void add_file(std::shared_ptr<BodyFile> file);

    std::uint64_t size() const { return m_size; }
    // Copies the next bytes into `buffer`; 0 at the end, -1 when a file cannot be read.
    long read(char* buffer, std::size_t max);
    void rewind() { m_segment = 0, m_offset = 0; }

private:
    using Segment = std::variant<std::string, std::shared_ptr<BodyFile>>;
    std::vector<Segment> m_segments;
    std::uint64_t m_size = 0;
    std::size_t m_segment = 0;
    std::uint64_t m_offset = 0;
};

// The form for these parts; opens every file part (a failure ends the send).
Result<BodyStream, HttpError> build_multipart(const std::vector<MultipartPart>& parts, const std::string& boundary);

}  // namespace vl::http
