/*
 * Answers a command with the program's version, platform, device name and update setting, keeping
 * the host name's fallback and cut in a function that takes the name as an argument, so tests need
 * no particular machine.
 */
#include "app/app_info.h"

#include <climits>

#include <unistd.h>

#include "app/context.h"
#include "app/updates.h"
#include "base/unicode.h"

namespace vl::app {

std::string device_name_from(std::optional<std::string_view> host_name) {
    if (!host_name || host_name->empty() || !is_valid_utf8(*host_name)) return "Desktop";
    return cut_code_points(*host_name, 80);
}

std::string device_name() {
    // The call is told of one byte less than the buffer holds, so the last zero stays and ends the
    // text.
    char buffer[HOST_NAME_MAX + 1] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0) return device_name_from(std::nullopt);
    return device_name_from(std::string_view(buffer));
}

void app_info_command(const Call& call) {
    auto updates = call.state<UpdatesEnabled>("updates");
    if (!updates) return call.reject(updates.message());
    Json info = {
        {"version", VERSION},
        {"platform", "linux"},
        {"deviceName", device_name()},
        {"updatesEnabled", (*updates)->value},
    };
    call.resolve(std::move(info));
}

}  // namespace vl::app
