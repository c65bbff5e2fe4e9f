#pragma once

#include "base/json.h"

namespace vl::app {

struct UpdatesEnabled {
    bool value = false;
};

// True exactly when the updater settings hold a "pubkey" string that is not blank.
bool updates_enabled(const Json& service_settings);

}  // namespace vl::app
