#pragma once

#include "shell/acl.h"
#include "shell/bench_gc.h"

namespace vl::app {

// The one capability of the program: what the page in window "main" may call. A benchmark's run
// (`shell::bench_gc_enabled`) also admits its garbage-collection command.
shell::PermissionSet permission_set(bool bench_gc = shell::bench_gc_enabled());

}  // namespace vl::app
