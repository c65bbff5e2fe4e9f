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

// End-to-end tests run their own development service on a free port. Under automation only, the
// program admits that origin (an http origin on the loopback interface with a port, as named by
// VELLORAN_TEST_SERVICE_URL) in the page's connect-src; anything else is ignored.
bool is_loopback_origin(std::string_view url);
void admit_test_service(AppContext& context, const char* origin);

// Build settings (see CMakeLists.txt).
std::string_view service_base_url();
std::string_view update_public_key();

}  // namespace vl::app
