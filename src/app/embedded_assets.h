#pragma once

#include "shell/assets.h"

namespace vl::app {

// The built interface; the definition is generated from ui/dist at build time.
shell::AssetTable embedded_assets();

}  // namespace vl::app
