#pragma once

#include <cstdint>
#include <string_view>

namespace vl::http {

// The registered reason phrase of a status code; empty for a code without one.
std::string_view status_text(std::uint16_t status);

}  // namespace vl::http
