/*
 * Tests for the argument readers, run on calls built in memory with no responder or states. They
 * pin the exact messages, since the text itself is what a refused caller gets. The first three
 * tests start from a finished argument object and read single keys; the last starts from raw JSON
 * text and checks what is refused before a key is ever read.
 */
#include "base/args.h"

#include <gtest/gtest.h>

namespace vl {

namespace {

Call call_with(std::string command, Json args) {
    Call call;
    call.command = std::move(command);
    call.args = std::move(args);
    return call;
}

}  // namespace

TEST(Args, NamesTheMissingKey) {
    auto call = call_with("secure_store_set", {{"key", "k"}});
    auto value = args::text(call, "value");
    ASSERT_FALSE(value);
    EXPECT_EQ(value.message(),
              "invalid args `value` for command `secure_store_set`: command secure_store_set missing required key value");
}

// A number, null, true, an array and an object are each refused where text is expected, so 5 is
// not read as "5" and null does not count as a missing key. Only the start of the message is
// compared, because its end depends on the type that was found.
TEST(Args, RefusesWrongTypesWithoutCoercion) {
    const Json wrong[] = {Json(5), Json(nullptr), Json(true), Json::array(), Json::object()};
    for (const auto& value : wrong) {
        auto call = call_with("secure_store_get", {{"key", value}});
        auto read = args::text(call, "key");
        ASSERT_FALSE(read) << value;
        EXPECT_TRUE(read.message().starts_with("invalid args `key` for command `secure_store_get`: invalid type:"))
            << read.message();
    }
}

TEST(Args, ReadsTextAndLists) {
    // Empty text is a value like any other: the key is present, so reading it succeeds.
    auto call = call_with("files_exist", {{"paths", {"/a", "/b"}}, {"key", ""}});
    EXPECT_EQ(*args::text(call, "key"), "");
    EXPECT_EQ(args::text_list(call, "paths")->size(), 2u);
    // One wrong element refuses the whole list; the good "/a" before it is not returned on its
    // own.
    auto bad = call_with("files_exist", {{"paths", {"/a", 1}}});
    EXPECT_FALSE(args::text_list(bad, "paths"));
}

TEST(Args, ReadsTheCallsJsonAndRefusesDeepNesting) {
    // Builds only brackets, so the depth is the count passed in. An object around them adds one
    // level: 127 arrays inside it make 128, which is still read, and 128 make 129, which is
    // refused.
    auto nested = [](int levels, char open, char close) { return std::string(levels, open) + std::string(levels, close); };
    const std::string NOT_JSON = "invalid args for command `http_send`: the arguments are not JSON";
    const std::string SPEC_TOO_DEEP = "invalid args `spec` for command `http_send`: the value is nested deeper than 128 levels";
    struct Case {
        std::string body;
        std::string rejection;  // empty: read
    };
    // When the depth is passed inside a member, the message names the outermost key, `spec` and
    // not the inner `b`; a top-level array has no key to name. Text after a complete value, an
    // unclosed object and a byte that is not UTF-8 all count as not JSON.
    const Case cases[] = {
        {"", ""},
        {R"({"spec":{"url":"x"},"n":[1,2]})", ""},
        {"{\"spec\":" + nested(127, '[', ']') + "}", ""},  // 128 levels with the object itself
        {"{\"spec\":" + nested(128, '[', ']') + "}", SPEC_TOO_DEEP},
        {"{\"spec\":" + nested(100'000, '[', ']') + "}", SPEC_TOO_DEEP},
        {"{\"spec\":" + nested(100'000, '[', ' ') , SPEC_TOO_DEEP},  // refused before the missing ends
        {"{\"a\":1,\"spec\":{\"b\":" + nested(200, '[', ']') + "}}", SPEC_TOO_DEEP},
        {nested(200, '[', ']'), "invalid args for command `http_send`: the arguments are nested deeper than 128 levels"},
        {"{", NOT_JSON},
        {"not json", NOT_JSON},
        {"{} {}", NOT_JSON},
        {"{\"spec\":\"\xFF\"}", NOT_JSON},
    };
    for (const auto& c : cases) {
        auto args = args::read_call_args("http_send", c.body);
        if (c.rejection.empty()) {
            ASSERT_TRUE(args) << c.body << ": " << args.message();
            // Empty text is compared with an empty object directly, because Json::parse throws on
            // empty input.
            EXPECT_EQ(*args, c.body.empty() ? Json::object() : Json::parse(c.body));
        } else {
            ASSERT_FALSE(args) << c.body.substr(0, 80);
            EXPECT_EQ(args.message(), c.rejection) << c.body.substr(0, 80);
        }
    }
}

}  // namespace vl
