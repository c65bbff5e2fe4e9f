#pragma once
// What the window may show: our own page, and nothing else. Include from the shell's .cpp files.

#include <webkit2/webkit2.h>

#include "shell/acl.h"

namespace vl::shell {

// Whether a link the page asks to open outside (a new window, or Ctrl or Shift held) goes to the
// system browser, within the permission set's open-URL scope.
enum class OutsideLinks { Ignored, OpenedInBrowser };

// The view's "decide-policy" answer: true when it decided. Navigation to our own origin is used;
// anything else is ignored, after handing an outside link to the browser when allowed.
bool decide_navigation(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, OutsideLinks links,
                       const PermissionSet& permissions);

}  // namespace vl::shell
