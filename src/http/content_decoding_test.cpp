/*
 * Checks decode_body against bodies that the helpers compress on the spot with zlib and brotli.
 * One test runs a table of header values and bodies through the default cap, covering decoded,
 * untouched and refused input. The other passes a small cap and probes both sides of it for each
 * encoding, then a highly compressible body.
 */
#include "http/content_decoding.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <zlib.h>

namespace vl::http {
namespace {

// window_bits: 16 + MAX_WBITS gzip, MAX_WBITS zlib, -MAX_WBITS raw deflate.
std::string deflated(std::string_view text, int window_bits) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size for these settings, so the single Z_FINISH call below
    // has room to end the stream; total_out then cuts the string to what was written.
    std::string out(deflateBound(&z, text.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}
std::string gzip(std::string_view text) { return deflated(text, 16 + MAX_WBITS); }
std::string zlib(std::string_view text) { return deflated(text, MAX_WBITS); }
std::string raw_deflate(std::string_view text) { return deflated(text, -MAX_WBITS); }
std::string brotli(std::string_view text) {
    std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
    // Goes in as the room available and comes back as the compressed length.
    std::size_t size = out.size();
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                          reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                          reinterpret_cast<std::uint8_t*>(out.data()));
    out.resize(size);
    return out;
}

TEST(ContentDecoding, EachCodingAndWhatIsLeftAlone) {
    const std::string text = "hello encoded world";
    // An empty error means that decoding must succeed and give body; otherwise the message must
    // start with error. The gzip case cut by 4 bytes loses only the end of its trailer: the whole
    // text inflates, yet the missing bytes still make it a failure.
    struct Case {
        std::optional<std::string> header;
        std::string raw;
        std::string body;  // when decoded
        std::string error;  // start of the message when refused
    };
    auto gzip_text = gzip(text);
    const Case cases[] = {
        {"gzip", gzip_text, text, ""},
        {"x-gzip", gzip_text, text, ""},
        {" GZip\t", gzip_text, text, ""},
        {"gzip", gzip("hello ") + gzip("encoded ") + gzip("world"), text, ""},
        {"deflate", zlib(text), text, ""},
        {"deflate", raw_deflate(text), text, ""},
        {"br", brotli(text), text, ""},
        {"BR", brotli(text), text, ""},
        // Not decoded: no header, identity, unknown names and lists of codings.
        {std::nullopt, gzip_text, gzip_text, ""},
        {"identity", gzip_text, gzip_text, ""},
        {"compress", gzip_text, gzip_text, ""},
        {"gzip, br", gzip_text, gzip_text, ""},
        {"", gzip_text, gzip_text, ""},
        // An empty body is empty whatever it claims.
        {"gzip", "", "", ""},
        {"deflate", "", "", ""},
        {"br", "", "", ""},
        // Failures name the header value as it came.
        {" GZip\t", text, "", "Could not decode  GZip\t body: "},
        {"gzip", gzip_text.substr(0, gzip_text.size() - 4), "", "Could not decode gzip body: unexpected end of file"},
        {"deflate", text, "", "Could not decode deflate body: "},
        {"br", text, "", "Could not decode br body: "},
        {"br", brotli(text).substr(0, 5), "", "Could not decode br body: unexpected end of file"},
    };
    for (const auto& c : cases) {
        auto label = c.header.value_or("(none)") + " / " + std::to_string(c.raw.size()) + " bytes";
        auto decoded = decode_body(c.raw, c.header);
        if (c.error.empty()) {
            // An ASSERT ends the whole test at the first bad row, before the result is
            // dereferenced; the EXPECT checks let later rows run.
            ASSERT_TRUE(decoded.ok()) << label << ": " << decoded.message();
            EXPECT_EQ(*decoded, c.body) << label;
        } else {
            ASSERT_FALSE(decoded.ok()) << label;
            const auto& error = decoded.error();
            EXPECT_EQ(error.kind, HttpErrorKind::Other) << label;
            // Only the start is compared, because for corrupt input the rest is the decoding
            // library's own wording.
            EXPECT_TRUE(error.message.starts_with(c.error)) << label << ": " << error.message;
        }
    }
}

TEST(ContentDecoding, TheCapHoldsAfterDecodingToo) {
    constexpr std::size_t CAP = 300'000;
    const std::string at_cap(CAP, 'z');
    const std::string past_cap(CAP + 1, 'z');
    // Hides the enum of the same name inside this test. The lambda in the first row captures
    // nothing, so it converts to the plain function pointer.
    struct Coding {
        std::optional<std::string> header;
        std::string (*encode)(std::string_view);
    };
    const Coding codings[] = {
        {std::nullopt, [](std::string_view t) { return std::string(t); }},
        {"gzip", gzip}, {"deflate", zlib}, {"deflate", raw_deflate}, {"br", brotli},
    };
    for (const auto& coding : codings) {
        auto label = coding.header.value_or("(none)");
        // 300,000 bytes must pass and 300,001 must not. In the row without a header the encoder
        // returns the text unchanged, which exercises the size check for bodies that are not
        // decoded.
        auto fits = decode_body(coding.encode(at_cap), coding.header, CAP);
        ASSERT_TRUE(fits.ok()) << label;
        EXPECT_EQ(fits->size(), CAP) << label;
        auto over = decode_body(coding.encode(past_cap), coding.header, CAP);
        ASSERT_FALSE(over.ok()) << label;
        EXPECT_EQ(over.error(), body_too_large()) << label;
    }
    // A bomb: a few kilobytes that would inflate to 64 MB stop at the cap.
    auto bomb = gzip(std::string(64 << 20, '\0'));
    // Keeps the compressed size below CAP, so the refusal that follows can only come from counting
    // the decoded bytes, not from the size of the input.
    EXPECT_LT(bomb.size(), 100'000u);
    EXPECT_EQ(decode_body(bomb, "gzip", CAP).error(), body_too_large());
}

}  // namespace
}  // namespace vl::http
