/*
 * Fetches one body with GET, following redirects itself so that the address of each hop passes
 * refused_address before it is requested. fetch runs one exchange per hop with a new client: the
 * header callback collects status, length and location, and the body callback reads them to decide
 * whether a piece belongs to the download. The code after the exchange turns them into success, a
 * failure or another hop. fetch_text wraps fetch and gathers the pieces in a string.
 */
#include "updater/download.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cctype>

#include "base/format.h"
#include "http/classify.h"
#include "http/curl_client.h"
#include "http/url.h"

namespace vl::updater {
namespace {

constexpr int MAX_REDIRECTS = 5;

// `host` as the URL parser serializes it: a lower-case domain, a dotted IPv4 address or a bracketed
// IPv6 address. Only the address forms are compared as addresses, so "127.0.0.1.example" is a
// domain like any other (RFC 6890: 127.0.0.0/8 and ::1 are this machine).
bool is_loopback(const std::string& host) {
    if (host == "localhost") return true;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        in6_addr address{};
        // inet_pton takes no brackets, so they are cut off first: "[::1]" is tested as "::1".
        return inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &address) == 1 &&
               IN6_IS_ADDR_LOOPBACK(&address);
    }
    in_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

std::string lower(std::string_view s) {
    std::string out(s);
    // tolower is undefined for negative values, which a plain char may hold, hence the cast to
    // unsigned char.
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::optional<std::string> refused_address(std::string_view url) {
    auto parsed = http::parse_url(url);
    if (!parsed) return format("Not a valid update address: {}", url);
    if (parsed->scheme == "https") return std::nullopt;
    if (parsed->scheme == "http" && parsed->host && is_loopback(*parsed->host)) return std::nullopt;
    return format("Updates are fetched only over https, not from {}", url);
}

Result<Unit> fetch(const std::string& start, const FetchSettings& settings) {
    std::string url = start;
    for (int hop = 0;; ++hop) {
        // Redirect targets come through here too, so an https address that redirects to plain http
        // on another host ends with a refusal.
        if (auto refused = refused_address(url)) return fail(*refused);
        http::CurlClient client;
        if (auto failure = client.setup_failure()) return fail(http::classify_http_error(*failure).message);

        long status = 0;
        std::optional<std::uint64_t> length;
        std::string location;
        std::uint64_t received = 0;
        bool started = false, too_big = false, stopped = false;

        http::ExchangeSettings exchange;
        exchange.method = "GET";
        exchange.url = url;
        exchange.verify_tls = true;  // whatever the request settings say
        exchange.time_limit = settings.time_limit;
        exchange.on_header_line = [&](std::string_view line) {
            // One exchange can deliver several heads, such as 100 before 200, so each status line
            // drops what the earlier head left. In "HTTP/1.1 200 OK" the three characters after
            // the first space are the status.
            if (line.starts_with("HTTP/")) {
                auto space = line.find(' ');
                status = space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
                length.reset();
                location.clear();
                return true;
            }
            auto colon = line.find(':');
            if (colon == std::string_view::npos) return true;
            auto name = lower(line.substr(0, colon));
            auto value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
            while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
                value.remove_suffix(1);
            if (name == "content-length") {
                std::uint64_t n = 0;
                bool digits = !value.empty();
                // A single character that is not a digit leaves length as it was; the number built
                // up in n is then not used.
                for (char c : value) {
                    digits = digits && c >= '0' && c <= '9';
                    n = n * 10 + static_cast<std::uint64_t>(c - '0');
                }
                if (digits) length = n;
            } else if (name == "location") {
                location = std::string(value);
            }
            return true;
        };
        exchange.on_body = [&](std::string_view piece) {
            if (status != 200) return true;  // a redirect's or an error's body is not the download
            // The first piece triggers on_start, so it runs once and before on_body. A body
            // announced as too large is refused before either is called.
            if (!started) {
                started = true;
                if (length && *length > settings.max_bytes) return !(too_big = true);
                if (settings.on_start) settings.on_start(length);
            }
            received += piece.size();
            // Checked even when a length was announced, and before the piece is handed on, so
            // on_body gets at most max_bytes in total. A body of exactly max_bytes passes. The
            // assignment in the return sets the flag and answers false in one step.
            if (received > settings.max_bytes) return !(too_big = true);
            if (settings.on_body && !settings.on_body(piece)) return !(stopped = true);
            return true;
        };

        auto outcome = client.exchange(exchange, {});
        // The flags are tested before outcome.failure so that a stop made by the callbacks is
        // reported with its own reason, not as a transfer error.
        if (too_big) return fail("The update is larger than allowed");
        if (stopped) return fail("The download was stopped");
        if (outcome.failure) return fail(format("The update could not be downloaded: {}",
                                                http::classify_http_error(*outcome.failure).message));
        if (status >= 300 && status < 400 && !location.empty()) {
            // hop counts from 0, so hops 0 to 4 may redirect; a sixth redirect, met at hop 5,
            // fails. A 3xx without a location falls through to the status failure below.
            if (hop >= MAX_REDIRECTS) return fail("The update address redirects too often");
            auto base = http::parse_url(url);
            auto next = http::parse_url(location, base ? &*base : nullptr);
            if (!next) return fail("The update address redirects to an invalid address");
            url = next->href();
            continue;
        }
        if (status != 200) return fail(format("The update server answered with status {}", status));
        // An empty body brings no piece, so on_start has not run yet and is called here.
        if (!started && settings.on_start) settings.on_start(length);
        // Without an announced length there is nothing to compare, and the body is taken as
        // received.
        if (length && received != *length) return fail("The download ended before it was complete");
        return Unit{};
    }
}

Result<std::string> fetch_text(const std::string& url, std::uint64_t max_bytes) {
    std::string text;
    FetchSettings settings;
    settings.time_limit = std::chrono::seconds(60);
    settings.max_bytes = max_bytes;
    settings.on_body = [&](std::string_view piece) {
        text.append(piece);
        return true;
    };
    VL_TRY(fetch(url, settings));
    return text;
}

}  // namespace vl::updater
