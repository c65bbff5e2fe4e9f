// Writes the answer of a send by hand: keys in their fixed order, invalid UTF-8 as U+FFFD. The
// body is the bulk of a large answer, and its Base64 never needs escaping, so it is encoded
// straight into the answer once everything around it is known; the answer is allocated once.

#include <algorithm>
#include <charconv>
#include <utility>

#include "base/json.h"
#include "http/base64.h"
#include "http/large_buffer.h"
#include "http/records.h"

namespace vl::http {
namespace {

void append_number(std::string& out, double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    out.append(buffer, ec == std::errc() ? end : buffer);
}

// The answer without the body's Base64, which goes between `head` and `tail`.
struct Frame {
    std::string head;
    std::string tail;
};

std::string response_head(const HttpResponse& response) {
    std::string head = "{\"ok\":true,\"response\":{\"status\":";
    head += std::to_string(response.status);
    head += ",\"statusText\":";
    append_json_string(head, response.status_text);
    head += ",\"httpVersion\":";
    append_json_string(head, response.http_version);
    head += ",\"headers\":[";
    for (std::size_t i = 0; i < response.headers.size(); ++i) {
        if (i) head += ',';
        head += "{\"name\":";
        append_json_string(head, response.headers[i].name);
        head += ",\"value\":";
        append_json_string(head, response.headers[i].value);
        head += '}';
    }
    head += "],\"bodyBase64\":\"";
    return head;
}

std::uint64_t body_size(const HttpResponse& response) {
    return response.encoded_body ? response.encoded_body->size : response.body.size();
}

Frame frame(const HttpSendResult& result) {
    Frame out;
    if (const auto* error = std::get_if<HttpError>(&result)) {
        out.head += "{\"ok\":false,\"error\":{\"kind\":";
        append_json_string(out.head, wire_name(error->kind));
        out.head += ",\"message\":";
        append_json_string(out.head, error->message);
        out.head += "}}";
        return out;
    }
    const auto& response = std::get<HttpResponse>(result);
    out.head = response_head(response);
    auto& tail = out.tail;
    tail += "\",\"bodySize\":";
    tail += std::to_string(body_size(response));
    tail += ",\"headersSize\":";
    tail += std::to_string(response.headers_size);
    tail += ",\"timings\":{\"totalMs\":";
    append_number(tail, response.timings.total_ms);
    if (response.timings.ttfb_ms) {
        tail += ",\"ttfbMs\":";
        append_number(tail, *response.timings.ttfb_ms);
    }
    tail += "},\"finalUrl\":";
    append_json_string(tail, response.final_url);
    tail += "}}";
    return out;
}

// JSON text as the contents of a JSON string. The text holds no control characters (they are
// escaped), so only quotes and backslashes need escaping again.
std::string escaped_for_string(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::string head_in_form(std::string head, AnswerForm form) {
    return form == AnswerForm::JsonString ? '"' + escaped_for_string(head) : head;
}

Frame frame(const HttpSendResult& result, AnswerForm form) {
    auto out = frame(result);
    if (form == AnswerForm::JsonString) {
        out.head = head_in_form(std::move(out.head), form);
        out.tail = escaped_for_string(out.tail) + '"';
    }
    return out;
}

const HttpResponse* response_of(const HttpSendResult& result) { return std::get_if<HttpResponse>(&result); }

std::string_view body_of(const HttpSendResult& result) {
    const auto* response = response_of(result);
    return response ? std::string_view(response->body) : std::string_view();
}

// The Base64 of an encoded body, without the text before it.
std::string_view encoded_base64(const HttpSendResult& result) {
    const auto* response = response_of(result);
    if (!response || !response->encoded_body) return {};
    return std::string_view(response->encoded_body->text).substr(response->encoded_body->prefix_size);
}

}  // namespace

std::string write_send_result(const HttpSendResult& result, AnswerForm form) {
    auto [head, tail] = frame(result, form);
    auto body = body_of(result);
    auto encoded = encoded_base64(result);
    std::string out;
    reserve_large(out, head.size() + encoded.size() + base64_length(body.size()) + tail.size());
    out += head;
    out += encoded;
    append_base64(out, body);
    out += tail;
    return out;
}

std::string write_send_result(HttpSendResult&& result, AnswerForm form) {
    auto* response = std::get_if<HttpResponse>(&result);
    if (response && response->encoded_body) {
        // The body was encoded behind the head of this answer, unless the head came out
        // otherwise (another form, or a version libcurl settled on later).
        auto [head, tail] = frame(result, form);
        auto& encoded = *response->encoded_body;
        if (encoded.prefix_size == head.size() && std::string_view(encoded.text).starts_with(head)) {
            std::string out = std::move(encoded.text);
            out += tail;
            return out;
        }
    }
    return write_send_result(std::as_const(result), form);
}

std::string write_send_result_with_body_bytes(const HttpSendResult& result, std::size_t at_most) {
    auto [head, tail] = frame(result);
    auto body = body_of(result).substr(0, at_most);
    std::string out;
    reserve_large(out, head.size() + tail.size() + 1 + body.size());
    out += head;
    out += tail;
    out += '\n';
    out += body;
    return out;
}

std::string answer_head(const HttpResponse& response, AnswerForm form) {
    return head_in_form(response_head(response), form);
}

}  // namespace vl::http
