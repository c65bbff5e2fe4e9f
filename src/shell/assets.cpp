#include "shell/assets.h"

#include <brotli/decode.h>

namespace vl::shell {

const AssetEntry* AssetTable::find(std::string_view path) const {
    for (const auto& entry : entries) {
        if (entry.path == path) return &entry;
    }
    return nullptr;
}

std::string_view content_type_for(std::string_view path) {
    struct Type {
        std::string_view extension;
        std::string_view mime;
    };
    static constexpr Type TYPES[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".wasm", "application/wasm"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".ttf", "font/ttf"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".ico", "image/x-icon"},
        {".txt", "text/plain; charset=utf-8"},
    };
    for (const auto& type : TYPES) {
        if (path.ends_with(type.extension)) return type.mime;
    }
    return "application/octet-stream";
}

Result<std::string> decompress(const AssetEntry& entry) {
    std::string out(entry.served_size, '\0');
    std::size_t decoded = out.size();
    auto status = BrotliDecoderDecompress(entry.stored_size, reinterpret_cast<const uint8_t*>(entry.data), &decoded,
                                          reinterpret_cast<uint8_t*>(out.data()));
    if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry.served_size) {
        return fail("asset " + std::string(entry.path) + " is damaged");
    }
    return out;
}

}  // namespace vl::shell
