// The basic URL parser of the URL Standard, state by state, with its host parser (domains
// through UTS #46 processing, IPv4 and IPv6 addresses, opaque hosts).

#include "http/url.h"

#include <algorithm>
#include <array>

#include <dlfcn.h>
#include <unicode/uidna.h>
#include <unicode/uvernum.h>

#include "base/unicode.h"

namespace vl::http {
namespace {

using Points = std::u32string;

// Decodes UTF-8 into code points, so the parser can index characters instead of bytes. Bytes that
// do not decode become U+FFFD and the loop steps on by one byte, so malformed input never stops
// the parse.
Points to_points(std::string_view text) {
    Points out;
    // A code point takes at least one byte, so the byte count is enough room.
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (auto cp = decode_utf8(text, pos)) {
            out += *cp;
        } else {
            out += U'\uFFFD';
            ++pos;
        }
    }
    return out;
}

// Writes one code point as one to four UTF-8 bytes, chosen by its size. U+20AC falls in the
// three-byte range and gives E2 82 AC: the top 4 bits, then two groups of 6.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The percent-encode sets, one for each part of a URL. They differ only in which printable ASCII
// characters get escaped; in_set treats controls and everything past '~' alike for all of them.
enum class EncodeSet { C0, Fragment, Query, SpecialQuery, Path, Userinfo };

// Tells whether a character must be escaped in the given part. '%' is in none of the sets, so
// escapes already present in the input pass through and are not encoded twice.
bool in_set(char32_t c, EncodeSet set) {
    if (c < 0x20 || c > 0x7E) return true;
    auto any = [c](std::u32string_view chars) { return chars.find(c) != std::u32string_view::npos; };
    switch (set) {
    case EncodeSet::C0: return false;
    case EncodeSet::Fragment: return any(U" \"<>`");
    case EncodeSet::Query: return any(U" \"#<>");
    case EncodeSet::SpecialQuery: return any(U" \"#<>'");
    case EncodeSet::Path: return any(U" \"#<>?^`{}");
    case EncodeSet::Userinfo: return any(U" \"#<>?^`{}/:;=@[\\]|");
    }
    return false;
}

// Appends the character as it is, or as one %XX triple for each of its UTF-8 bytes: U+00E9 becomes
// "%C3%A9". The plain cast to char is lossless because in_set answers true for everything above
// 0x7E.
void percent_encode(std::string& out, char32_t c, EncodeSet set) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    if (!in_set(c, set)) {
        out += static_cast<char>(c);
        return;
    }
    std::string bytes;
    append_utf8(bytes, c);
    for (unsigned char b : bytes) {
        out += '%';
        out += HEX[b >> 4];
        out += HEX[b & 15];
    }
}

bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_ascii_hex(char32_t c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char32_t ascii_lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
// Expects a character that has passed is_ascii_hex; others give a meaningless number. 'F' is
// lowered to 'f' and gives 15.
int hex_value(char32_t c) { return static_cast<int>(is_ascii_digit(c) ? c - '0' : ascii_lower(c) - 'a' + 10); }


// The code points that may not appear in a host of either kind. An opaque host is tested with this
// set directly; a domain goes through the wider forbidden_domain.
bool forbidden_host(char32_t c) {
    return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#' || c == '/' || c == ':' ||
           c == '<' || c == '>' || c == '?' || c == '@' || c == '[' || c == '\\' || c == ']' || c == '^' || c == '|';
}

// Adds the remaining controls, DEL and '%'. The percent sign matters because the domain has
// already been percent-decoded by then, so one that is left was not part of a valid escape.
bool forbidden_domain(char32_t c) { return forbidden_host(c) || c <= 0x1F || c == '%' || c == 0x7F; }

// --- IPv4 -------------------------------------------------------------------------------

// Answers the number, or nothing when the text is not one; numbers past 2^32 saturate.
std::optional<std::uint64_t> ipv4_number(std::u32string_view text) {
    if (text.empty()) return std::nullopt;
    // The prefix picks the radix: "0x1F" is hexadecimal, "017" octal, "17" decimal. A lone "0" is
    // too short for either prefix and stays decimal, while a bare "0x" leaves no digits and counts
    // as zero.
    int radix = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        radix = 16;
        text.remove_prefix(2);
    } else if (text.size() >= 2 && text[0] == '0') {
        radix = 8;
        text.remove_prefix(1);
    }
    std::uint64_t value = 0;
    for (char32_t c : text) {
        int digit;
        if (radix == 16 && is_ascii_hex(c)) {
            digit = hex_value(c);
        } else if (is_ascii_digit(c) && c - '0' < static_cast<char32_t>(radix)) {
            digit = static_cast<int>(c - '0');
        } else {
            return std::nullopt;
        }
        // The cap of 2^40 is above every limit parse_ipv4 compares with, so an oversized number is
        // still refused. It also keeps value * radix far below 64 bits, however many digits
        // follow.
        value = std::min<std::uint64_t>(value * radix + digit, std::uint64_t(1) << 40);
    }
    return value;
}

// Always returns at least one part, so callers may use back() without a check. Empty parts are
// kept: "1..2" gives three, and a trailing dot gives an empty last one. The views point into the
// caller's text, which must outlive them.
std::vector<std::u32string_view> split_dots(std::u32string_view text) {
    std::vector<std::u32string_view> parts;
    std::size_t start = 0;
    for (;;) {
        auto dot = text.find(U'.', start);
        parts.push_back(text.substr(start, dot == std::u32string_view::npos ? std::u32string_view::npos : dot - start));
        if (dot == std::u32string_view::npos) break;
        start = dot + 1;
    }
    return parts;
}

// Decides whether a host has to be an IPv4 address. Only the last label counts, after one trailing
// dot is ignored, so "a.b.1" is claimed as IPv4 and then rejected by parse_ipv4 instead of being
// accepted as a domain.
bool ends_in_number(std::u32string_view text) {
    auto parts = split_dots(text);
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    auto last = parts.back();
    // Plain digits are enough even when they are no valid number: "09" is not octal, yet the host
    // must fail as IPv4 and not pass as a name.
    if (!last.empty() && std::all_of(last.begin(), last.end(), is_ascii_digit)) return true;
    return ipv4_number(last).has_value();
}

// Accepts one to four numbers and answers the dotted form. Every number but the last is one byte;
// the last fills all the bytes that remain.
Result<std::string> parse_ipv4(std::u32string_view text) {
    auto parts = split_dots(text);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return fail("invalid IPv4 address");
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto number = ipv4_number(part);
        if (!number) return fail("invalid IPv4 address");
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) return fail("invalid IPv4 address");
    }
    // With n numbers the last one has 5 - n bytes to fill, so its limit is 256^(5-n): 2^32 for a
    // single number, 256 for four.
    if (numbers.back() >= (std::uint64_t(1) << (8 * (5 - numbers.size())))) return fail("invalid IPv4 address");
    std::uint64_t address = numbers.back();
    // Places the leading numbers from the top byte down. "1.256" is 1 << 24 plus 256, which prints
    // as 1.0.1.0.
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (shift != 24) out += '.';
        out += std::to_string((address >> shift) & 255);
    }
    return out;
}

// --- IPv6 -------------------------------------------------------------------------------

Result<std::string> parse_ipv6(std::u32string_view input) {
    const Error bad = fail("invalid IPv6 address");
    std::array<std::uint16_t, 8> address{};
    std::size_t piece = 0;
    // Index of the first piece after "::", unset while none has been seen. A second "::" is
    // refused, since the split of the zeros would be ambiguous.
    std::optional<std::size_t> compress;
    std::size_t p = 0;
    // Reads past the end give 0. A literal zero in the input looks the same, so tests that must
    // tell them apart also compare p with the size.
    auto at = [&](std::size_t i) -> char32_t { return i < input.size() ? input[i] : 0; };
    if (at(p) == ':') {
        if (at(p + 1) != ':') return bad;
        p += 2;
        // The "::" stands for at least one zero piece, so piece moves on and leaves that one zero.
        compress = ++piece;
    }
    while (p < input.size()) {
        if (piece == 8) return bad;
        if (at(p) == ':') {
            if (compress) return bad;
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && p < input.size() && is_ascii_hex(at(p))) {
            value = value * 16 + hex_value(at(p));
            ++p, ++length;
        }
        // A dot means the digits just read as hexadecimal were the start of an embedded IPv4
        // address. The pointer goes back over them and they are read again as decimal.
        if (at(p) == '.' && p < input.size()) {
            if (length == 0) return bad;
            p -= length;
            // The embedded address takes two pieces, so it can start at piece 6 at the latest.
            if (piece > 6) return bad;
            std::size_t seen = 0;
            while (p < input.size()) {
                std::optional<unsigned> ipv4_piece;
                if (seen > 0) {
                    if (at(p) == '.' && seen < 4) {
                        ++p;
                    } else {
                        return bad;
                    }
                }
                if (!is_ascii_digit(at(p)) || p >= input.size()) return bad;
                while (p < input.size() && is_ascii_digit(at(p))) {
                    unsigned number = at(p) - '0';
                    if (!ipv4_piece) {
                        ipv4_piece = number;
                    } else if (*ipv4_piece == 0) {
                        // A digit after a leading zero is refused, so "01" is invalid here,
                        // although parse_ipv4 would read it as octal.
                        return bad;
                    } else {
                        ipv4_piece = *ipv4_piece * 10 + number;
                    }
                    if (*ipv4_piece > 255) return bad;
                    ++p;
                }
                // Two decimal numbers share one piece, the first in the high byte: 192 then 168
                // gives 0xC0A8. The piece index therefore moves only after the second and fourth
                // numbers.
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
                ++seen;
                if (seen == 2 || seen == 4) ++piece;
            }
            // The inner loop runs to the end of the input, so fewer than four numbers here means
            // the address was cut short.
            if (seen != 4) return bad;
            break;
        }
        if (p < input.size() && at(p) == ':') {
            ++p;
            // A single colon must be followed by something: "1:" fails. In "1::" the second colon
            // follows, and the next turn of the loop takes it as the compression.
            if (p >= input.size()) return bad;
        } else if (p < input.size()) {
            return bad;
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    if (compress) {
        // The pieces written after "::" are swapped to the end, last one first, and zeros come
        // back in their place. For "::1", piece is 2 and compress is 1, so one swap moves the 1
        // from index 1 to index 7.
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece, --swaps;
        }
    } else if (piece != 8) {
        return bad;
    }

    // Serialise, compressing the first longest run of two or more zero pieces.
    std::optional<std::size_t> run_start;
    // Starting at 1 with a strict comparison keeps a single zero piece from being compressed, and
    // lets the first of two equally long runs win.
    std::size_t run_length = 1;
    for (std::size_t i = 0; i < 8;) {
        std::size_t j = i;
        while (j < 8 && address[j] == 0) ++j;
        if (j - i > run_length) run_start = i, run_length = j - i;
        // Jumps past the run just measured, or over one piece when it was not zero, so the loop
        // always advances.
        i = j == i ? i + 1 : j;
    }
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out = "[";
    bool ignore0 = false;
    for (std::size_t i = 0; i < 8; ++i) {
        if (ignore0 && address[i] == 0) continue;
        ignore0 = false;
        if (run_start && *run_start == i) {
            // A piece before the run has already written its own colon, so one more completes the
            // "::"; only a run at the very start needs both. 2001:db8:0:0:0:0:0:1 comes out as
            // "2001:", "db8:", ":", "1".
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        std::string hex;
        unsigned v = address[i];
        // The body runs before the test so that a zero piece outside the compressed run still
        // prints "0". Leading zeros are never written.
        do {
            hex.insert(hex.begin(), HEX[v & 15]);
            v >>= 4;
        } while (v);
        out += hex;
        if (i != 7) out += ':';
    }
    out += ']';
    return out;
}

// --- Domains ----------------------------------------------------------------------------

// The system's ICU may carry the IDNA table of Unicode 15.0; these code points changed in the
// 15.1 table (newly mapped or ignored), which the URL Standard follows.
std::string apply_newer_idna_mappings(std::string_view domain) {
    std::string out;
    std::size_t pos = 0;
    while (pos < domain.size()) {
        std::size_t start = pos;
        auto cp = decode_utf8(domain, pos);
        if (!cp) {
            // A byte that is not valid UTF-8 is copied unchanged. Such bytes can get here because
            // the host was percent-decoded first.
            out += domain[start];
            pos = start + 1;
            continue;
        }
        if (*cp == 0x180E || (*cp >= 0x206A && *cp <= 0x206F)) continue;  // ignored
        char32_t mapped = *cp == 0x1E9E    ? 0xDF
                          : *cp == 0x04C0  ? 0x04CF
                          : *cp == 0x2183  ? 0x2184
                          : *cp == 0x2F868 ? 0x36FC
                                           : *cp;
        append_utf8(out, mapped);
    }
    return out;
}

// ICU is opened on the first domain that is not ASCII: nearly every URL is, and loading the
// library at start-up would cost every process of the host and the harness.
struct IcuIdna {
    decltype(&uidna_nameToASCII_UTF8) to_ascii = nullptr;
    // Null when the library, one of its entry points or the IDNA instance could not be had;
    // callers test this field before using to_ascii.
    UIDNA* idna = nullptr;
};

// Two steps are needed: the outer macro lets ICU's renaming macros expand to the versioned symbol
// first, and the inner one then turns the result into a string. A direct #name would give the
// unversioned name to dlsym.
#define VL_ICU_NAME(name) VL_ICU_TEXT(name)
#define VL_ICU_TEXT(name) #name

const IcuIdna& load_idna() {
    // Initialised once, even with several threads calling. A failure is remembered as well, so a
    // missing library is not looked for again. The handle is never closed, which keeps the
    // function pointers valid for the life of the process.
    static const IcuIdna loaded = [] {
        IcuIdna out;
        // The library and its entry points carry the version of the headers built against.
        void* library = dlopen("libicuuc.so." U_ICU_VERSION_SHORT, RTLD_NOW | RTLD_LOCAL);
        if (!library) return out;
        auto open = reinterpret_cast<decltype(&uidna_openUTS46)>(dlsym(library, VL_ICU_NAME(uidna_openUTS46)));
        out.to_ascii = reinterpret_cast<decltype(&uidna_nameToASCII_UTF8)>(dlsym(library, VL_ICU_NAME(uidna_nameToASCII_UTF8)));
        if (!open || !out.to_ascii) return out;
        UErrorCode status = U_ZERO_ERROR;
        // Nontransitional processing keeps characters such as U+00DF instead of turning them into
        // "ss", which is also what the U+1E9E mapping above relies on. Bidi and joiner errors are
        // reported through UIDNAInfo.
        out.idna = open(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                            UIDNA_NONTRANSITIONAL_TO_UNICODE,
                        &status);
        if (U_FAILURE(status)) out.idna = nullptr;
        return out;
    }();
    return loaded;
}

// Returns the ASCII form of an already percent-decoded domain. An empty result is an error on both
// paths. When ICU could not be loaded, non-ASCII domains fail while ASCII ones still work.
Result<std::string> domain_to_ascii(const std::string& input) {
    // An ASCII domain is only lower-cased: its labels, "xn--" ones included, are taken as they are.
    if (std::all_of(input.begin(), input.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string lower = input;
        for (char& c : lower) c = static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
        if (lower.empty()) return fail("invalid international domain name");
        return lower;
    }
    const std::string domain = apply_newer_idna_mappings(input);
    const auto& icu = load_idna();
    if (!icu.idna) return fail("invalid international domain name");
    const auto* idna = icu.idna;
    UErrorCode status = U_ZERO_ERROR;
    // A generous first guess; the overflow branch below handles the domains that need more.
    std::string out(domain.size() * 4 + 64, '\0');
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    status = U_ZERO_ERROR;
    int32_t length = icu.to_ascii(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                            static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        // On overflow ICU returns the length it needs, so the second call gets exactly that. A
        // missing terminating NUL is only a warning and does not count under U_FAILURE.
        out.assign(length, '\0');
        // ICU functions return at once when the status passed in is already a failure, so it must
        // be reset before the retry.
        status = U_ZERO_ERROR;
        info = UIDNA_INFO_INITIALIZER;
        length = icu.to_ascii(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                        static_cast<int32_t>(out.size()), &info, &status);
    }
    // The URL Standard checks neither hyphens nor DNS lengths.
    constexpr uint32_t IGNORED = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
                                 UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    // Both tests are needed: IDNA problems are reported in info.errors and leave the status a
    // success. The length is used only after this test.
    if (U_FAILURE(status) || (info.errors & ~IGNORED) != 0) return fail("invalid international domain name");
    out.resize(length);
    if (out.empty()) return fail("invalid international domain name");
    return out;
}

// Picks the host kind: brackets mean IPv6, a scheme that is not special gets an opaque host, and
// the rest are domains or IPv4. An empty opaque host is allowed, but an empty domain fails in
// domain_to_ascii.
Result<std::string> parse_host(std::u32string_view input, bool not_special) {
    if (!input.empty() && input.front() == '[') {
        // This also rejects a lone "[", so the substr below always has both brackets to remove.
        if (input.back() != ']') return fail("invalid IPv6 address");
        return parse_ipv6(input.substr(1, input.size() - 2));
    }
    if (not_special) {
        std::string out;
        for (char32_t c : input) {
            if (c != '%' && forbidden_host(c)) return fail("invalid domain character");
            percent_encode(out, c, EncodeSet::C0);
        }
        return out;
    }
    std::string utf8;
    for (char32_t c : input) append_utf8(utf8, c);
    // Decoding comes first and the forbidden characters are checked on the result. Otherwise
    // "a%2Fb" would pass the check and then put a slash into the host.
    auto ascii = domain_to_ascii(percent_decode(utf8));
    if (!ascii) return ascii.error();
    auto points = to_points(*ascii);
    for (char32_t c : points) {
        if (forbidden_domain(c)) return fail("invalid domain character");
    }
    // Runs on the decoded and mapped text, so digits written as escapes or as full-width
    // characters are still recognised as an address.
    if (ends_in_number(points)) return parse_ipv4(points);
    return *ascii;
}

// --- The state machine ------------------------------------------------------------------

enum class State {
    SchemeStart, Scheme, NoScheme, SpecialRelativeOrAuthority, PathOrAuthority, Relative, RelativeSlash,
    SpecialAuthoritySlashes, SpecialAuthorityIgnoreSlashes, Authority, Host, Port, File, FileSlash, FileHost,
    PathStart, Path, OpaquePath, Query, Fragment,
};

bool is_special_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

// Accepts "C:" and, unless normalized_only is set, the older "C|" form, which the Path state
// rewrites with a colon.
bool windows_drive_letter(std::u32string_view s, bool normalized_only = false) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || (!normalized_only && s[1] == '|'));
}

// The letter must be a whole segment: "C:/x" and "C:?q" match, "C:x" does not.
bool starts_with_drive_letter(std::u32string_view s) {
    return s.size() >= 2 && windows_drive_letter(s.substr(0, 2)) &&
           (s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#');
}

bool normalized_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

// Works on an encoded segment. "%2e" is compared as text because percent_encode leaves existing
// escapes alone; without that, an escaped dot would survive as an ordinary segment.
bool single_dot(std::string_view s) {
    std::string lower(s);
    for (auto& c : lower) c = static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
    return lower == "." || lower == "%2e";
}

bool double_dot(std::string_view s) {
    std::string lower(s);
    for (auto& c : lower) c = static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
    return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

// Removes the last segment, as ".." does. The drive letter of a file URL acts as the root and
// stays, and an empty path stays empty, so ".." cannot climb above the root.
void shorten_path(Url& url) {
    if (url.scheme == "file" && url.path.size() == 1 && normalized_drive_letter(url.path[0])) return;
    if (!url.path.empty()) url.path.pop_back();
}

// Holds the state of one parse. The base is kept as a plain pointer and must outlive run(); it may
// be null, and then relative input fails.
class Parser {
public:
    Parser(std::string_view input, const Url* base) : m_base(base) {
        auto points = to_points(input);
        std::size_t start = 0, end = points.size();
        while (start < end && points[start] <= 0x20) ++start;
        while (end > start && points[end - 1] <= 0x20) --end;
        for (std::size_t i = start; i < end; ++i) {
            if (points[i] != '\t' && points[i] != '\n' && points[i] != '\r') m_input += points[i];
        }
    }

    Result<Url> run();

private:
    std::size_t size() const { return m_input.size(); }
    char32_t c() const { return m_p >= 0 && static_cast<std::size_t>(m_p) < size() ? m_input[m_p] : EOF_CP; }
    bool at_end() const { return m_p < 0 || static_cast<std::size_t>(m_p) >= size(); }
    // The text after the current character, for looking ahead. It is empty at the last character
    // and past the end.
    std::u32string_view remaining() const {
        return static_cast<std::size_t>(m_p) + 1 <= size() ? std::u32string_view(m_input).substr(m_p + 1)
                                                          : std::u32string_view();
    }
    // Includes the current character. The pointer must lie between 0 and the size, because substr
    // throws beyond that.
    std::u32string_view from_pointer() const { return std::u32string_view(m_input).substr(m_p); }
    bool special() const { return is_special_scheme(m_url.scheme); }

    // Lies above the last code point, so no decoded character can be mistaken for the end of the
    // input.
    static constexpr char32_t EOF_CP = 0xFFFFFFFF;

    Points m_input;
    const Url* m_base;
    Url m_url;
    // Signed, because states step back with --m_p and may reach -1 before the loop moves forward
    // again.
    std::ptrdiff_t m_p = 0;
    // Collects the characters of the part being read. A state clears it before handing over,
    // except where FileHost passes a drive letter on to Path.
    std::u32string m_buffer;
};

// Each turn handles one character, or the end of input, in the current state and then advances. A
// state that does --m_p makes the next state see the same character again. The end gets a turn of
// its own, so that the state in force can finish its part.
Result<Url> Parser::run() {
    State state = State::SchemeStart;
    bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
    for (;;) {
        char32_t ch = c();
        switch (state) {
        case State::SchemeStart:
            if (is_ascii_alpha(ch)) {
                m_buffer += ascii_lower(ch);
                state = State::Scheme;
            } else {
                state = State::NoScheme;
                --m_p;
            }
            break;
        case State::Scheme:
            if (!at_end() && (is_ascii_alpha(ch) || is_ascii_digit(ch) || ch == '+' || ch == '-' || ch == '.')) {
                m_buffer += ascii_lower(ch);
            } else if (ch == ':') {
                // The buffer holds only ASCII letters, digits, '+', '-' and '.', so the narrowing
                // loses nothing.
                for (char32_t b : m_buffer) m_url.scheme += static_cast<char>(b);
                m_buffer.clear();
                if (m_url.scheme == "file") {
                    state = State::File;
                } else if (special() && m_base && m_base->scheme == m_url.scheme) {
                    state = State::SpecialRelativeOrAuthority;
                } else if (special()) {
                    state = State::SpecialAuthoritySlashes;
                } else if (remaining().starts_with(U"/")) {
                    state = State::PathOrAuthority;
                    // Skips the slash just seen ahead, so PathOrAuthority starts on the character
                    // after it and a second slash there means an authority.
                    ++m_p;
                } else {
                    m_url.opaque_path = true;
                    state = State::OpaquePath;
                }
            } else {
                m_buffer.clear();
                state = State::NoScheme;
                // No scheme after all: the increment at the end of the turn brings the pointer to
                // 0, and the whole input is read again as a relative reference.
                m_p = -1;
            }
            break;
        case State::NoScheme:
            // A base with an opaque path has no segments to resolve against, so only a fragment
            // can be applied to it.
            if (!m_base || (m_base->opaque_path && ch != '#')) {
                if (m_base && m_base->opaque_path) return fail("relative URL with a cannot-be-a-base base");
                return fail("relative URL without a base");
            }
            if (m_base->opaque_path && ch == '#') {
                m_url.scheme = m_base->scheme;
                m_url.opaque_path = true;
                m_url.opaque = m_base->opaque;
                m_url.query = m_base->query;
                m_url.fragment = "";
                state = State::Fragment;
            } else if (m_base->scheme != "file") {
                state = State::Relative;
                --m_p;
            } else {
                state = State::File;
                --m_p;
            }
            break;
        case State::SpecialRelativeOrAuthority:
            if (ch == '/' && remaining().starts_with(U"/")) {
                state = State::SpecialAuthorityIgnoreSlashes;
                ++m_p;
            } else {
                state = State::Relative;
                --m_p;
            }
            break;
        case State::PathOrAuthority:
            if (ch == '/') {
                state = State::Authority;
            } else {
                state = State::Path;
                --m_p;
            }
            break;
        case State::Relative:
            // Must be set before the test below, since special() looks at the scheme of the URL
            // being built.
            m_url.scheme = m_base->scheme;
            // A backslash in a special URL is a validation error, and counts as a slash.
            if (ch == '/' || (special() && ch == '\\')) {
                state = State::RelativeSlash;
            } else {
                m_url.username = m_base->username;
                m_url.password = m_base->password;
                m_url.host = m_base->host;
                m_url.port = m_base->port;
                m_url.path = m_base->path;
                m_url.query = m_base->query;
                // At the end of input none of these branches is taken: an empty reference keeps
                // the path and query of the base, but not its fragment.
                if (ch == '?') {
                    m_url.query = "";
                    state = State::Query;
                } else if (ch == '#') {
                    m_url.fragment = "";
                    state = State::Fragment;
                } else if (!at_end()) {
                    m_url.query.reset();
                    // The last segment of the base gives way to the reference: "c" against "/a/b"
                    // gives "/a/c".
                    shorten_path(m_url);
                    state = State::Path;
                    --m_p;
                }
            }
            break;
        case State::RelativeSlash:
            if (special() && (ch == '/' || ch == '\\')) {
                state = State::SpecialAuthorityIgnoreSlashes;
            } else if (ch == '/') {
                state = State::Authority;
            } else {
                // A single slash keeps the authority of the base but copies neither path nor
                // query, so the new path starts from the root.
                m_url.username = m_base->username;
                m_url.password = m_base->password;
                m_url.host = m_base->host;
                m_url.port = m_base->port;
                state = State::Path;
                --m_p;
            }
            break;
        case State::SpecialAuthoritySlashes:
            if (ch == '/' && remaining().starts_with(U"/")) {
                state = State::SpecialAuthorityIgnoreSlashes;
                ++m_p;
            } else {
                // Missing slashes are tolerated; both branches lead to the same state, and only
                // the point where reading goes on differs.
                state = State::SpecialAuthorityIgnoreSlashes;
                --m_p;
            }
            break;
        case State::SpecialAuthorityIgnoreSlashes:
            if (ch != '/' && ch != '\\') {
                state = State::Authority;
                --m_p;
            }
            break;
        case State::Authority:
            if (ch == '@') {
                // An earlier '@' turns out to belong to the credentials and is put back in escaped
                // form. "a@b@c" first gives the username "a", then "a%40b", and leaves "c" as the
                // host.
                if (at_sign_seen) m_buffer.insert(0, U"%40");
                at_sign_seen = true;
                for (char32_t b : m_buffer) {
                    // Only the first colon separates the username from the password; later ones
                    // are escaped into the password, so "u:p:q@" gives "p%3Aq".
                    if (b == ':' && !password_token_seen) {
                        password_token_seen = true;
                        continue;
                    }
                    percent_encode(password_token_seen ? m_url.password : m_url.username, b, EncodeSet::Userinfo);
                }
                m_buffer.clear();
            } else if (at_end() || ch == '/' || ch == '?' || ch == '#' || (special() && ch == '\\')) {
                if (at_sign_seen && m_buffer.empty()) return fail("empty host");
                // What was collected since the last '@' is the host and port. The pointer goes
                // back to its start, the extra 1 cancelling the increment at the end of the turn,
                // and Host reads it again.
                m_p -= static_cast<std::ptrdiff_t>(m_buffer.size()) + 1;
                m_buffer.clear();
                state = State::Host;
            } else {
                m_buffer += ch;
            }
            break;
        case State::Host:
            // Colons between brackets belong to an IPv6 address and do not start the port.
            if (ch == ':' && !inside_brackets) {
                if (m_buffer.empty()) return fail("empty host");
                auto host = parse_host(m_buffer, !special());
                if (!host) return host.error();
                m_url.host = std::move(*host);
                m_buffer.clear();
                state = State::Port;
            } else if (at_end() || ch == '/' || ch == '?' || ch == '#' || (special() && ch == '\\')) {
                // Lets PathStart see the delimiter itself, since '/', '?' and '#' lead to
                // different states.
                --m_p;
                if (special() && m_buffer.empty()) return fail("empty host");
                auto host = parse_host(m_buffer, !special());
                if (!host) return host.error();
                m_url.host = std::move(*host);
                m_buffer.clear();
                state = State::PathStart;
            } else {
                if (ch == '[') inside_brackets = true;
                if (ch == ']') inside_brackets = false;
                m_buffer += ch;
            }
            break;
        case State::Port:
            if (is_ascii_digit(ch)) {
                m_buffer += ch;
            } else if (at_end() || ch == '/' || ch == '?' || ch == '#' || (special() && ch == '\\')) {
                if (!m_buffer.empty()) {
                    std::uint64_t port = 0;
                    for (char32_t d : m_buffer) {
                        port = port * 10 + (d - '0');
                        // Tested after every digit, so a long run of digits fails early and cannot
                        // overflow.
                        if (port > 65535) return fail("invalid port number");
                    }
                    if (default_port(m_url.scheme) == port) {
                        m_url.port.reset();
                    } else {
                        m_url.port = static_cast<std::uint16_t>(port);
                    }
                    m_buffer.clear();
                }
                state = State::PathStart;
                --m_p;
            } else {
                return fail("invalid port number");
            }
            break;
        case State::File:
            m_url.scheme = "file";
            m_url.host = "";
            if (ch == '/' || ch == '\\') {
                state = State::FileSlash;
            } else if (m_base && m_base->scheme == "file") {
                m_url.host = m_base->host;
                m_url.path = m_base->path;
                m_url.query = m_base->query;
                if (ch == '?') {
                    m_url.query = "";
                    state = State::Query;
                } else if (ch == '#') {
                    m_url.fragment = "";
                    state = State::Fragment;
                } else if (!at_end()) {
                    m_url.query.reset();
                    // A reference that starts with a drive letter replaces the whole base path;
                    // otherwise only the last segment goes.
                    if (!starts_with_drive_letter(from_pointer())) {
                        shorten_path(m_url);
                    } else {
                        m_url.path.clear();
                    }
                    state = State::Path;
                    --m_p;
                }
            } else {
                state = State::Path;
                --m_p;
            }
            break;
        case State::FileSlash:
            if (ch == '/' || ch == '\\') {
                state = State::FileHost;
            } else {
                if (m_base && m_base->scheme == "file") {
                    m_url.host = m_base->host;
                    if (!starts_with_drive_letter(from_pointer()) && !m_base->path.empty() &&
                        normalized_drive_letter(m_base->path[0])) {
                        m_url.path.push_back(m_base->path[0]);
                    }
                }
                state = State::Path;
                --m_p;
            }
            break;
        case State::FileHost:
            if (at_end() || ch == '/' || ch == '\\' || ch == '?' || ch == '#') {
                --m_p;
                if (windows_drive_letter(m_buffer)) {
                    state = State::Path;
                } else if (m_buffer.empty()) {
                    m_url.host = "";
                    state = State::PathStart;
                } else {
                    auto host = parse_host(m_buffer, false);
                    if (!host) return host.error();
                    m_url.host = *host == "localhost" ? "" : std::move(*host);
                    m_buffer.clear();
                    state = State::PathStart;
                }
            } else {
                m_buffer += ch;
            }
            break;
        case State::PathStart:
            if (special()) {
                state = State::Path;
                if (ch != '/' && ch != '\\') --m_p;
            } else if (ch == '?') {
                m_url.query = "";
                state = State::Query;
            } else if (ch == '#') {
                m_url.fragment = "";
                state = State::Fragment;
            } else if (!at_end()) {
                state = State::Path;
                if (ch != '/') --m_p;
            }
            break;
        case State::Path:
            if (at_end() || ch == '/' || (special() && ch == '\\') || ch == '?' || ch == '#') {
                std::string segment;
                for (char32_t b : m_buffer) percent_encode(segment, b, EncodeSet::Path);
                bool slash = ch == '/' || (special() && ch == '\\');
                if (double_dot(segment)) {
                    shorten_path(m_url);
                    // A ".." with no slash after it still names a directory, so an empty segment
                    // supplies the trailing slash: "/a/b/.." becomes "/a/". When a slash follows,
                    // the next segment fills that place.
                    if (!slash) m_url.path.emplace_back();
                } else if (single_dot(segment) && !slash) {
                    m_url.path.emplace_back();
                } else if (!single_dot(segment)) {
                    if (m_url.scheme == "file" && m_url.path.empty() && windows_drive_letter(m_buffer)) {
                        // Writes "C|" as "C:". The index is valid because neither the letter nor
                        // ':' or '|' is escaped in a path, so the segment still has two bytes.
                        segment[1] = ':';
                    }
                    m_url.path.push_back(std::move(segment));
                }
                m_buffer.clear();
                if (ch == '?') {
                    m_url.query = "";
                    state = State::Query;
                }
                if (ch == '#') {
                    m_url.fragment = "";
                    state = State::Fragment;
                }
            } else {
                m_buffer += ch;
            }
            break;
        case State::OpaquePath:
            if (ch == '?') {
                m_url.query = "";
                state = State::Query;
            } else if (ch == '#') {
                m_url.fragment = "";
                state = State::Fragment;
            } else if (ch == ' ') {
                char32_t next = remaining().empty() ? 0 : remaining()[0];
                // Only a space right before '?' or '#' is escaped; others in an opaque path are
                // kept as they are.
                if (next == '?' || next == '#') {
                    m_url.opaque += "%20";
                } else {
                    m_url.opaque += ' ';
                }
            } else if (!at_end()) {
                percent_encode(m_url.opaque, ch, EncodeSet::C0);
            }
            break;
        case State::Query:
            if (ch == '#' || at_end()) {
                auto set = special() ? EncodeSet::SpecialQuery : EncodeSet::Query;
                // The query is encoded in one go once its end is known. The dereference relies on
                // each transition into this state having set the query to "" first; the same rule
                // holds for the fragment.
                for (char32_t b : m_buffer) percent_encode(*m_url.query, b, set);
                m_buffer.clear();
                if (ch == '#') {
                    m_url.fragment = "";
                    state = State::Fragment;
                }
            } else {
                m_buffer += ch;
            }
            break;
        case State::Fragment:
            if (!at_end()) percent_encode(*m_url.fragment, ch, EncodeSet::Fragment);
            break;
        }
        // Checked after the state has run, so a state that stepped back at the end gives its
        // successor a turn there too. The size is cast to a signed type because -1 compared as
        // unsigned would end the loop at once.
        if (m_p >= static_cast<std::ptrdiff_t>(m_input.size())) break;
        ++m_p;
    }
    return m_url;
}

}  // namespace

// Decodes in one pass, so "%2541" gives "%41" and not "A". A '%' without two hex digits after it
// is copied as it is. The result is raw bytes and need not be valid UTF-8.
std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && is_ascii_hex(text[i + 1]) && is_ascii_hex(text[i + 2])) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Empty for schemes without a default, "file" among them; comparing that with a parsed port is
// false, so such a port is kept.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

bool Url::special() const { return is_special_scheme(scheme); }

// An opaque path is returned as stored; otherwise each segment gets a slash in front, so the list
// {"a", ""} gives "/a/".
std::string Url::pathname() const {
    if (opaque_path) return opaque;
    std::string out;
    for (const auto& segment : path) out += "/" + segment;
    return out;
}

// A query that is present but empty gives "" here, while href() still writes its "?". The same
// goes for hash().
std::string Url::search() const { return query && !query->empty() ? "?" + *query : ""; }
std::string Url::hash() const { return fragment && !fragment->empty() ? "#" + *fragment : ""; }

std::string Url::host_and_port() const {
    if (!host) return "";
    return port ? *host + ":" + std::to_string(*port) : *host;
}

// Fills in the default that the parser left out, so same_origin compares real port numbers.
std::optional<std::uint16_t> Url::effective_port() const { return port ? port : default_port(scheme); }

bool Url::same_origin(const Url& other) const {
    return scheme == other.scheme && host == other.host && effective_port() == other.effective_port();
}

std::string Url::href() const {
    std::string out = scheme + ":";
    if (host) {
        out += "//";
        // The "@" is written when either part is present, so a password without a username gives
        // ":p@".
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty()) out += ":" + password;
            out += "@";
        }
        out += host_and_port();
    } else if (!opaque_path && path.size() > 1 && path[0].empty()) {
        // Without a host, a path whose first segment is empty would begin with "//" and be read
        // back as an authority. The "/." prevents that and disappears when the result is parsed
        // again.
        out += "/.";
    }
    out += pathname();
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

// The parser lives only for this call and copies what it takes from the base, so the result does
// not depend on the base afterwards.
Result<Url> parse_url(std::string_view input, const Url* base) { return Parser(input, base).run(); }

}  // namespace vl::http
