#pragma once

#include <string>
#include <vector>

#include "http/records.h"

namespace vl::http {

// application/x-www-form-urlencoded by the URL Standard: pairs joined by "&", blanks as "+",
// everything but ASCII alphanumerics and *-._ percent-encoded in upper-case hex.
std::string serialize_urlencoded(const std::vector<FormField>& fields);

}  // namespace vl::http
