// Writes the answer of a send by hand: keys in their fixed order, the body's Base64 straight
// into the output (a 50 MB body is not copied through a JSON value), invalid UTF-8 as U+FFFD.

#include <charconv>

#include "base/unicode.h"
#include "http/base64.h"
#include "http/records.h"

namespace vl::http {
namespace {

void append_string(std::string& out, std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    out += '"';
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto c = static_cast<unsigned char>(text[pos]);
        if (c >= 0x80) {
            std::size_t start = pos;
            if (decode_utf8(text, pos)) {
                out.append(text.substr(start, pos - start));
            } else {
                out += "\xEF\xBF\xBD";
                pos = start + 1;
            }
            continue;
        }
        ++pos;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += HEX[c >> 4];
                out += HEX[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

void append_number(std::string& out, double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    out.append(buffer, ec == std::errc() ? end : buffer);
}

void append_key(std::string& out, std::string_view key) {
    out += '"';
    out += key;
    out += "\":";
}

}  // namespace

std::string write_send_result(const HttpSendResult& result) {
    std::string out;
    if (const auto* error = std::get_if<HttpError>(&result)) {
        out += "{\"ok\":false,\"error\":{\"kind\":";
        append_string(out, wire_name(error->kind));
        out += ",\"message\":";
        append_string(out, error->message);
        out += "}}";
        return out;
    }
    const auto& response = std::get<HttpResponse>(result);
    out.reserve(response.body.size() / 3 * 4 + 1024);
    out += "{\"ok\":true,\"response\":{\"status\":";
    out += std::to_string(response.status);
    out += ",\"statusText\":";
    append_string(out, response.status_text);
    out += ",\"httpVersion\":";
    append_string(out, response.http_version);
    out += ",\"headers\":[";
    for (std::size_t i = 0; i < response.headers.size(); ++i) {
        if (i) out += ',';
        out += "{\"name\":";
        append_string(out, response.headers[i].name);
        out += ",\"value\":";
        append_string(out, response.headers[i].value);
        out += '}';
    }
    out += "],";
    append_key(out, "bodyBase64");
    out += '"';
    append_base64(out, response.body);
    out += "\",";
    append_key(out, "bodySize");
    out += std::to_string(response.body.size());
    out += ',';
    append_key(out, "headersSize");
    out += std::to_string(response.headers_size);
    out += ",\"timings\":{\"totalMs\":";
    append_number(out, response.timings.total_ms);
    if (response.timings.ttfb_ms) {
        out += ",\"ttfbMs\":";
        append_number(out, *response.timings.ttfb_ms);
    }
    out += "},\"finalUrl\":";
    append_string(out, response.final_url);
    out += "}}";
    return out;
}

}  // namespace vl::http
