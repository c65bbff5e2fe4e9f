#pragma once
// How one followed redirect changes the next request (RFC 9110 section 15.4, with the rules
// browsers follow where it leaves a choice).

#include <optional>
#include <string>

#include "http/request_headers.h"
#include "http/url.h"

namespace vl::http {

struct Hop {
    std::string method;
    Url url;
    HeaderList headers;
    bool has_body = false;
};

// Whether a response with this status is a redirect to follow (when it names a Location).
bool is_followed_redirect(long status);

// The request after a redirect from `current` to `target`:
// - 301 and 302 turn POST into GET, 303 turns every method but HEAD into GET; a request that
//   becomes GET loses its body and the headers that describe it. 307 and 308 keep both.
// - Authorization, Cookie and Proxy-Authorization are dropped when the origin changes.
// - Referer names the previous URL (without credentials and fragment), except from https to http.
// - A Location without a fragment keeps the previous one.
Hop next_hop(const Hop& current, long status, Url target);

// The URL as text without user name, password and fragment.
std::string without_credentials(const Url& url, bool keep_fragment = true);

}  // namespace vl::http
