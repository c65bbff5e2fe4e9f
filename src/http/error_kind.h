/*
 * An enum value is the index of its name in a table, and an HttpError joins such a value with a
 * message; two errors are equal when both agree.
 */
#pragma once
// The closed set of reasons a send has no response, with their wire names.

#include <array>
#include <string>
#include <string_view>

namespace vl::http {

enum class HttpErrorKind {
    InvalidUrl,
    Dns,
    Connect,
    Tls,
    Timeout,
    TooManyRedirects,
    BodyTooLarge,
    FileNotFound,
    Cancelled,
    Other,
};

// Must keep the enum's order and length, since nothing but position links them: Cancelled is 8 and
// finds "cancelled".
inline constexpr std::array<std::string_view, 10> ERROR_KIND_NAMES = {
    "invalid_url", "dns", "connect", "tls", "timeout", "too_many_redirects",
    "body_too_large", "file_not_found", "cancelled", "other",
};

inline std::string_view wire_name(HttpErrorKind kind) { return ERROR_KIND_NAMES[static_cast<std::size_t>(kind)]; }

struct HttpError {
    HttpErrorKind kind = HttpErrorKind::Other;
    std::string message;
    bool operator==(const HttpError&) const = default;
};

inline HttpError new_http_error(HttpErrorKind kind, std::string_view text) { return {kind, std::string(text)}; }

}  // namespace vl::http
