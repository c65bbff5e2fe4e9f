#pragma once
// The interface's files, compiled into the program as Brotli-compressed entries.

#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vl::shell {

struct AssetEntry {
    std::string_view path;  // "/index.html", "/assets/name-hash.ext"
    const char* data;
    std::size_t stored_size;
    std::size_t served_size;
};

struct AssetTable {
    std::span<const AssetEntry> entries;
    // "'sha256-...'" for every script asset, sorted by their text.
    std::span<const std::string_view> script_hashes;

    const AssetEntry* find(std::string_view path) const;
};

std::string_view content_type_for(std::string_view path);

Result<std::string> decompress(const AssetEntry& entry);

// The served bodies of a table, each decoded once and kept: a request waits for a decoding of its
// path already under way instead of decoding it again. Safe from any thread.
class DecodedAssets {
public:
    explicit DecodedAssets(const AssetTable& table);
    // The served body of `entry`, which must be one of the table's; an error for a damaged one.
    Result<std::shared_ptr<const std::string>> body(const AssetEntry& entry);
    // Decodes "/index.html" and what it names (its scripts, styles and preloaded faces) on a thread
    // of its own, so the page's first requests find their bodies ready; the other files are
    // decoded when first asked for, so a screen whose code is never read costs no memory. The
    // cache must outlive the thread: it holds it.
    static void decode_page_in_background(std::shared_ptr<DecodedAssets> self);

private:
    struct Slot {
        std::once_flag once;
        std::shared_ptr<const std::string> body;
        std::string error;
    };
    AssetTable m_table;
    std::unique_ptr<Slot[]> m_slots;
};

}  // namespace vl::shell
