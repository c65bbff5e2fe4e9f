#pragma once
// The one place that includes libcurl. An easy and a multi handle for one send, the option
// helper that checks every setting, and the description of libcurl's failures as causes.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "http/classify.h"
#include "http/request_headers.h"

namespace vl::http {

// Whether a response head with this status is the final one (not an interim 1xx).
inline bool is_final_status(long status) { return status >= 200 || status == 101; }

// Everything one exchange (one hop) needs to know; callbacks are called on the sending thread.
struct ExchangeSettings {
    std::string method;
    std::string url;  // serialized, without credentials and fragment
    std::vector<HttpHeader> headers;
    std::optional<std::uint64_t> body_size;  // no body when absent
    std::function<long(char*, std::size_t)> read_body;  // bytes copied, 0 at the end, -1 on failure
    bool verify_tls = true;
    std::chrono::milliseconds time_limit{1};
    // Called for each header line of the response heads (status lines and the blank line that
    // ends a head included) and each body chunk; answering false stops the exchange.
    std::function<bool(std::string_view)> on_header_line;
    std::function<bool(std::string_view)> on_body;
};

// The response was read whole unless the exchange was cancelled, a callback stopped it, or it
// failed. Trailers are not handed on: the exchange ends at the first one.
struct ExchangeOutcome {
    bool cancelled = false;
    long status = 0;
    std::string http_version;
    std::optional<ClientFailure> failure;
};

class CurlClient {
public:
    CurlClient();
    ~CurlClient();
    CurlClient(const CurlClient&) = delete;
    CurlClient& operator=(const CurlClient&) = delete;

    // A failure to set the client up, before anything is sent.
    std::optional<ClientFailure> setup_failure() const;

    // Runs one exchange to its end, or until `stop` is requested (the connection is then closed
    // at once: a cancel wakes the wait).
    ExchangeOutcome exchange(const ExchangeSettings& settings, std::stop_token stop);

private:
    struct Handles;
    std::unique_ptr<Handles> m_handles;
};

}  // namespace vl::http
