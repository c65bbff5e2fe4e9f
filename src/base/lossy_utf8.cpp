/*
 * Copies bytes to an output while replacing what is not UTF-8. One loop serves both writing and
 * measuring, so the size always agrees with the text: it copies ASCII runs whole, then lets a
 * classifier judge the sequence at the first other byte. The sign of the classifier's answer says
 * whether to copy or replace, and its magnitude how far to move on.
 */
#include "base/lossy_utf8.h"

namespace vl {
namespace {

// Length of the well-formed character at the start of `bytes`, or minus the length of its
// maximal ill-formed subpart (at least one byte).
long well_formed_length(std::string_view bytes) {
    // Byte 0 is read at once, so `bytes` must not be empty.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    // C0 and C1 are left out, as they could only start overlong forms of ASCII; they fall to the
    // last branch with stray continuation bytes and F5 to FF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The second byte's range is narrowed to refuse overlong forms (after E0 and F0),
        // surrogates (after ED) and values above U+10FFFF (after F4).
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return -1;
    }
    for (std::size_t i = 1; i < length; ++i) {
        // `i` is the number of bytes that were still good: E2 82 at the end of the input gives -2,
        // so both become one replacement.
        if (i >= bytes.size()) return -static_cast<long>(i);
        unsigned char c = byte(i);
        if (i == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) return -static_cast<long>(i);
    }
    return static_cast<long>(length);
}

// Writes `bytes` to `out`, or only measures them.
template <class Out>
void write_lossy_utf8(Out& out, std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t plain = pos;
        while (plain < bytes.size() && static_cast<unsigned char>(bytes[plain]) < 0x80) ++plain;
        out.append(bytes.substr(pos, plain - pos));
        pos = plain;
        if (pos == bytes.size()) break;
        long length = well_formed_length(bytes.substr(pos));
        if (length > 0) {
            out.append(bytes.substr(pos, static_cast<std::size_t>(length)));
            pos += static_cast<std::size_t>(length);
        } else {
            out.append("\xEF\xBF\xBD");
            // The length is at least one here, so the loop always moves forward. The byte that
            // broke the sequence is not skipped and is judged afresh.
            pos += static_cast<std::size_t>(-length);
        }
    }
}

}  // namespace

void append_lossy_utf8(std::string& out, std::string_view bytes) { write_lossy_utf8(out, bytes); }

std::size_t lossy_utf8_size(std::string_view bytes) {
    ByteCount count;
    write_lossy_utf8(count, bytes);
    return count.size;
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    append_lossy_utf8(out, bytes);
    return out;
}

}  // namespace vl
