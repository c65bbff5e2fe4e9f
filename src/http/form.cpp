/*
 * Appends the fields to one string in their given order, repeats and empty names included;
 * separators go in raw between texts that have their own "&" and "=" escaped.
 */
#include "http/form.h"

namespace vl::http {
namespace {

void append_encoded(std::string& out, std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    // Unsigned, so that both halves index HEX within 0 to 15: 0xC3 gives 12 and 3, written %C3.
    for (unsigned char c : text) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
                     c == '-' || c == '.' || c == '_';
        if (plain) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
}

}  // namespace

std::string serialize_urlencoded(const std::vector<FormField>& fields) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) out += '&';
        append_encoded(out, fields[i].name);
        out += '=';
        append_encoded(out, fields[i].value);
    }
    return out;
}

}  // namespace vl::http
