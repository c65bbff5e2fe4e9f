/*
 * Runs parse_url over shared JSON conformance data and over a few hand-written cases. The
 * data-driven tests load a list through load_corpus, pass over entries that are not objects, and
 * compare the parser's output with the expected text, or expect a failure where the data asks for
 * one. When the data is absent they skip, after recording a failure in CI. The last two tests
 * carry their own inputs and run without the data.
 */
#include "http/url.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/json.h"

namespace vl::http {
namespace {

// The environment variable wins over the path built in under the same name.
std::filesystem::path corpus_dir() {
    if (const char* dir = std::getenv("VELLORAN_URL_CORPUS")) return dir;
    return VELLORAN_URL_CORPUS;
}

// A developer without the shared corpus skips these tests; a CI run, where it is always laid
// out, fails instead of passing on nothing.
bool in_ci() {
    const char* ci = std::getenv("CI");
    return ci && std::string_view(ci) == "true";
}

std::optional<Json> load_corpus(std::string_view name) {
    std::ifstream in(corpus_dir() / name);
    if (!in) {
        // GoogleTest reports a test with a recorded failure as failed even if it skips afterwards,
        // so the caller's GTEST_SKIP does not hide this.
        if (in_ci()) ADD_FAILURE() << "no URL conformance data at " << corpus_dir() / name;
        return std::nullopt;
    }
    return Json::parse(in);
}

bool http_or_https(const Json& text) {
    if (!text.is_string()) return false;
    std::string lower = text.get<std::string>();
    // The explicit length is needed because the set begins with a NUL: read as a C string it would
    // be empty and nothing would be trimmed.
    auto start = lower.find_first_not_of(std::string("\0\t\n\r\f\v ", 7));
    // Text made only of these characters gives npos, and substr(npos) would throw.
    lower = start == std::string::npos ? "" : lower.substr(start);
    // tolower is undefined for negative values, which the bytes of non-ASCII text can be where
    // char is signed.
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.starts_with("http:") || lower.starts_with("https:");
}

// The URL Standard's shared conformance data: every case whose input or base is http(s).
TEST(UrlConformance, AgreesWithTheSharedTestData) {
    auto data = load_corpus("urltestdata.json");
    if (!data) GTEST_SKIP() << "no URL conformance data at " << corpus_dir();
    int checked = 0;
    for (const auto& c : *data) {
        if (!c.is_object()) continue;
        // A relative input such as "/x" still counts when its base is http(s); a null base is not
        // a string and does not match.
        if (!http_or_https(c["input"]) && !http_or_https(c["base"])) continue;
        ++checked;
        std::string input = c["input"];
        std::optional<Url> base;
        if (c["base"].is_string()) {
            auto parsed = parse_url(c["base"].get<std::string>());
            // A base that does not parse ends the whole test here, while a mismatch further down
            // only records a failure and lets the loop go on.
            ASSERT_TRUE(parsed) << "base " << c["base"];
            base = std::move(*parsed);
        }
        auto url = parse_url(input, base ? &*base : nullptr);
        if (c.value("failure", false)) {
            EXPECT_FALSE(url) << input << " gave " << (url ? url->href() : "");
            continue;
        }
        if (!url) {
            ADD_FAILURE() << input << " against " << c["base"] << ": " << url.message();
            continue;
        }
        EXPECT_EQ(url->href(), c["href"]) << input;
        // The expected "host" includes any explicit port, hence host_and_port() and not the host
        // field.
        EXPECT_EQ(url->host_and_port(), c["host"]) << input;
        EXPECT_EQ(url->port ? std::to_string(*url->port) : "", c["port"]) << input;
        EXPECT_EQ(url->pathname(), c["pathname"]) << input;
        EXPECT_EQ(url->search(), c["search"]) << input;
        EXPECT_EQ(url->hash(), c["hash"]) << input;
        EXPECT_EQ(url->username, c["username"]) << input;
        EXPECT_EQ(url->password, c["password"]) << input;
    }
    // Fails if the filter above let no case through, so the test cannot pass without comparing
    // anything.
    EXPECT_GT(checked, 0);
}

// Host names through UTS #46 processing, as the tests of the standard put them in an https URL.
TEST(UrlConformance, DomainsToAscii) {
    auto data = load_corpus("toascii.json");
    if (!data) GTEST_SKIP() << "no URL conformance data at " << corpus_dir();
    for (const auto& c : *data) {
        if (!c.is_object()) continue;
        std::string input = c["input"];
        auto url = parse_url("https://" + input + "/x");
        // A null output marks a name that the parser must refuse.
        if (c["output"].is_null()) {
            EXPECT_FALSE(url) << input << " gave " << (url ? url->href() : "");
            continue;
        }
        if (!url) {
            ADD_FAILURE() << input << ": " << url.message();
            continue;
        }
        EXPECT_EQ(*url->host, c["output"]) << input;
    }
}

TEST(UrlConformance, PercentEncodesQueryAndFragmentAsUtf8) {
    auto data = load_corpus("percent-encoding.json");
    if (!data) GTEST_SKIP() << "no URL conformance data at " << corpus_dir();
    for (const auto& c : *data) {
        if (!c.is_object()) continue;
        std::string input = c["input"];
        auto url = parse_url("https://doesnotmatter.invalid/?" + input + "#" + input);
        ASSERT_TRUE(url) << input;
        // search() carries the leading "?", which the data leaves out.
        EXPECT_EQ(url->search(), "?" + c["output"]["utf-8"].get<std::string>()) << input;
    }
}

TEST(Url, ParserDescriptions) {
    struct Case {
        std::string input;
        std::string message;
    };
    // The texts are compared whole. 99999 is above 65535 and "12a" is not a number, yet both give
    // the same message. The last literal is split because "\xAE" directly followed by "b" would be
    // read as one longer hex escape.
    const Case cases[] = {
        {"/relative", "relative URL without a base"},
        {"http://", "empty host"},
        {"http://host:99999/", "invalid port number"},
        {"http://host:12a/", "invalid port number"},
        {"http://[::1/", "invalid IPv6 address"},
        {"http://1.2.3.256/", "invalid IPv4 address"},
        {"http://a<b/", "invalid domain character"},
        {"http://a\xE2\x80\xAE" "b/", "invalid international domain name"},
    };
    for (const auto& c : cases) {
        auto url = parse_url(c.input);
        ASSERT_FALSE(url) << c.input;
        EXPECT_EQ(url.message(), c.message) << c.input;
    }
}

TEST(Url, OriginsCompareSchemeHostAndEffectivePort) {
    auto a = *parse_url("http://example.com/a");
    // Equal although written differently: the host is lower-cased and 80 is the default port of
    // http.
    EXPECT_TRUE(a.same_origin(*parse_url("http://EXAMPLE.com:80/b")));
    EXPECT_FALSE(a.same_origin(*parse_url("https://example.com/a")));
    EXPECT_FALSE(a.same_origin(*parse_url("http://example.com:8080/a")));
    EXPECT_FALSE(a.same_origin(*parse_url("http://www.example.com/a")));
}

}  // namespace
}  // namespace vl::http
