/*
 * Pins down the UTF-8 helpers with byte sequences written out as escapes, so the results don't
 * depend on the encoding of the source.
 */
#include "base/unicode.h"

#include <gtest/gtest.h>

namespace vl {

TEST(Unicode, ValidatesUtf8) {
    struct Case {
        std::string text;
        bool valid;
    };
    // The valid cases cover one, two and four bytes. The invalid ones fail for different reasons:
    // a lead byte without its continuation, a value out of range for its length or for Unicode,
    // and a byte that cannot start a sequence.
    const Case cases[] = {
        {"plain", true},         {"caf\xC3\xA9", true},       {"\xF0\x9F\x98\x80", true},
        {"\xC3", false},         {"\xC0\xAF", false} /* overlong */,
        {"\xED\xA0\x80", false} /* surrogate */,                {"\xF4\x90\x80\x80", false} /* past U+10FFFF */,
        {"\xFF", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
}

TEST(Unicode, TrimsUnicodeWhiteSpace) {
    EXPECT_EQ(trim_unicode_white_space(" \t\r\n"), "");
    EXPECT_EQ(trim_unicode_white_space("\xE3\x80\x80key\xC2\xA0"), "key");  // ideographic space, no-break space
    EXPECT_EQ(trim_unicode_white_space("\xE2\x80\xA8 a b \xE2\x80\x89"), "a b");
    EXPECT_EQ(trim_unicode_white_space("\xE2\x80\x8B"), "\xE2\x80\x8B");  // zero-width space is not White_Space
}

TEST(Unicode, CutsByCodePoints) {
    std::string emoji = "\xF0\x9F\x98\x80";
    std::string eighty_one;
    // Each emoji is one code point in four bytes, so keeping 80 of the 81 must give 320 bytes; a
    // cut by bytes would give 80.
    for (int i = 0; i < 81; ++i) eighty_one += emoji;
    EXPECT_EQ(cut_code_points(eighty_one, 80).size(), 80u * 4);
    EXPECT_EQ(cut_code_points("short", 80), "short");
    // The emoji counts as two UTF-16 units and the letter as one.
    EXPECT_EQ(utf16_length(emoji + "a"), 3u);
}

}  // namespace vl
