#pragma once
// Undoes a response's Content-Encoding (gzip with all its members, deflate with or without the
// zlib wrapper, br), streamed and stopped as soon as the output passes the cap.

#include <cstddef>
#include <optional>
#include <string>
#include "base/result.h"
#include "http/error_kind.h"

namespace vl::http {

inline constexpr std::size_t BODY_CAP = 52'428'800;

enum class Coding { Identity, Gzip, Deflate, Brotli };

// The coding named by the header value as received (trimmed and lower-cased here); lists of
// several codings and unknown names are not decoded.
Coding coding_of(const std::optional<std::string>& header_value);

// The decoded body, or "Could not decode {} body: {}" (kind other) naming the header value as
// received, or "Response exceeds 50 MB limit" (kind body_too_large).
Result<std::string, HttpError> decode_body(std::string raw, const std::optional<std::string>& header_value,
                                           std::size_t cap = BODY_CAP);

HttpError body_too_large();

}  // namespace vl::http
