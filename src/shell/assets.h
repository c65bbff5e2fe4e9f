#pragma once
// The interface's files, compiled into the program as Brotli-compressed entries.

#include <cstddef>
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

}  // namespace vl::shell
