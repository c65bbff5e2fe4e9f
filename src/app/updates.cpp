#include "app/updates.h"

#include "base/unicode.h"

namespace vl::app {

bool updates_enabled(const Json& service_settings) {
    if (!service_settings.is_object()) return false;
    auto updater = service_settings.find("updater");
    if (updater == service_settings.end() || !updater->is_object()) return false;
    auto key = updater->find("pubkey");
    if (key == updater->end() || !key->is_string()) return false;
    return !trim_unicode_white_space(key->get_ref<const std::string&>()).empty();
}

}  // namespace vl::app
