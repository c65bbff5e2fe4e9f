#include "shell/acl.h"

#include <algorithm>
#include <cctype>

#include "base/format.h"

namespace vl::shell {

bool glob_match(std::string_view pattern, std::string_view text) {
    // Iterative matcher with one backtrack point per star: linear in practice, no recursion.
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p, ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

Result<Unit> check_call(const PermissionSet& set, std::string_view command, std::string_view window_label,
                        ContentOrigin origin) {
    if (origin != ContentOrigin::Embedded || !glob_match(set.window_pattern, window_label)) {
        return fail(format("Command {} not allowed by ACL", command));
    }
    if (std::find(set.allowed.begin(), set.allowed.end(), command) != set.allowed.end()) return Unit{};
    // Every one of our own commands is granted, so a bare name missing from the table names no
    // command at all; a service operation missing from it exists but is withheld.
    if (command.find('.') == std::string_view::npos) return fail(format("Command {} not found", command));
    return fail(format("Command {} not allowed by ACL", command));
}

namespace {

// The glob alone would let "http://localhost:1@evil.example/" through: everything before the
// "@" is user information and the real host comes after it. Read the authority the way the
// most lenient parser would and refuse anything ambiguous.
bool address_is_unambiguous(std::string_view url) {
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7F || c == '\\') return false;
    }
    bool https = url.starts_with("https://");
    if (!https && !url.starts_with("http://")) return false;
    std::string_view rest = url.substr(https ? 8 : 7);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.find('@') != std::string_view::npos) return false;
    if (https) return !authority.empty();
    auto colon = authority.rfind(':');
    if (colon == std::string_view::npos) return false;
    std::string_view host = authority.substr(0, colon);
    std::string_view port = authority.substr(colon + 1);
    bool digits = !port.empty() && std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
    return digits && (host == "localhost" || host == "127.0.0.1");
}

}  // namespace

Result<std::string> check_open_url(const PermissionSet& set, std::string_view url) {
    // Schemes compare without regard to case (RFC 3986, section 3.1): the scope's patterns and the
    // system's opener see the lower-case form.
    std::string address(url);
    auto colon = address.find(':');
    for (std::size_t i = 0; colon != std::string::npos && i < colon; ++i) {
        address[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(address[i])));
    }
    bool allowed = std::any_of(set.open_url_allow.begin(), set.open_url_allow.end(),
                               [&](std::string_view pattern) { return glob_match(pattern, address); });
    if (!allowed || !address_is_unambiguous(address)) return fail(format("Not allowed to open url {}", url));
    return address;
}

}  // namespace vl::shell
