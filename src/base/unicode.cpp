/*
 * Decodes UTF-8 strictly, one code point at a time, and builds validation, cutting, trimming and
 * UTF-16 counting on that one decoder. The caller owns the position: a successful decode moves it
 * past the whole sequence, a failed one leaves it where it was. Each loop here must therefore stop
 * or step forward by itself when nothing is decoded, or it would not end.
 */
#include "base/unicode.h"

namespace vl {

std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos) {
    if (pos >= text.size()) return std::nullopt;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t length;
    char32_t cp;
    char32_t min;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return std::nullopt;
    }
    // A sequence cut off by the end of the text fails here, before the loop below could read past
    // the view.
    if (pos + length > text.size()) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        unsigned char next = byte(pos + i);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        // Each continuation byte adds six low bits: C3 A9 starts as 3 and becomes (3 << 6) | 0x29
        // = 0xE9.
        cp = (cp << 6) | (next & 0x3F);
    }
    // `min` is the smallest value that needs this many bytes. C0 AF gives 0x2F, which is below
    // 0x80 and so is refused as overlong.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    pos += length;
    return cp;
}

bool is_valid_utf8(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (!decode_utf8(text, pos)) return false;
    }
    return true;
}

std::string cut_code_points(std::string_view text, std::size_t max_code_points) {
    std::size_t pos = 0;
    for (std::size_t count = 0; count < max_code_points && pos < text.size(); ++count) {
        // The cut falls between sequences because `pos` only moves by whole ones; an invalid
        // sequence ends the result just before it.
        if (!decode_utf8(text, pos)) break;
    }
    return std::string(text.substr(0, pos));
}

bool is_unicode_white_space(char32_t c) {
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

std::string_view trim_unicode_white_space(std::string_view text) {
    // Besides keeping invalid text whole, this check lets the second loop below end: it has no
    // exit for a failed decode, which would not move `pos`.
    if (!is_valid_utf8(text)) return text;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t next = start;
        auto cp = decode_utf8(text, next);
        if (!cp || !is_unicode_white_space(*cp)) break;
        start = next;
    }
    std::size_t end = start;
    std::size_t pos = start;
    while (pos < text.size()) {
        auto cp = decode_utf8(text, pos);
        // `end` follows the last code point that is not white space, so blanks inside the text are
        // kept and only the trailing run is left out.
        if (cp && !is_unicode_white_space(*cp)) end = pos;
    }
    return text.substr(start, end - start);
}

std::size_t utf16_length(std::string_view utf8) {
    std::size_t pos = 0;
    std::size_t units = 0;
    while (pos < utf8.size()) {
        auto cp = decode_utf8(utf8, pos);
        // An undecodable byte counts as one unit, and the manual step keeps the loop moving.
        if (!cp) {
            ++pos;
            ++units;
            continue;
        }
        // Code points from 0x10000 up take a surrogate pair in UTF-16.
        units += *cp >= 0x10000 ? 2 : 1;
    }
    return units;
}

}  // namespace vl
