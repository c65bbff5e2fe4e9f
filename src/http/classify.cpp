/*
 * Joins a client failure's descriptions into one message and picks the error kind by the first
 * rule that matches. Marks and categories settle timeouts, build failures and redirects; after
 * that the lower-cased message is searched for known phrases, and a connect mark counts only if
 * none is found.
 */
#include "http/classify.h"

#include <algorithm>
#include <array>

#include "http/request_headers.h"

namespace vl::http {
namespace {

// True if a cause anywhere in the chain carries one of the marks, so an empty chain gives false.
bool any_mark(const ClientFailure& failure, std::initializer_list<CauseMark> marks) {
    return std::any_of(failure.causes.begin(), failure.causes.end(), [&](const Cause& cause) {
        return std::find(marks.begin(), marks.end(), cause.mark) != marks.end();
    });
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> needles) {
    return std::any_of(needles.begin(), needles.end(),
                       [&](std::string_view needle) { return text.find(needle) != std::string_view::npos; });
}

// Lower-cases ASCII and the two characters outside it whose lower case is an ASCII letter
// (KELVIN SIGN and LATIN CAPITAL LETTER I WITH DOT ABOVE), which is all a search for ASCII
// words can notice of Unicode lower-casing.
std::string lower_for_search(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The sign takes three bytes: two skipped here and one by the loop's own step. Near the
        // end of the text substr is merely shorter and does not match.
        if (text.substr(i, 3) == "\xE2\x84\xAA") {
            out += 'k';
            i += 2;
        } else if (text.substr(i, 2) == "\xC4\xB0") {
            out += "i\xCC\x87";
            i += 1;
        } else {
            char c = text[i];
            out += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        }
    }
    return out;
}

}  // namespace

HttpError classify_http_error(const ClientFailure& failure) {
    std::string message = failure.description;
    for (const auto& cause : failure.causes) message += ": " + cause.description;

    auto kind = [&] {
        // Tested first, so a chain marked both ConnectFailed and TimeLimit is a Timeout.
        if (any_mark(failure, {CauseMark::TimeLimit, CauseMark::ProtocolTimeout, CauseMark::IoTimedOut})) {
            return HttpErrorKind::Timeout;
        }
        if (failure.category == FailureCategory::Building) return HttpErrorKind::InvalidUrl;
        if (failure.category == FailureCategory::Redirect) return HttpErrorKind::TooManyRedirects;
        auto lower = lower_for_search(message);
        if (contains_any(lower, {"relative url", "invalid url"})) return HttpErrorKind::InvalidUrl;
        if (contains_any(lower, {"dns error", "failed to lookup address", "name or service not known",
                                 "nodename nor servname", "no such host"})) {
            return HttpErrorKind::Dns;
        }
        if (contains_any(lower, {"certificate", "tls", "handshake"})) return HttpErrorKind::Tls;
        // Tested after the phrases because failed lookups and handshakes can carry this mark too,
        // and their wording gives the narrower kind.
        if (any_mark(failure, {CauseMark::ConnectFailed})) return HttpErrorKind::Connect;
        return HttpErrorKind::Other;
    }();
    return {kind, std::move(message)};
}

}  // namespace vl::http
