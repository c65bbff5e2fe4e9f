/*
 * Builds a form-data body as a list of segments, text in memory and files by reference, and hands
 * it out piece by piece. build_multipart writes the part headers and delimiters around the
 * contents, and BodyStream adds up the total size as segments come in, so the length is known
 * before any file content is read through it. Reading then goes through the segments once, in
 * order.
 */
#include "http/multipart.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "base/format.h"
#include "base/unicode.h"
#include "http/media_types.h"

namespace vl::http {
namespace {

// A name goes in quotes when it is printable ASCII without quote or backslash; otherwise in
// the extended form name*=utf-8''... (RFC 8187).
std::string disposition_parameter(std::string_view key, std::string_view value) {
    // An empty value counts as plain and gives name="". A name such as "é.txt" is not, and becomes
    // name*=utf-8''%C3%A9.txt.
    bool plain = std::all_of(value.begin(), value.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u < 0x7F && c != '"' && c != '\\';
    });
    if (plain) return format("; {}=\"{}\"", key, value);
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : value) {
        bool attr = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    std::strchr("!#$&+-.^_`|~", c) != nullptr;
        // strchr also finds the terminator of its list, so a zero byte would pass as allowed
        // without the second test; it is written %00.
        if (attr && c) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += HEX[c >> 4];
            encoded += HEX[c & 15];
        }
    }
    return format("; {}*=utf-8''{}", key, encoded);
}

// A type that is absent, empty or only white space comes back as nothing, so callers treat all
// three as not given.
std::optional<std::string> trimmed_type(const std::optional<std::string>& type) {
    if (!type) return std::nullopt;
    auto trimmed = trim_unicode_white_space(*type);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

HttpError invalid_part_type(std::string_view type) {
    return {HttpErrorKind::Other, format("Invalid part Content-Type: {} is not a valid media type", type)};
}

}  // namespace

std::string new_boundary() {
    // One generator for each thread, seeded once, so concurrent sends need no lock here.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 4; ++i) {
        if (i) out += '-';
        auto value = random();
        // Always sixteen digits, leading zeros included, so a boundary is 4 * 16 digits and 3
        // dashes, 67 characters, within the 70 that MIME allows.
        for (int shift = 60; shift >= 0; shift -= 4) out += HEX[(value >> shift) & 15];
    }
    return out;
}

void BodyStream::add_bytes(std::string bytes) {
    m_size += bytes.size();
    if (!m_segments.empty()) {
        // Text after text joins the last segment, so the end of one part and the head of the next
        // are read as one piece.
        if (auto* last = std::get_if<std::string>(&m_segments.back())) {
            *last += bytes;
            return;
        }
    }
    m_segments.emplace_back(std::move(bytes));
}

void BodyStream::add_file(std::shared_ptr<BodyFile> file) {
    // The size has to be taken before the pointer is moved away on the next line.
    m_size += file->size();
    m_segments.emplace_back(std::move(file));
}

// Answers bytes from one segment at a time, so a call may give fewer than `max` before the end; 0
// means that all segments are used up, -1 that a file could not be read. A `max` of 0 must not be
// passed, as it would skip text.
long BodyStream::read(char* buffer, std::size_t max) {
    while (m_segment < m_segments.size()) {
        auto& segment = m_segments[m_segment];
        if (auto* bytes = std::get_if<std::string>(&segment)) {
            auto n = std::min<std::uint64_t>(max, bytes->size() - m_offset);
            if (n > 0) {
                std::memcpy(buffer, bytes->data() + m_offset, n);
                m_offset += n;
                return static_cast<long>(n);
            }
        } else {
            const auto& file = std::get<std::shared_ptr<BodyFile>>(segment);
            // The length was announced from the metadata: send exactly that many bytes.
            auto left = file->size() - m_offset;
            if (left > 0) {
                auto got = file->read_at(m_offset, buffer, static_cast<std::size_t>(std::min<std::uint64_t>(max, left)));
                // Zero here means that the file ended before its announced size, which is a
                // failure and must not look like the end of the body.
                if (got <= 0) return -1;
                m_offset += static_cast<std::uint64_t>(got);
                return got;
            }
        }
        // Reached when a segment is used up or was empty, so an empty file is passed over without
        // a read.
        ++m_segment;
        m_offset = 0;
    }
    return 0;
}

Result<BodyStream, HttpError> build_multipart(const std::vector<MultipartPart>& parts, const std::string& boundary) {
    BodyStream stream;
    for (const auto& part : parts) {
        std::string head = "--" + boundary + "\r\nContent-Disposition: form-data";
        if (const auto* text = std::get_if<TextPart>(&part)) {
            head += disposition_parameter("name", text->name);
            if (auto type = trimmed_type(text->content_type)) {
                if (!is_valid_media_type(*type)) return invalid_part_type(*type);
                head += "\r\nContent-Type: " + *type;
            }
            // The line break after the value belongs to the delimiter that follows, not to the
            // value. Without a given type a text part has no Content-Type line.
            stream.add_bytes(head + "\r\n\r\n" + text->value + "\r\n");
            continue;
        }
        const auto& file = std::get<FilePart>(part);
        auto opened = VL_TRY(read_body_file(file.path));
        auto type = trimmed_type(file.content_type);
        // A given type wins; otherwise the guess uses the file name to be sent, or the path when
        // that name is empty.
        std::string media_type = type ? *type : guess_media_type(file.file_name.empty() ? file.path : file.file_name);
        if (!is_valid_media_type(media_type)) return invalid_part_type(media_type);
        head += disposition_parameter("name", file.name) + disposition_parameter("filename", file.file_name);
        stream.add_bytes(head + "\r\nContent-Type: " + media_type + "\r\n\r\n");
        stream.add_file(std::move(opened));
        stream.add_bytes("\r\n");
    }
    // The closing delimiter is added even for no parts, when it is the whole body.
    stream.add_bytes("--" + boundary + "--\r\n");
    return stream;
}

}  // namespace vl::http
