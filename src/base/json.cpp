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

void append_lossy(std::string& out, std::string_view bytes) { append_lossy_utf8(out, bytes); }
void append_lossy(ByteCount& out, std::string_view bytes) { out.size += lossy_utf8_size(bytes); }

// Writes `text` as a JSON string to `out`, or only measures it.
template <class Out>
void write_json_string(Out& out, std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    out.append("\"");
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t plain = pos;
        while (plain < text.size() && !is_special(text[plain])) ++plain;
        out.append(text.substr(pos, plain - pos));
        if (plain == text.size()) break;
        auto c = static_cast<unsigned char>(text[plain]);
        pos = plain + 1;
        if (c >= 0x80) {
            // No character and no ill-formed sequence spans an ASCII byte, so each run of other
            // bytes can be checked on its own.
            while (pos < text.size() && static_cast<unsigned char>(text[pos]) >= 0x80) ++pos;
            append_lossy(out, text.substr(plain, pos - plain));
            continue;
        }
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default: {
            const char escape[] = {'\\', 'u', '0', '0', HEX[c >> 4], HEX[c & 15]};
            out.append(std::string_view(escape, sizeof escape));
        }
        }
    }
    out.append("\"");
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) { write_json_string(out, text); }

std::size_t json_string_size(std::string_view text) {
    ByteCount count;
    write_json_string(count, text);
    return count.size;
}

}  // namespace vl
