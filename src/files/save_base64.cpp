/*
 * Decodes Base64 in groups of four symbols, each packed into 24 bits and split into up to three
 * bytes. A lookup table built at compile time maps symbols to values and marks all other bytes as
 * invalid. The first fault ends the decoding with its offset, so no partial result is returned.
 */
#include "files/save_base64.h"

#include <array>

#include "base/format.h"

namespace vl::files {
namespace {

constexpr std::array<int, 256> make_table() {
    std::array<int, 256> table{};
    // Zero is the value of 'A', so bytes outside the alphabet need -1 to be told apart.
    for (auto& entry : table) entry = -1;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = i;
    return table;
}
constexpr auto TABLE = make_table();

}  // namespace

Result<std::string> decode_base64_strict(std::string_view text) {
    if (text.size() % 4 != 0) return fail(format("invalid length {}: not a multiple of 4", text.size()));
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t at = 0; at < text.size(); at += 4) {
        bool last = at + 4 == text.size();
        int padding = 0;
        unsigned int group = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            unsigned char c = static_cast<unsigned char>(text[at + i]);
            // '=' counts as padding only in the last two places of the last group; anywhere else
            // it falls through to the table and fails there.
            if (c == '=' && last && i >= 2) {
                ++padding;
                // Padding still shifts, so the real symbols end up at the same bit positions as in
                // a full group.
                group <<= 6;
                continue;
            }
            int value = TABLE[c];
            // The second condition catches a symbol that follows padding, as in "Zg=v".
            if (value < 0 || padding > 0) return fail(format("invalid symbol {} at offset {}", static_cast<int>(c), at + i));
            group = (group << 6) | static_cast<unsigned int>(value);
        }
        // Bits below the last whole byte must be zero: "Zg==" gives 0x660000 and passes as 'f',
        // while "Zh==" gives 0x661000 and fails. Otherwise two texts would decode to the same
        // bytes.
        if ((padding == 2 && (group & 0xFFFF)) || (padding == 1 && (group & 0xFF))) {
            return fail(format("invalid last symbol at offset {}: non-zero trailing bits", at + 3 - padding));
        }
        out.push_back(static_cast<char>(group >> 16));
        if (padding < 2) out.push_back(static_cast<char>((group >> 8) & 0xFF));
        if (padding < 1) out.push_back(static_cast<char>(group & 0xFF));
    }
    return out;
}

}  // namespace vl::files
