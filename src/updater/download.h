#pragma once
// Fetching the manifest and the package. TLS is always verified (against the transport's built-in
// roots); plain http is allowed only to this machine, for development and tests.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vl::updater {

struct FetchSettings {
    std::chrono::milliseconds time_limit{std::chrono::minutes(30)};
    std::uint64_t max_bytes = 512ull * 1024 * 1024;
    // Called once the response head is in, with the body's length when it is announced.
    std::function<void(std::optional<std::uint64_t>)> on_start;
    // Each piece of the body; answering false stops the download.
    std::function<bool(std::string_view)> on_body;
};

// Null when the address may be fetched; otherwise why not.
std::optional<std::string> refused_address(std::string_view url);

// GETs `url` (following up to five redirects, each address checked again) and hands the body on.
// Fails on any status but 200, on a body shorter than announced, and on a network failure.
Result<Unit> fetch(const std::string& url, const FetchSettings& settings);

// The whole body as text, for small documents.
Result<std::string> fetch_text(const std::string& url, std::uint64_t max_bytes = 1024 * 1024);

}  // namespace vl::updater
