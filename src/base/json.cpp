#include "base/json.h"

#include <array>

#include "base/lossy_utf8.h"

namespace vl {
namespace {

// Bytes that cannot be copied into a JSON string as they are: controls, quote, backslash, and
// everything outside ASCII (checked as UTF-8).
constexpr std::array<bool, 256> SPECIAL = [] {
    std::array<bool, 256> special{};
    for (int c = 0; c < 256; ++c) special[c] = c < 0x20 || c == '"' || c == '\\' || c >= 0x80;
    return special;
}();

bool is_special(char c) { return SPECIAL[static_cast<unsigned char>(c)]; }

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    out += '"';
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t plain = pos;
        while (plain < text.size() && !is_special(text[plain])) ++plain;
        out.append(text, pos, plain - pos);
        if (plain == text.size()) break;
        auto c = static_cast<unsigned char>(text[plain]);
        pos = plain + 1;
        if (c >= 0x80) {
            // No character and no ill-formed sequence spans an ASCII byte, so each run of other
            // bytes can be checked on its own.
            while (pos < text.size() && static_cast<unsigned char>(text[pos]) >= 0x80) ++pos;
            append_lossy_utf8(out, text.substr(plain, pos - plain));
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
    out += '"';
}

}  // namespace vl
