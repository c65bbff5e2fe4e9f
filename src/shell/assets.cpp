/*
 * Looks up embedded files, names their content types and decodes their Brotli data. DecodedAssets
 * keeps one slot per table entry: the first thread to ask for a body fills the slot under its once
 * flag, and the others wait and share the result. The background thread uses the same path, so a
 * request either finds its work done or waits for it.
 */
#include "shell/assets.h"

#include <system_error>
#include <thread>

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
    // Brotli also reports success for data that decodes to fewer bytes than the buffer holds, so
    // the length is compared as well.
    if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry.served_size) {
        return fail("asset " + std::string(entry.path) + " is damaged");
    }
    return out;
}

DecodedAssets::DecodedAssets(const AssetTable& table)
    : m_table(table), m_slots(std::make_unique<Slot[]>(table.entries.size())) {}

Result<std::shared_ptr<const std::string>> DecodedAssets::body(const AssetEntry& entry) {
    // The copied table still spans the same array, so an entry's address gives its slot number; a
    // copy of an entry would yield a meaningless index.
    Slot& slot = m_slots[static_cast<std::size_t>(&entry - m_table.entries.data())];
    // A failed decoding uses up the flag too: its message is kept and returned to later callers
    // without another try.
    std::call_once(slot.once, [&] {
        auto decoded = decompress(entry);
        if (decoded) slot.body = std::make_shared<const std::string>(std::move(*decoded));
        else slot.error = decoded.message();
    });
    if (!slot.body) return fail(slot.error);
    return slot.body;
}

void DecodedAssets::decode_page_in_background(std::shared_ptr<DecodedAssets> self) {
    try {
        std::thread([self = std::move(self)] {
            const AssetEntry* index = self->m_table.find("/index.html");
            if (!index) return;
            auto page = self->body(*index);
            if (!page) return;
            for (const auto& entry : self->m_table.entries) {
                // The page's text is searched for each entry's full path; results and errors stay
                // in the slots for the requests to come.
                if ((*page)->find(entry.path) != std::string::npos) (void)self->body(entry);
            }
        }).detach();
    } catch (const std::system_error&) {
        // Without the thread each body is decoded at its first request.
    }
}

}  // namespace vl::shell
