// The URL parser, alone and against a base: the text before the first line feed is the base.

#include "fuzz_support.h"
#include "http/url.h"

using namespace vl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto text = fuzz::text_of(data, size);
    if (auto parsed = http::parse_url(text)) {
        // What the parser writes, it reads back the same.
        auto again = http::parse_url(parsed->href());
        fuzz::require(again && again->href() == parsed->href());
    }
    auto line = text.find('\n');
    if (line == std::string_view::npos) return 0;
    auto base = http::parse_url(text.substr(0, line));
    if (base) (void)http::parse_url(text.substr(line + 1), &*base);
    (void)http::percent_decode(text);
    return 0;
}
