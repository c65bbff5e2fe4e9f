#pragma once
// The page's Content-Security-Policy, as configured: directives and their sources.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vl::shell {

struct CspDirective {
    std::string_view name;
    std::vector<std::string_view> sources;
};

// The policy header's text, with the script hashes added to script-src.
std::string compose_csp(const std::vector<CspDirective>& directives, std::span<const std::string_view> script_hashes);

}  // namespace vl::shell
