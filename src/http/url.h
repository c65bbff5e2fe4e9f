#pragma once
// URL parsing by the URL Standard (the basic URL parser, without state override), the same rules
// the interface's own URL parser follows, so one text gives one request target on both sides.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace vl::http {

struct Url {
    std::string scheme;
    std::string username;
    std::string password;
    std::optional<std::string> host;  // serialized: domain, IPv4 dotted, [IPv6], opaque or empty
    std::optional<std::uint16_t> port;
    bool opaque_path = false;
    std::string opaque;             // the path when it is opaque
    std::vector<std::string> path;  // the segments otherwise
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    bool special() const;
    std::string href() const;
    std::string pathname() const;
    std::string search() const;  // "?" and the query, or "" when it is empty or absent
    std::string hash() const;
    std::string host_and_port() const;
    // The port that applies: the explicit one, or the scheme's default.
    std::optional<std::uint16_t> effective_port() const;
    bool same_origin(const Url& other) const;
};

// Parses `input` against an optional base. The failure text is the parser's description, such
// as "relative URL without a base" or "invalid IPv6 address".
Result<Url> parse_url(std::string_view input, const Url* base = nullptr);

// Bytes of every "%XX" sequence; anything else as it is.
std::string percent_decode(std::string_view text);

// The default port of a special scheme.
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace vl::http
