/*
 * Turns a key into the entry a store is asked for, checks keys and values against the limits, and
 * words failures as an Error, all without touching a store itself.
 */
#include "secure_store/entry.h"

#include "base/format.h"
#include "base/unicode.h"

namespace vl::secure_store {
namespace {

Error over_limit(std::string_view attribute, std::size_t limit) {
    return fail(format("Attribute '{}' is longer than platform limit of {} chars", attribute, limit));
}

}  // namespace

Result<SecureEntry> make_entry(std::string_view key) {
    if (key.size() > MAX_KEY_BYTES) return over_limit("user", MAX_KEY_BYTES);
    // The store keeps keys as C strings: one with a NUL would name the entry of its first part.
    if (key.find('\0') != std::string_view::npos) return fail(std::string(KEY_HOLDS_NUL));
    std::string target = std::string(key) + "." + std::string(SERVICE);
    return SecureEntry{std::string(SERVICE), std::string(key), std::move(target)};
}

Result<Unit> check_value(std::string_view value) {
    // The limit counts UTF-16 units while the message gives bytes, two per unit: 1280 units are
    // reported as 2560. A character outside the basic plane takes two units, so 640 of them fill
    // the limit.
    if (utf16_length(value) > MAX_VALUE_UTF16_UNITS) return over_limit("password encoded as UTF-16", 2 * MAX_VALUE_UTF16_UNITS);
    return Unit{};
}

Error access_failure(std::string_view detail) {
    return fail(format("Couldn't access platform secure storage: {}", detail));
}

Error platform_failure(std::string_view detail) { return fail(format("Platform secure storage failure: {}", detail)); }

}  // namespace vl::secure_store
