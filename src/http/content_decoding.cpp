/*
 * Turns a response body and its Content-Encoding value into plain bytes or an error. decode_body
 * asks coding_of for the coding, runs the zlib or the brotli loop, and maps their internal Failure
 * to an HttpError. Both loops decode through a fixed buffer and check the cap before they append,
 * so the collected output never grows past it.
 */
#include "http/content_decoding.h"

#include <brotli/decode.h>
#include <zlib.h>

#include "base/format.h"
#include "http/request_headers.h"

namespace vl::http {
namespace {

constexpr std::size_t OUT_CHUNK = 64 * 1024;

// With too_large set, description stays empty and decode_body answers with body_too_large();
// otherwise description ends up in the error message.
struct Failure {
    std::string description;
    bool too_large = false;
};

using Decoded = Result<std::string, Failure>;

// window_bits: 16 + MAX_WBITS for gzip, MAX_WBITS for zlib, -MAX_WBITS for raw deflate.
Decoded inflate_all(const std::string& raw, int window_bits, bool multi_member, std::size_t cap) {
    z_stream z{};
    if (inflateInit2(&z, window_bits) != Z_OK) return Failure{"cannot start the decoder"};
    std::string out;
    char buffer[OUT_CHUNK];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    z.avail_in = static_cast<uInt>(raw.size());
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        int rc = inflate(&z, Z_NO_FLUSH);
        std::size_t produced = sizeof buffer - z.avail_out;
        // Exactly cap bytes still pass: with a cap of 300,000, four full chunks make 262,144 and a
        // fifth may add 37,856. The sum runs across gzip members, since out is not cleared between
        // them.
        if (out.size() + produced > cap) {
            inflateEnd(&z);
            return Failure{"", true};
        }
        out.append(buffer, produced);
        if (rc == Z_STREAM_END) {
            // inflateReset leaves next_in and avail_in alone, so the next member is read from
            // where the last one ended.
            if (multi_member && z.avail_in > 0) {
                inflateReset(&z);
                continue;
            }
            break;
        }
        // A truncated stream first uses up its input with Z_OK; the next call makes no progress
        // and gives Z_BUF_ERROR. Without this exit the loop would never end, as the check below
        // lets Z_BUF_ERROR through.
        if (rc == Z_BUF_ERROR && z.avail_in == 0) {
            inflateEnd(&z);
            return Failure{"unexpected end of file"};
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            std::string message = z.msg ? z.msg : "corrupt deflate stream";
            inflateEnd(&z);
            return Failure{message};
        }
    }
    inflateEnd(&z);
    return out;
}

Decoded brotli_all(const std::string& raw, std::size_t cap) {
    auto* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state) return Failure{"cannot start the decoder"};
    std::string out;
    std::uint8_t buffer[OUT_CHUNK];
    const auto* next_in = reinterpret_cast<const std::uint8_t*>(raw.data());
    std::size_t avail_in = raw.size();
    for (;;) {
        std::uint8_t* next_out = buffer;
        std::size_t avail_out = sizeof buffer;
        auto rc = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
        std::size_t produced = sizeof buffer - avail_out;
        if (out.size() + produced > cap) {
            BrotliDecoderDestroyInstance(state);
            return Failure{"", true};
        }
        out.append(reinterpret_cast<const char*>(buffer), produced);
        if (rc == BROTLI_DECODER_RESULT_SUCCESS) break;
        if (rc == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
        // All input was offered at once, so a request for more means a cut stream. The error code
        // is read from state, hence before the destroy.
        std::string message = rc == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT
                                  ? "unexpected end of file"
                                  : BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state));
        BrotliDecoderDestroyInstance(state);
        return Failure{message};
    }
    BrotliDecoderDestroyInstance(state);
    return out;
}

}  // namespace

HttpError body_too_large() { return {HttpErrorKind::BodyTooLarge, "Response exceeds 50 MB limit"}; }

Coding coding_of(const std::optional<std::string>& header_value) {
    if (!header_value) return Coding::Identity;
    // Trimming moves only this view, so the caller's header value keeps its blanks for the error
    // message.
    std::string_view value = *header_value;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!value.empty() && blank(value.front())) value.remove_prefix(1);
    while (!value.empty() && blank(value.back())) value.remove_suffix(1);
    auto name = ascii_lower(value);
    if (name == "br") return Coding::Brotli;
    if (name == "gzip" || name == "x-gzip") return Coding::Gzip;
    if (name == "deflate") return Coding::Deflate;
    return Coding::Identity;
}

Result<std::string, HttpError> decode_body(std::string raw, const std::optional<std::string>& header_value,
                                           std::size_t cap) {
    auto coding = coding_of(header_value);
    // An empty body is empty whatever it claims (HEAD answers, 204 and 304 carry the header too).
    if (coding == Coding::Identity || raw.empty()) {
        if (raw.size() > cap) return body_too_large();
        return raw;
    }
    auto decoded = [&]() -> Decoded {
        switch (coding) {
        case Coding::Gzip: return inflate_all(raw, 16 + MAX_WBITS, true, cap);
        case Coding::Brotli: return brotli_all(raw, cap);
        default: {
            // "deflate" is meant to be zlib-wrapped, but raw streams are common too.
            auto wrapped = inflate_all(raw, MAX_WBITS, false, cap);
            // A wrapped stream past the cap is final; any other failure starts again from the
            // first byte as raw deflate. If that fails too, its description is the one reported.
            if (wrapped || wrapped.error().too_large) return wrapped;
            return inflate_all(raw, -MAX_WBITS, false, cap);
        }
        }
    }();
    if (!decoded) {
        if (decoded.error().too_large) return body_too_large();
        // A coding other than Identity implies that the header is present, so it can be
        // dereferenced here.
        return HttpError{HttpErrorKind::Other,
                         format("Could not decode {} body: {}", *header_value, decoded.error().description)};
    }
    return std::move(decoded).value();
}

}  // namespace vl::http
