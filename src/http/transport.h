#pragma once
// The HTTP transport: one spec in, one response or error out. A fresh client per call; nothing
// (connections, cookies) outlives it.

#include <optional>
#include <stop_token>

#include "http/records.h"

namespace vl::http {

// Sends the request and reads its response. When `stop` is requested the exchange is abandoned
// at once (its connection closed) and the answer is kind "cancelled". With `encode_for`, a body
// without a coding to undo is kept only as its Base64 behind the head of an answer in that form
// (`HttpResponse::encoded_body`), which the writer then finishes in place.
HttpSendResult send_request(const HttpRequestSpec& spec, std::stop_token stop = {},
                            std::optional<AnswerForm> encode_for = std::nullopt);

}  // namespace vl::http
