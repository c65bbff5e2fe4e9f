/*
 * Checks the redirect rules without a network: each case builds a hop, passes it with a status and
 * a target to `next_hop`, and inspects the request that comes back. Tables cover method, body,
 * credentials and Referer, and the last test chains two hops to see what the second inherits from
 * the first.
 */
#include "http/redirects.h"

#include <gtest/gtest.h>

namespace vl::http {
namespace {

// A text that does not parse fails the test but yields an empty Url, so the remaining cases still
// run and report.
Url url(std::string_view text) {
    auto parsed = parse_url(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? *parsed : Url{};
}

// Starts with body headers, credentials and one neutral header all present, so a test can tell
// from what is missing which rule of `next_hop` applied.
Hop hop(std::string method, std::string_view from, bool has_body = true) {
    HeaderList headers;
    for (auto name : {"content-type", "content-length", "authorization", "cookie", "proxy-authorization", "x-keep"}) {
        headers.add(name, "v");
    }
    return {std::move(method), url(from), std::move(headers), has_body};
}

TEST(Redirects, FollowedStatuses) {
    for (long status : {301, 302, 303, 307, 308}) EXPECT_TRUE(is_followed_redirect(status)) << status;
    for (long status : {200, 300, 304, 305, 306, 309, 399}) EXPECT_FALSE(is_followed_redirect(status)) << status;
}

TEST(Redirects, MethodAndBodyByStatus) {
    struct Case {
        std::string method;
        long status;
        std::string next_method;
        bool keeps_body;  // with the headers that describe it
    };
    // HEAD with 303 and lower-case "post" with 302 are the rows where a rule nearly applies but
    // must not: both keep method, body flag and body headers.
    const Case cases[] = {
        {"POST", 301, "GET", false},   {"POST", 302, "GET", false},  {"POST", 303, "GET", false},
        {"POST", 307, "POST", true},   {"POST", 308, "POST", true},  {"PUT", 301, "PUT", true},
        {"PUT", 302, "PUT", true},     {"PUT", 303, "GET", false},   {"PUT", 307, "PUT", true},
        {"PATCH", 308, "PATCH", true}, {"DELETE", 303, "GET", false}, {"GET", 303, "GET", false},
        {"HEAD", 303, "HEAD", true},   {"post", 302, "post", true},
    };
    for (const auto& c : cases) {
        auto label = c.method + " " + std::to_string(c.status);
        auto next = next_hop(hop(c.method, "http://a.test/from"), c.status, url("http://a.test/to"));
        EXPECT_EQ(next.method, c.next_method) << label;
        EXPECT_EQ(next.has_body, c.keeps_body) << label;
        EXPECT_EQ(next.headers.has("content-type"), c.keeps_body) << label;
        EXPECT_EQ(next.headers.has("content-length"), c.keeps_body) << label;
        EXPECT_EQ(next.url.href(), "http://a.test/to") << label;
    }
}

TEST(Redirects, CredentialsStayWithTheOriginAndRefererNeverGoesFromHttpsToHttp) {
    struct Case {
        std::string from;
        std::string to;
        bool same_origin;
        std::optional<std::string> referer;
    };
    // An explicit port 80 on http is the same origin as no port, whereas 8080 is another origin
    // and costs the credentials.
    const Case cases[] = {
        {"http://a.test/p", "http://a.test/q", true, "http://a.test/p"},
        {"http://a.test/p", "http://a.test:80/q", true, "http://a.test/p"},
        {"https://a.test/p", "https://a.test/q", true, "https://a.test/p"},
        {"http://a.test/p", "http://a.test:8080/q", false, "http://a.test/p"},
        {"http://a.test/p", "http://b.test/q", false, "http://a.test/p"},
        {"http://a.test/p", "https://a.test/q", false, "http://a.test/p"},
        {"https://a.test/p", "http://a.test/q", false, std::nullopt},
        {"https://a.test/p", "http://b.test/q", false, std::nullopt},
        // The Referer names neither credentials nor the fragment.
        {"http://u:pw@a.test/p?x=1#frag", "http://a.test/q", true, "http://a.test/p?x=1"},
    };
    for (const auto& c : cases) {
        auto label = c.from + " -> " + c.to;
        // GET with 302 is no method change, so a header missing here was removed by the origin
        // rule alone.
        auto next = next_hop(hop("GET", c.from), 302, url(c.to));
        for (auto name : {"authorization", "cookie", "proxy-authorization"}) {
            EXPECT_EQ(next.headers.has(name), c.same_origin) << label << ": " << name;
        }
        // The neutral header must survive in every row, which shows that changing origin does not
        // clear the whole list.
        EXPECT_TRUE(next.headers.has("x-keep")) << label;
        // Both sides are optionals, so `nullopt` in the table demands that no Referer is present
        // at all.
        EXPECT_EQ(next.headers.first("referer"), c.referer) << label;
    }
}

TEST(Redirects, FragmentCarriesOverUnlessTheLocationHasOne) {
    EXPECT_EQ(next_hop(hop("GET", "http://a.test/p#keep"), 301, url("http://a.test/q")).url.href(), "http://a.test/q#keep");
    EXPECT_EQ(next_hop(hop("GET", "http://a.test/p#old"), 301, url("http://a.test/q#new")).url.href(), "http://a.test/q#new");
    // A Referer from an earlier hop is replaced, not repeated.
    auto first = next_hop(hop("GET", "http://a.test/1"), 302, url("http://a.test/2"));
    // `first` already carries a Referer for /1, so this hop must remove it before adding the one
    // for /2.
    auto second = next_hop(first, 302, url("http://a.test/3"));
    EXPECT_EQ(second.headers.first("referer"), "http://a.test/2");
    int referers = 0;
    for (const auto& header : second.headers.all()) referers += header.name == "referer";
    EXPECT_EQ(referers, 1);
}

}  // namespace
}  // namespace vl::http
