#pragma once
// The HTTP transport: one spec in, one response or error out. A fresh client per call; nothing
// (connections, cookies) outlives it.

#include <stop_token>

#include "http/records.h"

namespace vl::http {

// Sends the request and reads its response. When `stop` is requested the exchange is abandoned
// at once (its connection closed) and the answer is kind "cancelled".
HttpSendResult send_request(const HttpRequestSpec& spec, std::stop_token stop = {});

// Groups header lines by name in the order each name first appeared, values in arrival order.
std::vector<HttpHeader> group_headers(std::vector<HttpHeader> lines);

}  // namespace vl::http
