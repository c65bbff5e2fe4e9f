/*
 * Runs one table of field lists through the serializer and compares each whole output, from no
 * fields at all to control bytes and multi-byte UTF-8.
 */
#include "http/form.h"

#include <gtest/gtest.h>

namespace vl::http {
namespace {

TEST(UrlencodedForm, SerializesLikeTheUrlStandard) {
    struct Case {
        std::vector<FormField> fields;
        std::string encoded;
    };
    // The zero byte comes from std::string(1, '\0') because a literal would end at it; a character
    // of three UTF-8 bytes gives three escapes.
    const Case cases[] = {
        {{}, ""},
        {{{"a", "b"}}, "a=b"},
        {{{"", ""}}, "="},
        {{{"a", "1"}, {"a", "2"}, {"b", ""}}, "a=1&a=2&b="},
        {{{"a b", "c+d"}}, "a+b=c%2Bd"},
        {{{"*-._", "~!'()"}}, "*-._=%7E%21%27%28%29"},
        {{{"a&b=c", "100%"}}, "a%26b%3Dc=100%25"},
        {{{"\n\r\t", std::string(1, '\0')}}, "%0A%0D%09=%00"},
        {{{"/?#[]@", ":;,$"}}, "%2F%3F%23%5B%5D%40=%3A%3B%2C%24"},
        {{{"\xC3\xA9", "\xE2\x82\xAC \xF0\x9F\x98\x80"}}, "%C3%A9=%E2%82%AC+%F0%9F%98%80"},
        {{{"AZaz09", "\x7F"}}, "AZaz09=%7F"},
    };
    for (const auto& c : cases) EXPECT_EQ(serialize_urlencoded(c.fields), c.encoded) << c.encoded;
}

}  // namespace
}  // namespace vl::http
