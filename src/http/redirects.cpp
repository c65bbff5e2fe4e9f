/*
 * Turns one request of a redirect chain into the next. `next_hop` starts from a copy of the
 * current hop and edits method, body flag and headers, while each decision reads the untouched
 * `current`.
 */
#include "http/redirects.h"

namespace vl::http {

bool is_followed_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string without_credentials(const Url& url, bool keep_fragment) {
    Url copy = url;
    copy.username.clear();
    copy.password.clear();
    if (!keep_fragment) copy.fragment.reset();
    return copy.href();
}

Hop next_hop(const Hop& current, long status, Url target) {
    Hop next{current.method, std::move(target), current.headers, current.has_body};
    if (!next.url.fragment && current.url.fragment) next.url.fragment = current.url.fragment;

    // Methods are compared by exact case, so "post" with 302 keeps its method and body.
    bool to_get = (status == 303 && current.method != "HEAD") ||
                  ((status == 301 || status == 302) && current.method == "POST");
    if (to_get) {
        next.method = "GET";
        next.has_body = false;
        for (auto name : {"content-type", "content-length", "content-encoding", "content-language",
                          "content-location", "transfer-encoding"}) {
            next.headers.remove(name);
        }
    }
    // Each hop inherits the previous hop's headers, so credentials dropped on a.test to b.test
    // stay dropped when the chain returns to a.test.
    if (!current.url.same_origin(next.url)) {
        for (auto name : {"authorization", "cookie", "proxy-authorization"}) next.headers.remove(name);
    }
    next.headers.remove("referer");
    if (!(current.url.scheme == "https" && next.url.scheme == "http")) {
        next.headers.add("referer", without_credentials(current.url, false));
    }
    return next;
}

}  // namespace vl::http
