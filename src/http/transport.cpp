/*
 * Sends one request through libcurl and returns either an HttpError or the final HttpResponse.
 * `send_request` validates the spec, assembles headers and body, then loops with one exchange per
 * hop until a response is not followed. During an exchange the callbacks fill a Received that
 * belongs to that hop alone; the hop, the body stream, the redirect count and the deadline carry
 * over. A body that needs no decoding can be encoded as it arrives, behind the finished head of
 * the answer, which spares a second large buffer.
 */
#include "http/transport.h"

#include <algorithm>
#include <chrono>

#include "base/format.h"
#include "base/unicode.h"
#include "http/base64.h"
#include "http/content_decoding.h"
#include "http/curl_client.h"
#include "http/form.h"
#include "http/large_buffer.h"
#include "base/lossy_utf8.h"
#include "http/media_types.h"
#include "http/multipart.h"
#include "http/redirects.h"
#include "http/response_head.h"
#include "http/status_text.h"
#include "http/url.h"

namespace vl::http {
namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

HttpError cancelled() { return {HttpErrorKind::Cancelled, "Request cancelled"}; }

// What one exchange receives, gathered from libcurl's callbacks.
struct Received : HeadLines {
    // Counted from the start of the whole send, so it includes earlier hops.
    std::optional<double> ttfb_ms;
    std::string body;
    std::size_t body_bytes = 0;  // received, whether kept raw or encoded
    bool too_large = false;
    // A body without a coding to undo, in the final response, is kept as the answer's Base64.
    bool decided = false;
    // Set on the first body chunk at the earliest, so a response without a body leaves it empty
    // and takes the raw path.
    std::optional<EncodedBody> encoded;
    // Base64 works on groups of three bytes and a chunk may end inside a group, so one appender
    // serves all chunks in order and is finished once after the last.
    Base64Appender appender;
    GrowingRoom room{0, BODY_CAP};  // for the body, or for the encoded answer
};






bool take_header_line(Received& received, std::string_view line, Clock::time_point start) {
    switch (take_head_line(received, line)) {
    // A new status line discards the time of the head before it.
    case HeadLine::Status: received.ttfb_ms.reset(); break;
    case HeadLine::End:
        if (is_final_status(received.status)) received.ttfb_ms = ms_since(start);
        break;
    case HeadLine::Header: break;
    }
    return true;
}

// The body the request carries on every hop that keeps it.
struct RequestBodySource {
    // Empty when the request has no body, which is also what sets the first hop's `has_body`.
    std::optional<BodyStream> stream;
};

}  // namespace


HttpSendResult send_request(const HttpRequestSpec& spec, std::stop_token stop, std::optional<AnswerForm> encode_for) {
    // 1. Method.
    if (!is_token(spec.method)) return HttpError{HttpErrorKind::Other, format("Invalid method {}", spec.method)};

    // 2. URL.
    auto parsed = parse_url(spec.url);
    if (!parsed) return HttpError{HttpErrorKind::InvalidUrl, format("Invalid URL: {}", parsed.message())};
    Url url = std::move(*parsed);
    if (!url.host || url.host->empty()) return HttpError{HttpErrorKind::InvalidUrl, "Invalid URL: missing host"};

    // 3. Client.
    CurlClient client;
    // Checked before the scheme, so a client that cannot be set up is reported first.
    if (auto failure = client.setup_failure()) return classify_http_error(*failure);
    if (url.scheme != "http" && url.scheme != "https") {
        return classify_http_error({FailureCategory::Building, format("builder error for url ({})", without_credentials(url)),
                                    {{"URL scheme is not allowed"}}});
    }

    // 4. Credentials in the URL become Basic authorization.
    HeaderList headers;
    // Runs before the spec's headers are merged, so an Authorization given there wins. A user name
    // "a%40b" with password "c" is encoded as "a@b:c". This happens once, before the loop:
    // credentials in a redirect target are not turned into a header.
    if (!url.username.empty() || !url.password.empty()) {
        std::string pair = percent_decode(url.username) + ":" + percent_decode(url.password);
        std::string value = "Basic ";
        append_base64(value, pair);
        headers.add("authorization", std::move(value));
        url.username.clear();
        url.password.clear();
    }

    // 5. The spec's headers replace, name by name, what the request already has.
    HeaderList spec_headers;
    for (const auto& header : spec.headers) {
        if (!is_token(header.name)) return HttpError{HttpErrorKind::Other, format("Invalid header name: {}", header.name)};
        if (!is_valid_header_value(header.value)) {
            return HttpError{HttpErrorKind::Other, format("Invalid value for header {}", header.name)};
        }
        spec_headers.add(header.name, header.value);
    }
    // All names are removed before anything is added. Replacing one header at a time would let the
    // second of two equal names in the spec erase the first.
    for (const auto& header : spec_headers.all()) headers.remove(header.name);
    for (const auto& header : spec_headers.all()) headers.add(header.name, header.value);

    // 6. Body.
    RequestBodySource body;
    if (const auto* text = std::get_if<TextBody>(&spec.body)) {
        body.stream.emplace().add_bytes(text->text);
    } else if (const auto* form = std::get_if<UrlencodedBody>(&spec.body)) {
        body.stream.emplace().add_bytes(serialize_urlencoded(form->fields));
        if (!headers.has("content-type")) headers.add("content-type", "application/x-www-form-urlencoded");
    } else if (const auto* multipart = std::get_if<MultipartBody>(&spec.body)) {
        // The type must name the boundary generated here, so one from the spec cannot stay.
        headers.remove("content-type");
        headers.remove("content-length");
        auto boundary = new_boundary();
        body.stream.emplace(VL_TRY(build_multipart(multipart->parts, boundary)));
        headers.add("content-type", "multipart/form-data; boundary=" + boundary);
    } else if (const auto* file = std::get_if<FileBody>(&spec.body)) {
        auto opened = VL_TRY(read_body_file(file->path));
        if (!headers.has("content-type")) {
            auto trimmed = file->content_type ? std::string(trim_unicode_white_space(*file->content_type)) : std::string();
            auto type = trimmed.empty() ? guess_media_type(file->path) : trimmed;
            // This value comes from the file body or the guess and has not been through the header
            // check of step 5.
            if (!is_valid_header_value(type)) return HttpError{HttpErrorKind::Other, format("Invalid Content-Type: {}", type)};
            headers.add("content-type", type);
        }
        // libcurl announces the length from the stream's size.
        headers.remove("content-length");
        body.stream.emplace().add_file(std::move(opened));
    }

    // 7. Start.
    const auto start = Clock::now();
    // A timeout of 0 becomes 1 ms. The upper bound of 10^12 ms is 10^18 ns, which still fits a
    // signed 64-bit count of nanoseconds when added to the clock.
    const auto limit = std::chrono::milliseconds(std::clamp<std::uint64_t>(spec.timeout_ms, 1, 1'000'000'000'000ULL));
    const auto deadline = start + limit;

    Hop hop{spec.method, std::move(url), std::move(headers), body.stream.has_value()};
    std::uint64_t redirects = 0;
    for (;;) {
        // 8. One exchange; redirects are followed here, not by libcurl.
        Received received;
        std::size_t tail_room = 0;
        ExchangeSettings settings;
        settings.method = hop.method;
        // The fragment stays in `hop.url` for the next hop and the final URL but is left out of
        // the request.
        settings.url = without_credentials(hop.url, false);
        settings.headers = hop.headers.all();
        if (hop.has_body) {
            // An earlier hop may have read the stream to its end; after a 307 or 308 the same
            // bytes are sent again.
            body.stream->rewind();
            settings.body_size = body.stream->size();
            settings.read_body = [&](char* buffer, std::size_t max) { return body.stream->read(buffer, max); };
        }
        settings.verify_tls = spec.verify_ssl;
        // The deadline covers the whole chain: with a limit of 1000 ms, a second hop starting
        // after 700 ms gets 300. The cast drops fractions, so less than 1 ms left counts as timed
        // out.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return classify_http_error({FailureCategory::Sending, format("error sending request for url ({})", settings.url),
                                        {{"operation timed out", CauseMark::TimeLimit}}});
        }
        settings.time_limit = left;
        settings.on_header_line = [&](std::string_view line) { return take_header_line(received, line, start); };
        settings.on_body = [&](std::string_view chunk) {
            // 10. The cap applies before the chunk is stored.
            if (received.body_bytes + chunk.size() > BODY_CAP) {
                // A total of exactly BODY_CAP is accepted. The flag lets the code after the
                // exchange report the size rather than a general failure.
                received.too_large = true;
                return false;
            }
            received.body_bytes += chunk.size();
            if (!received.decided) {
                // Decided once, on the first chunk, when the final head is complete; all later
                // chunks must go to the same buffer.
                received.decided = true;
                // A redirect that may be followed keeps its body raw: it is dropped, or it is the
                // answer when its target does not parse.
                bool redirect = spec.follow_redirects && is_followed_redirect(received.status) &&
                                std::any_of(received.lines.begin(), received.lines.end(),
                                            [](const HttpHeader& line) { return line.name == "location"; });
                auto announced = announced_length(received.lines, BODY_CAP);
                if (encode_for && !redirect && coding_of(content_coding(received.lines)) == Coding::Identity) {
                    // The lines are copied, not moved, because the redirect check and the final
                    // response still need them.
                    auto head = answer_head(response_head(received.status, received.version, received.lines), *encode_for);
                    // Room for the answer's end too, so that it is finished in place.
                    tail_room = 512 + 3 * settings.url.size();
                    auto& encoded = received.encoded.emplace();
                    encoded.prefix_size = head.size();
                    // With a head of 400 bytes and a URL of 100, `tail_room` is 512 + 300 = 812
                    // and `around` is 1212. An announced body of 3000 bytes adds 4000 characters
                    // of Base64, 5212 in all.
                    auto around = head.size() + tail_room;
                    received.room = GrowingRoom(announced ? around + base64_length(announced) : 0, around + base64_length(BODY_CAP));
                    received.room.make_room(encoded.text, head.size());
                    encoded.text.append(head);
                } else {
                    received.room = GrowingRoom(announced, BODY_CAP);
                }
            }
            if (auto& encoded = received.encoded) {
                // Any chunk may be the last, so each request for room includes the answer's end.
                received.room.make_room(encoded->text, base64_length(chunk.size()) + tail_room);
                received.appender.add(encoded->text, chunk);
                return true;
            }
            received.room.make_room(received.body, chunk.size());
            received.body.append(chunk);
            return true;
        };

        // The callbacks refer to locals of this iteration, so `settings` must not be used beyond
        // it.
        auto outcome = client.exchange(settings, stop);
        // One stopped exchange can match several of these checks, so the order matters:
        // cancellation first, then the size limit, then whatever failure the client reports.
        if (outcome.cancelled || stop.stop_requested()) return cancelled();
        if (received.too_large) return body_too_large();
        if (outcome.failure) return classify_http_error(*outcome.failure);

        auto status = outcome.status;
        auto location = HeaderList();
        for (const auto& line : received.lines) location.add(line.name, line.value);
        auto target = location.first("location");
        if (spec.follow_redirects && is_followed_redirect(status) && target) {
            // The current URL serves as the base, so a relative Location such as "/next" resolves
            // against this hop.
            auto next = parse_url(lossy_utf8(*target), &hop.url);
            if (next && next->scheme != "http" && next->scheme != "https") {
                return classify_http_error({FailureCategory::Redirect,
                                            format("error following redirect for url ({})", settings.url),
                                            {{"URL scheme is not allowed"}}});
            }
            if (next) {
                // With a maximum of 0 the first redirect is already an error; with 5, five are
                // followed and the sixth fails.
                if (redirects >= spec.max_redirects) {
                    return classify_http_error({FailureCategory::Redirect,
                                                format("error following redirect for url ({})", settings.url),
                                                {{"too many redirects"}}});
                }
                ++redirects;
                hop = next_hop(hop, status, std::move(*next));
                continue;
            }
            // A Location that does not parse is not followed: this response is the answer.
        }

        // 9. The final response.
        auto coding = content_coding(received.lines);
        auto response = response_head(status, outcome.http_version, std::move(received.lines));
        // If no end of a final head was recorded, the time until now stands in.
        response.timings.ttfb_ms = received.ttfb_ms ? received.ttfb_ms : std::optional<double>(ms_since(start));

        // 11. Content decoding.
        if (auto& encoded = received.encoded) {
            // The encoding must be finished before the text is moved out. `size` counts raw bytes:
            // 5 received bytes make 8 characters of Base64, yet the size is 5.
            received.appender.finish(encoded->text);
            encoded->size = received.body_bytes;
            response.encoded_body = std::move(encoded);
        } else {
            response.body = VL_TRY(decode_body(std::move(received.body), coding));
        }

        // 12, 13.
        response.timings.total_ms = ms_since(start);
        // Unlike the URL that was sent, this one keeps the fragment.
        response.final_url = without_credentials(hop.url);
        return response;
    }
}

}  // namespace vl::http
