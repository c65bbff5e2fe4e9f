#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vl {

// Answers keep the member order they are written in.
using Json = nlohmann::ordered_json;

// Serialises without ever throwing on invalid UTF-8: bad bytes become U+FFFD.
inline std::string dump_json(const Json& value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Appends `text` as a JSON string, escaped as dump_json escapes it; bytes that are not UTF-8
// become U+FFFD. For answers written by hand, where building a Json first would cost more than
// the writing.
void append_json_string(std::string& out, std::string_view text);
// The number of bytes append_json_string would add, for answers that must stay within a bound.
std::size_t json_string_size(std::string_view text);

}  // namespace vl
