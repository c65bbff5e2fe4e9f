/*
 * Holds the character rules for methods and header fields, and the header list built on them.
 * Because `add` stores names in lower case, lookups and removals only lower the name they are
 * given and then compare exactly.
 */
#include "http/request_headers.h"

#include <algorithm>

namespace vl::http {

bool is_token_char(char c) {
    // Where char is signed, bytes from 0x80 up would be negative; the cast keeps them above the
    // letter and digit ranges.
    auto u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), is_token_char); }

// An empty value passes, as do bytes from 0x80 up.
bool is_valid_header_value(std::string_view value) {
    return std::none_of(value.begin(), value.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\t') || u == 0x7F;
    });
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    // 'A' is 65 and becomes 97, 'a'; other bytes stay as they are, whatever the locale.
    for (auto& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return out;
}

bool HeaderList::has(std::string_view name) const { return first(name).has_value(); }

std::optional<std::string> HeaderList::first(std::string_view name) const {
    auto lower = ascii_lower(name);
    for (const auto& header : m_headers) {
        if (header.name == lower) return header.value;
    }
    return std::nullopt;
}

void HeaderList::remove(std::string_view name) {
    auto lower = ascii_lower(name);
    std::erase_if(m_headers, [&](const HttpHeader& header) { return header.name == lower; });
}

void HeaderList::set(std::string_view name, std::string value) {
    remove(name);
    add(std::string(name), std::move(value));
}

}  // namespace vl::http
