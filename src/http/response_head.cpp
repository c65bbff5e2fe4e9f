/*
 * Parses response heads line by line and turns the collected lines into the head of an answer.
 * `take_head_line` fills a HeadLines that each status line clears, so after an interim response
 * only the latest head remains. The other functions read those raw lines: two look up body
 * properties, and `response_head` groups them and converts their text to valid UTF-8.
 */
#include "http/response_head.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <unordered_map>

#include "base/lossy_utf8.h"
#include "http/request_headers.h"
#include "http/status_text.h"

namespace vl::http {
namespace {

bool printable_coding(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u == '\t' || (u >= 0x20 && u < 0x7F);
    });
}

// The version as the status line names it, the way libcurl reports it after the exchange.
std::string version_of_status_line(std::string_view line) {
    // Only prefixes are compared, and anything unrecognized counts as HTTP/1.1.
    if (line.starts_with("HTTP/1.0")) return "HTTP/1.0";
    if (line.starts_with("HTTP/2")) return "HTTP/2.0";
    if (line.starts_with("HTTP/3")) return "HTTP/3.0";
    return "HTTP/1.1";
}

}  // namespace

HeadLine take_head_line(HeadLines& head, std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        // A new response head (an interim 1xx or the next one): start over.
        head.lines.clear();
        head.version = version_of_status_line(line);
        auto blank = line.find(' ');
        // Takes up to three characters after the first blank: "HTTP/2 200" gives 200. Without a
        // blank, or with text that is no number, the status is 0. The copy into a string supplies
        // the terminator `atol` needs.
        head.status = blank == std::string_view::npos ? 0 : std::atol(std::string(line.substr(blank + 1, 3)).c_str());
        return HeadLine::Status;
    }
    if (line.empty()) return HeadLine::End;
    // With no earlier header to continue, an indented line falls through and is parsed like any
    // other.
    if ((line.front() == ' ' || line.front() == '\t') && !head.lines.empty()) {
        // An obsolete folded line continues the previous value.
        auto rest = line.find_first_not_of(" \t");
        // "a" followed by the line "   b" becomes "a b"; a line of blanks alone adds a single
        // space.
        head.lines.back().value += " " + std::string(line.substr(rest == std::string_view::npos ? line.size() : rest));
        return HeadLine::Header;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return HeadLine::Header;
    auto value = line.substr(colon + 1);
    auto first = value.find_first_not_of(" \t");
    // A value of blanks only becomes empty; calling `substr` with npos would throw.
    value = first == std::string_view::npos ? std::string_view() : value.substr(first);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    head.lines.push_back({ascii_lower(line.substr(0, colon)), std::string(value)});
    return HeadLine::Header;
}

std::optional<std::string> content_coding(const std::vector<HttpHeader>& lines) {
    for (const auto& line : lines) {
        if (line.name == "content-encoding") {
            if (printable_coding(line.value)) return line.value;
            break;
        }
    }
    return std::nullopt;
}

std::size_t announced_length(const std::vector<HttpHeader>& lines, std::size_t cap) {
    for (const auto& line : lines) {
        if (line.name != "content-length") continue;
        std::size_t length = 0;
        auto [end, error] = std::from_chars(line.value.data(), line.value.data() + line.value.size(), length);
        // The whole value must be one number that fits: "12x", an empty value or an overflowing
        // one is passed over and the next Content-Length line is tried.
        if (error == std::errc() && end == line.value.data() + line.value.size()) return std::min(length, cap);
    }
    return 0;
}

std::vector<HttpHeader> group_headers(std::vector<HttpHeader> lines) {
    std::vector<std::string> order;
    std::unordered_map<std::string, std::vector<std::string>> values;
    for (auto& line : lines) {
        // Lines named a, b, a come out as a, a, b. The map has no useful order of its own, so
        // `order` records each name on its first insertion.
        auto [it, inserted] = values.try_emplace(line.name);
        if (inserted) order.push_back(line.name);
        it->second.push_back(std::move(line.value));
    }
    std::vector<HttpHeader> out;
    out.reserve(lines.size());
    for (const auto& name : order) {
        for (auto& value : values[name]) out.push_back({name, std::move(value)});
    }
    return out;
}

HttpResponse response_head(long status, std::string http_version, std::vector<HttpHeader> lines) {
    HttpResponse response;
    response.status = static_cast<std::uint16_t>(status);
    response.status_text = std::string(status_text(response.status));
    response.http_version = std::move(http_version);
    // Grouping comes before the UTF-8 conversion, so names are matched by their original bytes.
    response.headers = group_headers(std::move(lines));
    for (auto& header : response.headers) {
        header.name = lossy_utf8(header.name);
        header.value = lossy_utf8(header.value);
        // Sizes are taken after conversion: name "etag" with value "abc" adds 4 + 3 + 4 = 11.
        response.headers_size += header.name.size() + header.value.size() + 4;
    }
    return response;
}

}  // namespace vl::http
