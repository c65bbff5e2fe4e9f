/*
 * Builds the host's fixed configuration: window, content policy, embedded files, permissions and
 * service settings. Two build settings, the service address and the update key, feed it through
 * small accessors, and the address goes into both connect-src and the update endpoint. A test
 * origin can be added afterwards, to a context that is already built, so it must be admitted
 * before the policy text is composed.
 */
#include "app/context.h"

#include "app/permissions.h"
#include "app/embedded_assets.h"

#ifndef VELLORAN_SERVICE_URL
#define VELLORAN_SERVICE_URL "http://localhost:4000"
#endif
#ifndef VELLORAN_UPDATE_PUBKEY
#define VELLORAN_UPDATE_PUBKEY ""
#endif

namespace vl::app {

std::string_view service_base_url() { return VELLORAN_SERVICE_URL; }
std::string_view update_public_key() { return VELLORAN_UPDATE_PUBKEY; }

bool is_loopback_origin(std::string_view url) {
    for (std::string_view prefix : {"http://127.0.0.1:", "http://localhost:"}) {
        if (!url.starts_with(prefix)) continue;
        auto port = url.substr(prefix.size());
        // Everything after the prefix must be digits. This refuses a path, and also a space
        // followed by a second source, which would otherwise enter the policy as a source of its
        // own.
        return !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string_view::npos;
    }
    return false;
}

void admit_test_service(AppContext& context, const char* origin) {
    // The policy's sources are views; the admitted origin lives as long as the program.
    static std::string admitted;
    if (!origin || !is_loopback_origin(origin)) return;
    // Assigned before the view is taken. Another admitted call rewrites this same string, so views
    // held by an earlier context would no longer be reliable.
    admitted = origin;
    for (auto& directive : context.shell.csp) {
        if (directive.name == "connect-src") directive.sources.emplace_back(admitted);
    }
}

AppContext generated_context() {
    AppContext context;
    auto& shell = context.shell;
    shell.product_name = std::string(PRODUCT_NAME);
    shell.version = std::string(VERSION);
    shell.identifier = std::string(IDENTIFIER);
    shell.window = {.label = "main", .title = std::string(PRODUCT_NAME), .width = 1280, .height = 800,
                    .min_width = 1024, .min_height = 640};
    shell.csp = {
        {"default-src", {"'self'"}},
        {"script-src", {"'self'", "'wasm-unsafe-eval'"}},
        {"connect-src",
         {"'self'", service_base_url(), "http://127.0.0.1:4000", "http://localhost:4000", "ipc:", "http://ipc.localhost"}},
        {"style-src", {"'self'", "'unsafe-inline'"}},
        {"font-src", {"'self'"}},
        {"img-src", {"'self'", "data:", "blob:"}},
    };
    shell.assets = embedded_assets();
    shell.permissions = permission_set();
    shell.deep_link_schemes = {"velloran"};

    context.service_settings = {
        {"deep-link", {{"desktop", {{"schemes", {"velloran"}}}}}},
        {"updater",
         {{"endpoints", {std::string(service_base_url()) + "/updates/latest.json"}},
          {"pubkey", std::string(update_public_key())},
          {"windows", {{"installMode", "passive"}}}}},
    };
    return context;
}

}  // namespace vl::app
