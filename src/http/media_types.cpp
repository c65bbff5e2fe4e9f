/*
 * Maps file names to media types by a fixed table and checks media type texts with a small
 * hand-written parser. The two are independent: a guess is a plain lookup that falls back to the
 * default, while the check walks the text once from left to right and accepts it only when all of
 * it fits the grammar.
 */
#include "http/media_types.h"

#include <algorithm>
#include <array>
#include <utility>

#include "http/request_headers.h"

namespace vl::http {
namespace {

// Keys must be in lower case, as the lookup lowers the extension first. The size must equal the
// number of entries: spare ones would be empty pairs, and a name that ends in a dot, with its
// empty extension, would match them and get an empty type.
constexpr std::array<std::pair<std::string_view, std::string_view>, 58> TABLE = {{
    {"7z", "application/x-7z-compressed"}, {"aac", "audio/aac"}, {"avif", "image/avif"}, {"avi", "video/x-msvideo"},
    {"bin", "application/octet-stream"}, {"bmp", "image/bmp"}, {"bz2", "application/x-bzip2"}, {"css", "text/css"},
    {"csv", "text/csv"}, {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"eot", "application/vnd.ms-fontobject"}, {"epub", "application/epub+zip"}, {"flac", "audio/flac"},
    {"gif", "image/gif"}, {"gz", "application/gzip"}, {"htm", "text/html"}, {"html", "text/html"},
    {"ico", "image/x-icon"}, {"ics", "text/calendar"}, {"jar", "application/java-archive"}, {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"}, {"js", "text/javascript"}, {"json", "application/json"}, {"jsonld", "application/ld+json"},
    {"md", "text/markdown"}, {"mjs", "text/javascript"}, {"mp3", "audio/mpeg"}, {"mp4", "video/mp4"},
    {"mpeg", "video/mpeg"}, {"oga", "audio/ogg"}, {"ogg", "audio/ogg"}, {"ogv", "video/ogg"}, {"otf", "font/otf"},
    {"pdf", "application/pdf"}, {"png", "image/png"}, {"ppt", "application/vnd.ms-powerpoint"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"rar", "application/vnd.rar"}, {"rtf", "application/rtf"}, {"sh", "application/x-sh"},
    {"svg", "image/svg+xml"}, {"tar", "application/x-tar"}, {"tif", "image/tiff"}, {"tiff", "image/tiff"},
    {"ttf", "font/ttf"}, {"txt", "text/plain"}, {"wasm", "application/wasm"}, {"wav", "audio/wav"},
    {"webm", "video/webm"}, {"webp", "image/webp"}, {"woff", "font/woff"}, {"woff2", "font/woff2"},
    {"xls", "application/vnd.ms-excel"}, {"xml", "application/xml"}, {"yaml", "application/yaml"},
    {"zip", "application/zip"},
}};

}  // namespace

std::string guess_media_type(std::string_view file_name) {
    auto slash = file_name.find_last_of('/');
    auto last = slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
    auto dot = last.rfind('.');
    // A leading dot marks a hidden name, not an extension: "dir/.png" gets the default, while
    // "a.tar.gz" is looked up as "gz".
    if (dot == std::string_view::npos || dot == 0 || last == "..") return std::string(DEFAULT_MEDIA_TYPE);
    std::string extension(last.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The table holds only the "yaml" spelling.
    if (extension == "yml") extension = "yaml";
    for (const auto& [ext, type] : TABLE) {
        if (ext == extension) return std::string(type);
    }
    return std::string(DEFAULT_MEDIA_TYPE);
}

// All the steps share `pos`, which only moves forward. For `text/plain; charset="a"` it passes the
// type, the slash and the subtype, then takes one parameter for each turn of the loop.
bool is_valid_media_type(std::string_view text) {
    std::size_t pos = 0;
    // Moves over a run of token characters and answers false when there is none, so an empty type,
    // subtype, parameter name or unquoted value is refused.
    auto token = [&] {
        std::size_t start = pos;
        while (pos < text.size() && is_token_char(text[pos])) ++pos;
        return pos > start;
    };
    auto skip_blanks = [&] {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    };
    if (!token() || pos >= text.size() || text[pos++] != '/' || !token()) return false;
    for (;;) {
        skip_blanks();
        // The one way to succeed: the text ends after the subtype or after a whole parameter. A
        // closing ";" with nothing behind it fails at the next token.
        if (pos == text.size()) return true;
        if (text[pos++] != ';') return false;
        skip_blanks();
        if (!token() || pos >= text.size() || text[pos++] != '=') return false;
        if (pos < text.size() && text[pos] == '"') {
            ++pos;
            for (;;) {
                if (pos >= text.size()) return false;
                char c = text[pos++];
                if (c == '"') break;
                // Steps over the escaped character too, so that \" doesn't end the quoted value; a
                // backslash as the last character is refused.
                if (c == '\\' && pos++ >= text.size()) return false;
                // The cast lets bytes from 0x80 up pass, which would be below 0x20 where char is
                // signed.
                if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) return false;
            }
        } else if (!token()) {
            return false;
        }
    }
}

}  // namespace vl::http
