/*
 * Joins the directives into one header text, with spaces before sources and "; " between
 * directives. The script hashes follow script-src's own sources; without that directive they do
 * not appear.
 */
#include "shell/csp.h"

namespace vl::shell {

std::string compose_csp(const std::vector<CspDirective>& directives, std::span<const std::string_view> script_hashes) {
    std::string out;
    for (const auto& directive : directives) {
        if (!out.empty()) out += "; ";
        out += directive.name;
        for (auto source : directive.sources) out += " " + std::string(source);
        if (directive.name == "script-src") {
            for (auto hash : script_hashes) out += " " + std::string(hash);
        }
    }
    return out;
}

}  // namespace vl::shell
