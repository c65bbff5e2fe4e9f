#pragma once

#include "shell/acl.h"

namespace vl::app {

// The one capability of the program: what the page in window "main" may call.
shell::PermissionSet permission_set();

}  // namespace vl::app
