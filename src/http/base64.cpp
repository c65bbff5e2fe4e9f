#include "http/base64.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vl::http {
namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two output characters for every 12 bits of input: a 50 MB body is encoded with two lookups
// per three bytes.
constexpr auto PAIRS = [] {
    std::array<char, 4096 * 2> table{};
    for (unsigned i = 0; i < 4096; ++i) {
        table[2 * i] = ALPHABET[i >> 6];
        table[2 * i + 1] = ALPHABET[i & 63];
    }
    return table;
}();

void encode_scalar(const unsigned char* in, std::size_t size, char* out) {
    std::size_t i = 0;
    // Six bytes at a time into eight characters.
    for (; i + 6 <= size; i += 6, out += 8) {
        std::uint32_t a = in[i] << 16 | in[i + 1] << 8 | in[i + 2];
        std::uint32_t b = in[i + 3] << 16 | in[i + 4] << 8 | in[i + 5];
        std::memcpy(out, &PAIRS[2 * (a >> 12)], 2);
        std::memcpy(out + 2, &PAIRS[2 * (a & 4095)], 2);
        std::memcpy(out + 4, &PAIRS[2 * (b >> 12)], 2);
        std::memcpy(out + 6, &PAIRS[2 * (b & 4095)], 2);
    }
    for (; i + 3 <= size; i += 3, out += 4) {
        std::uint32_t a = in[i] << 16 | in[i + 1] << 8 | in[i + 2];
        std::memcpy(out, &PAIRS[2 * (a >> 12)], 2);
        std::memcpy(out + 2, &PAIRS[2 * (a & 4095)], 2);
    }
    if (std::size_t rest = size - i) {
        std::uint32_t v = in[i] << 16 | (rest == 2 ? in[i + 1] << 8 : 0);
        out[0] = ALPHABET[v >> 18];
        out[1] = ALPHABET[(v >> 12) & 63];
        out[2] = rest == 2 ? ALPHABET[(v >> 6) & 63] : '=';
        out[3] = '=';
    }
}

#if defined(__x86_64__)
// 24 bytes into 32 characters per step, in the two 128-bit lanes of an AVX2 register: each
// lane takes 12 bytes, spreads every 3 of them over 4 bytes, cuts out the 6-bit groups with
// two multiplies, and maps the groups to the alphabet by range with one table lookup.
// Returns how many input bytes were encoded (a multiple of 24); the rest is left to the caller.
__attribute__((target("avx2"))) std::size_t encode_avx2(const unsigned char* in, std::size_t size, char* out) {
    if (size < 32) return 0;
    // A block is loaded from 4 bytes before its start (so that no load passes the input's end):
    // the low lane finds its 12 bytes from its 5th byte on, the high lane from its first. Each
    // 3 bytes a, b, c become b, a, c, b: two 16-bit words holding a:b and b:c.
    const __m256i spread = _mm256_setr_epi8(5, 4, 6, 5, 8, 7, 9, 8, 11, 10, 12, 11, 14, 13, 15, 14,
                                            1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    const __m256i high_mask = _mm256_set1_epi32(0x0FC0FC00);
    const __m256i high_shift = _mm256_set1_epi32(0x04000040);
    const __m256i low_mask = _mm256_set1_epi32(0x003F03F0);
    const __m256i low_shift = _mm256_set1_epi32(0x01000010);
    // Offsets from a 6-bit value to its character, chosen by range: 0-25 'A', 26-51 'a',
    // 52-61 digits, 62 '+', 63 '/'.
    const __m256i offsets = _mm256_setr_epi8(65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0,
                                             65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0);
    std::size_t done = 0;
    // The first block is loaded from the start and its words moved up by one to look the same.
    __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    block = _mm256_permutevar8x32_epi32(block, _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6));
    for (;;) {
        __m256i spread_bytes = _mm256_shuffle_epi8(block, spread);
        __m256i high = _mm256_mulhi_epu16(_mm256_and_si256(spread_bytes, high_mask), high_shift);
        __m256i low = _mm256_mullo_epi16(_mm256_and_si256(spread_bytes, low_mask), low_shift);
        __m256i values = _mm256_or_si256(high, low);
        __m256i range = _mm256_subs_epu8(values, _mm256_set1_epi8(51));
        range = _mm256_sub_epi8(range, _mm256_cmpgt_epi8(values, _mm256_set1_epi8(25)));
        __m256i chars = _mm256_add_epi8(values, _mm256_shuffle_epi8(offsets, range));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), chars);
        done += 24;
        out += 32;
        // The next load covers bytes done-4 .. done+28.
        if (done + 28 > size) break;
        block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + done - 4));
    }
    return done;
}
#endif

}  // namespace

void encode_base64(std::string_view bytes, char* out) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t done = 0;
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) done = encode_avx2(in, bytes.size(), out);
#endif
    encode_scalar(in + done, bytes.size() - done, out + done / 3 * 4);
}

void encode_base64_in_slices(std::string_view bytes, const std::function<void(std::string_view)>& sink) {
    // Encoded in a small buffer and handed on: the output is written once, never zeroed first.
    constexpr std::size_t SLICE = 3 * 4096;
    char buffer[base64_length(SLICE)];
    for (std::size_t at = 0; at < bytes.size(); at += SLICE) {
        auto slice = bytes.substr(at, SLICE);
        encode_base64(slice, buffer);
        sink(std::string_view(buffer, base64_length(slice.size())));
    }
}

void append_base64(std::string& out, std::string_view bytes) {
    out.reserve(out.size() + base64_length(bytes.size()));
    encode_base64_in_slices(bytes, [&](std::string_view text) { out.append(text); });
}

void Base64Appender::add(std::string& out, std::string_view bytes) {
    if (m_carried) {
        char group[3];
        std::memcpy(group, m_carry, m_carried);
        std::size_t taken = std::min(3 - m_carried, bytes.size());
        std::memcpy(group + m_carried, bytes.data(), taken);
        bytes.remove_prefix(taken);
        m_carried += taken;
        if (m_carried < 3) {
            std::memcpy(m_carry, group, m_carried);
            return;
        }
        char text[4];
        encode_base64(std::string_view(group, 3), text);
        out.append(text, 4);
        m_carried = 0;
    }
    std::size_t whole = bytes.size() / 3 * 3;
    encode_base64_in_slices(bytes.substr(0, whole), [&](std::string_view text) { out.append(text); });
    m_carried = bytes.size() - whole;
    std::memcpy(m_carry, bytes.data() + whole, m_carried);
}

void Base64Appender::finish(std::string& out) {
    if (!m_carried) return;
    char text[4];
    encode_base64(std::string_view(reinterpret_cast<const char*>(m_carry), m_carried), text);
    out.append(text, 4);
    m_carried = 0;
}

}  // namespace vl::http
