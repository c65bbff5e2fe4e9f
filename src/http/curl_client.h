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

// Everything one exchange (one hop) needs to know; callbacks are called on the sending thread.
struct ExchangeSettings {
    std::string method;
    std::string url;  // serialized, without credentials and fragment
    std::vector<HttpHeader> headers;
    std::optional<std::uint64_t> body_size;  // no body when absent
    std::function<long(char*, std::size_t)> read_body;  // bytes copied, 0 at the end, -1 on failure
    bool verify_tls = true;
    std::chrono::milliseconds time_limit{1};
    // Called for each received header line (status lines included) and each body chunk;
    // answering false stops the exchange.
    std::function<bool(std::string_view)> on_header_line;
    std::function<bool(std::string_view)> on_body;
};

struct ExchangeOutcome {
    bool completed = false;
    bool cancelled = false;
    bool stopped_by_callback = false;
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
