#pragma once
// What may be sent as a method, a header name and a header value (RFC 9110 sections 5 and 9).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/records.h"

namespace vl::http {

bool is_token_char(char c);
bool is_token(std::string_view text);
// Any bytes but control characters other than tab, and DEL.
bool is_valid_header_value(std::string_view value);

std::string ascii_lower(std::string_view text);

// The request's header list: names in lower case, repeats kept in order.
class HeaderList {
public:
    bool has(std::string_view name) const;
    std::optional<std::string> first(std::string_view name) const;
    void remove(std::string_view name);
    void add(std::string name, std::string value) { m_headers.push_back({ascii_lower(name), std::move(value)}); }
    // Replaces every header of that name with this one.
    void set(std::string_view name, std::string value);
    const std::vector<HttpHeader>& all() const { return m_headers; }

private:
    std::vector<HttpHeader> m_headers;
};

}  // namespace vl::http
