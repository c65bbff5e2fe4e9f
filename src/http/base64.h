#pragma once

#include <string>
#include <string_view>

namespace vl::http {

// Standard alphabet with padding, appended to `out`.
void append_base64(std::string& out, std::string_view bytes);

}  // namespace vl::http
