// Response bodies under each content coding, with a small cap so that bombs hit it: the first
// byte chooses the coding, the rest is the body.

#include <array>

#include "fuzz_support.h"
#include "http/content_decoding.h"

using namespace vl;

constexpr std::size_t CAP = 1 << 20;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const std::array<const char*, 6> codings = {"gzip", "deflate", "br", "identity", "x-gzip", " GZIP "};
    std::string coding = codings[data[0] % codings.size()];
    auto decoded = http::decode_body(std::string(fuzz::text_of(data + 1, size - 1)), coding, CAP);
    fuzz::require(!decoded || decoded->size() <= CAP);
    return 0;
}
