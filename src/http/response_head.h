#pragma once
// The head of a response as libcurl hands it over, line by line: status lines (one per interim
// or final response), header lines, obsolete folded lines and the blank line that ends a head.
// Everything here reads bytes the server chose.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/records.h"

namespace vl::http {

// The current response head: a new status line starts it over.
struct HeadLines {
    long status = 0;
    std::string version;
    std::vector<HttpHeader> lines;  // names lower-cased, values trimmed, in arrival order
};

enum class HeadLine { Status, Header, End };

// Takes one line (its line break included or not). Lines without a colon are ignored.
HeadLine take_head_line(HeadLines& head, std::string_view line);

// The first Content-Encoding of a head, when it can be named in a message.
std::optional<std::string> content_coding(const std::vector<HttpHeader>& lines);

// The length a head announces for its body, at most `cap`; 0 when it announces none.
std::size_t announced_length(const std::vector<HttpHeader>& lines, std::size_t cap);

// Groups header lines by name in the order each name first appeared, values in arrival order.
std::vector<HttpHeader> group_headers(std::vector<HttpHeader> lines);

// Status, version and headers of the response to answer with (texts made valid UTF-8).
HttpResponse response_head(long status, std::string http_version, std::vector<HttpHeader> lines);

}  // namespace vl::http
