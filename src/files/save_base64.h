#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace vl::files {

// Standard Base64 (RFC 4648, section 4) read strictly: '=' padding required and canonical, no
// white space or other characters inside, no non-zero bits after the last byte. The failure
// describes the fault.
Result<std::string> decode_base64_strict(std::string_view text);

}  // namespace vl::files
