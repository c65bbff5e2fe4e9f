#pragma once
// The commands `http_send`, `http_body` and `http_cancel`.

#include <functional>

#include "base/command.h"
#include "files/approved_files.h"
#include "http/in_flight.h"
#include "http/records.h"

namespace vl::http {

// Everything `http_send` does after reading its argument: the approved-file check, the
// registration for cancelling, the transport. The command-line harness runs the same.
// `encode_for` as for `send_request`. `before_end` sees the result while the send is still
// registered, so that a cancel cannot fall between the send's end and what it leaves behind.
HttpSendResult run_send(const HttpRequestSpec& spec, InFlight& in_flight, files::ApprovedFiles& approved,
                        std::optional<AnswerForm> encode_for = std::nullopt,
                        const std::function<void(HttpSendResult&)>& before_end = {});

// Reads `spec` with the strict reader; a refusal is the dispatcher's argument error.
Result<HttpRequestSpec> read_spec_argument(const Call& call);

void http_send_command(const Call& call);
// The next part of a large body that `http_send` answered the start of: `requestId`, `offset`.
void http_body_command(const Call& call);
void http_cancel_command(const Call& call);

}  // namespace vl::http
