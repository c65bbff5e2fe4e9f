#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vl::http {

// Length of the Base64 text of `size` bytes (standard alphabet, with padding).
constexpr std::size_t base64_length(std::size_t size) { return (size + 2) / 3 * 4; }

// Writes the Base64 text of `bytes` at `out`, which has room for base64_length(bytes.size()).
void encode_base64(std::string_view bytes, char* out);

// The Base64 text of `bytes` handed to `sink` in consecutive pieces of a few kilobytes.
void encode_base64_in_slices(std::string_view bytes, const std::function<void(std::string_view)>& sink);

// Standard alphabet with padding, appended to `out`.
void append_base64(std::string& out, std::string_view bytes);

// The Base64 text of bytes that arrive in pieces of any length, appended to one string: the
// 1 or 2 bytes that do not fill a group wait for the next piece. The text equals the Base64
// of all the pieces joined once `finish` has written the last group.
class Base64Appender {
public:
    void add(std::string& out, std::string_view bytes);
    void finish(std::string& out);

private:
    unsigned char m_carry[2] = {};
    std::size_t m_carried = 0;
};

}  // namespace vl::http
