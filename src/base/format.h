/*
 * Builds a message by recursion over the pattern: each step copies the text up to the next
 * placeholder, appends one argument and hands the rest of the pattern to the next step.
 */
#pragma once
// Fills "{}" placeholders in order, the way the host's messages are written down.

#include <string>
#include <string_view>

namespace vl {

inline void format_into(std::string& out, std::string_view pattern) { out.append(pattern); }

template <class First, class... Rest>
void format_into(std::string& out, std::string_view pattern, const First& first, const Rest&... rest) {
    auto at = pattern.find("{}");
    // Arguments left over once the placeholders run out are dropped; placeholders left over stay
    // in the text as "{}".
    if (at == std::string_view::npos) {
        out.append(pattern);
        return;
    }
    out.append(pattern.substr(0, at));
    if constexpr (std::is_convertible_v<First, std::string_view>) {
        out.append(std::string_view(first));
    } else {
        out.append(std::to_string(first));
    }
    // Only the rest of the pattern is searched, so a "{}" inside an inserted value is kept as
    // text.
    format_into(out, pattern.substr(at + 2), rest...);
}

template <class... Args>
std::string format(std::string_view pattern, const Args&... args) {
    std::string out;
    format_into(out, pattern, args...);
    return out;
}

}  // namespace vl
