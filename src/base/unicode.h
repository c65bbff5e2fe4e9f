#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vl {

// Decodes one code point of UTF-8 at `pos`; answers nothing for an invalid sequence
// (overlong forms, surrogates and values past U+10FFFF included).
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos);

bool is_valid_utf8(std::string_view text);

// The first `max_code_points` code points of valid UTF-8 text.
std::string cut_code_points(std::string_view text, std::size_t max_code_points);

// Unicode White_Space, not only the ASCII blanks.
bool is_unicode_white_space(char32_t c);

// Removes leading and trailing White_Space from valid UTF-8 text (invalid text is kept whole).
std::string_view trim_unicode_white_space(std::string_view text);

std::size_t utf16_length(std::string_view utf8);

}  // namespace vl
