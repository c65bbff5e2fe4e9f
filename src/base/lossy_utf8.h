#pragma once
// Bytes from the wire as valid UTF-8: every ill-formed sequence becomes one U+FFFD, where a
// sequence is the longest start of a well-formed character (Unicode's "maximal subpart"
// practice, the one the interface's text decoder and the JSON writer follow too).

#include <string>
#include <string_view>

namespace vl {

// Stands in for the output string where a writer only measures what it would write.
struct ByteCount {
    std::size_t size = 0;
    void append(std::string_view text) { size += text.size(); }
};

void append_lossy_utf8(std::string& out, std::string_view bytes);
// The number of bytes append_lossy_utf8 would add.
std::size_t lossy_utf8_size(std::string_view bytes);

std::string lossy_utf8(std::string_view bytes);

}  // namespace vl
