#pragma once
// Everything the host knows about itself, fixed when the program is built.

#include <string>
#include <string_view>

#include "base/json.h"
#include "shell/shell.h"

namespace vl::app {

inline constexpr std::string_view PRODUCT_NAME = "Velloran";
inline constexpr std::string_view VERSION = "0.11.4";
inline constexpr std::string_view IDENTIFIER = "com.kestrune.velloran";

struct AppContext {
    shell::ShellConfig shell;
    // Settings of the shell's services, as the services read them at start.
    Json service_settings;
};

AppContext generated_context();

// Build settings (see CMakeLists.txt).
std::string_view service_base_url();
std::string_view update_public_key();

}  // namespace vl::app
