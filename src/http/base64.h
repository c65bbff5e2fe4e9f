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

}  // namespace vl::http
