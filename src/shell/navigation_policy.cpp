#include "shell/navigation_policy.h"

#include <string>

#include "shell/scheme_request.h"
#include "shell/shell.h"

namespace vl::shell {

bool decide_navigation(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, OutsideLinks links,
                       const PermissionSet& permissions) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return false;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    WebKitURIRequest* target = webkit_navigation_action_get_request(action);
    std::string uri = webkit_uri_request_get_uri(target) ? webkit_uri_request_get_uri(target) : "";

    bool own = uri.starts_with(std::string(ASSET_ORIGIN) + "/") || uri == ASSET_ORIGIN;
    // A frame showing text the page gave it (the response's HTML preview): only a frame can load
    // it, and the frame's sandbox keeps it from running anything or reaching the page.
    bool frame_text = uri == "about:srcdoc";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && (own || frame_text)) {
        webkit_policy_decision_use(decision);
        return true;
    }

    // Nothing else is ever shown in the window. A link that asks for a new window, or is
    // clicked with Ctrl or Shift, goes to the system browser when the scope allows it.
    if (links == OutsideLinks::OpenedInBrowser &&
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
        webkit_navigation_action_get_mouse_button(action) == 1) {
        guint modifiers = webkit_navigation_action_get_modifiers(action);
        bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
        bool ctrl_or_shift = modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK);
        bool meta_or_alt = modifiers & (GDK_META_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK);
        bool scheme_ok = uri.starts_with("http://") || uri.starts_with("https://") || uri.starts_with("mailto:") ||
                         uri.starts_with("tel:");
        if ((new_window || ctrl_or_shift) && !meta_or_alt && scheme_ok) {
            if (auto address = check_open_url(permissions, uri)) (void)open_with_system(*address);
        }
    }
    webkit_policy_decision_ignore(decision);
    return true;
}

}  // namespace vl::shell
