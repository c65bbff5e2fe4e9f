#pragma once

#include <nlohmann/json.hpp>

namespace vl {

// Answers keep the member order they are written in.
using Json = nlohmann::ordered_json;

// Serialises without ever throwing on invalid UTF-8: bad bytes become U+FFFD.
inline std::string dump_json(const Json& value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace vl
