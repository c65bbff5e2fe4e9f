#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vl::http {

// Length of the Base64 text of `size` bytes (standard alphabet, with padding).
constexpr std::size_t base64_length(std::size_t size) { return (size + 2) / 3 * 4; }

// Writes the Base64 text of `bytes` at `out`, which has room for base64_length(bytes.size()).
void encode_base64(std::string_view bytes, char* out);

// Standard alphabet with padding, appended to `out`.
void append_base64(std::string& out, std::string_view bytes);

}  // namespace vl::http
