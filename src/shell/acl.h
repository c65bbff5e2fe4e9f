#pragma once
// The permission set: which IPC commands the page may call, from which window, and which
// addresses the URL opener may open. Checked before any call reaches host code.

#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vl::shell {

struct PermissionSet {
    // Full names: own commands by their bare name, service operations as "service.operation".
    std::span<const std::string_view> allowed;
    // Glob pattern matched against the calling window's label.
    std::string_view window_pattern;
    // Allow patterns of the open-URL scope.
    std::span<const std::string_view> open_url_allow;
};

enum class ContentOrigin { Embedded, Other };

// Glob with `*` matching any run of characters, the slash included; case-sensitive.
bool glob_match(std::string_view pattern, std::string_view text);

// "Command {} not allowed by ACL" unless the command is granted to that window for our own
// content; "Command {} not found" for a bare name that is none of our commands.
Result<Unit> check_call(const PermissionSet& set, std::string_view command, std::string_view window_label,
                        ContentOrigin origin);

// The address to open (its scheme in lower case), or "Not allowed to open url {}" unless a scope
// pattern matches the whole address and the address names no user information and, for http,
// only localhost or 127.0.0.1.
Result<std::string> check_open_url(const PermissionSet& set, std::string_view url);

}  // namespace vl::shell
