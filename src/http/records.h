#pragma once
// The records of one HTTP exchange as they cross the IPC boundary: the request as the interface
// describes it, and the answer the host writes back.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "http/error_kind.h"

namespace vl::http {

struct HttpHeader {
    std::string name;
    std::string value;
    bool operator==(const HttpHeader&) const = default;
};

struct FormField {
    std::string name;
    std::string value;
    bool operator==(const FormField&) const = default;
};

struct TextPart {
    std::string name;
    std::string value;
    std::optional<std::string> content_type;
    bool operator==(const TextPart&) const = default;
};

struct FilePart {
    std::string name;
    std::string path;
    std::string file_name;
    std::optional<std::string> content_type;
    bool operator==(const FilePart&) const = default;
};

using MultipartPart = std::variant<TextPart, FilePart>;

struct NoBody {
    bool operator==(const NoBody&) const = default;
};
struct TextBody {
    std::string text;
    bool operator==(const TextBody&) const = default;
};
struct UrlencodedBody {
    std::vector<FormField> fields;
    bool operator==(const UrlencodedBody&) const = default;
};
struct MultipartBody {
    std::vector<MultipartPart> parts;
    bool operator==(const MultipartBody&) const = default;
};
struct FileBody {
    std::string path;
    std::optional<std::string> content_type;
    bool operator==(const FileBody&) const = default;
};

// Variant order is also the order in which the tags are listed in messages.
using RequestBody = std::variant<NoBody, TextBody, UrlencodedBody, MultipartBody, FileBody>;

struct HttpRequestSpec {
    std::string request_id;
    std::string method;
    std::string url;
    std::vector<HttpHeader> headers;
    RequestBody body;
    std::uint64_t timeout_ms = 0;
    bool follow_redirects = false;
    std::uint64_t max_redirects = 0;
    bool verify_ssl = true;
    bool operator==(const HttpRequestSpec&) const = default;
};

struct HttpTimings {
    double total_ms = 0;
    std::optional<double> ttfb_ms;
};

// A body taken without a Content-Encoding to undo, kept only as the Base64 the answer carries:
// `text` begins with the `prefix_size` bytes of the answer that come before the body (written
// for the form the body was taken for), then the body's Base64. `size` counts its bytes.
struct EncodedBody {
    std::string text;
    std::size_t prefix_size = 0;
    std::uint64_t size = 0;
};

struct HttpResponse {
    std::uint16_t status = 0;
    std::string status_text;
    std::string http_version;
    std::vector<HttpHeader> headers;
    std::string body;  // decoded bytes; written as Base64
    std::optional<EncodedBody> encoded_body;  // in place of `body` when set
    std::uint64_t headers_size = 0;
    HttpTimings timings;
    std::string final_url;
};

using HttpSendResult = std::variant<HttpResponse, HttpError>;

// The strict reader: unknown keys skipped, missing keys named, no coercion between types.
// The error text says what was missing or wrong and what was expected.
Result<HttpRequestSpec> read_request_spec(const Json& value);

// How the answer is written: as JSON text (the harness), or as a JSON string that holds that
// text (the answer of `http_send`, which the interface parses in turn).
enum class AnswerForm { Json, JsonString };

// Compact JSON of the answer, keys in their fixed order. Invalid UTF-8 is written as U+FFFD.
std::string write_send_result(const HttpSendResult& result, AnswerForm form = AnswerForm::Json);
// The same; an encoded body taken for `form` becomes the answer itself, without a copy.
std::string write_send_result(HttpSendResult&& result, AnswerForm form = AnswerForm::Json);

// The answer with the body as its own bytes, for a result taken without an answer form: the
// result's JSON with an empty `bodyBase64`, a newline (compact JSON holds none), then the body's
// first `at_most` bytes (`bodySize` still counts them all).
std::string write_send_result_with_body_bytes(const HttpSendResult& result, std::size_t at_most = SIZE_MAX);

// The answer's text before the body's Base64: all of it that depends on the status, the
// version and the headers only.
std::string answer_head(const HttpResponse& response, AnswerForm form);

// The file paths the body names, in order.
std::vector<std::string> body_file_paths(const RequestBody& body);

}  // namespace vl::http
