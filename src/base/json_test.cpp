/*
 * Checks that the handwritten JSON string writer gives the same bytes as the library for valid
 * text, and fixed expected bytes for broken UTF-8. Each case also compares the measured size with
 * what was really written.
 */
#include "base/json.h"

#include <gtest/gtest.h>

namespace vl {

TEST(JsonText, StringsAreEscapedAsTheJsonLibraryEscapesThem) {
    std::string controls;
    for (int c = 0; c < 0x20; ++c) controls += static_cast<char>(c);
    const std::string valid[] = {
        "", "plain", "\"quoted\" \\ back/slash", controls, "\x7F", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\x91", "\xEF\xBF\xBD",
    };
    for (const auto& text : valid) {
        std::string out;
        append_json_string(out, text);
        EXPECT_EQ(out, dump_json(text)) << text;
        EXPECT_EQ(json_string_size(text), out.size()) << text;
    }
}

TEST(JsonText, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // A cut character followed by a quote gives one replacement, and the quote is still escaped.
    // C0 can never start a character, so C0 AF gives two. ED A0 would start a surrogate, so ED, A0
    // and 80 are replaced one by one, giving three.
    const Case cases[] = {
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"\xC3", "\xEF\xBF\xBD"},
        {"\xE2\x82" "\"", "\xEF\xBF\xBD\\\""},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xC3\xA9\xFF\xC3\xA9", "\xC3\xA9\xEF\xBF\xBD\xC3\xA9"},
    };
    for (const auto& c : cases) {
        std::string out;
        append_json_string(out, c.bytes);
        EXPECT_EQ(out, '"' + c.text + '"') << c.bytes;
        EXPECT_EQ(json_string_size(c.bytes), out.size()) << c.bytes;
    }
}

}  // namespace vl
