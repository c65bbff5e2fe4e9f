#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/command.h"

namespace vl::app {

// The computer's name as the device's name: at most 80 code points, "Desktop" when the system
// gives none or gives text that is not valid Unicode.
std::string device_name_from(std::optional<std::string_view> host_name);
std::string device_name();

void app_info_command(const Call& call);

}  // namespace vl::app
