#pragma once
// One credential per key: where it is kept, the limits checked before the store is touched, and
// the two kinds of store failure.

#include <string>
#include <string_view>

#include "base/result.h"

namespace vl::secure_store {

inline constexpr std::string_view SERVICE = "com.kestrune.velloran";
inline constexpr std::size_t MAX_KEY_BYTES = 513;
inline constexpr std::size_t MAX_VALUE_UTF16_UNITS = 1280;

struct SecureEntry {
    std::string service;
    std::string key;
    std::string target;  // "<key>.<service>", the entry's label
};

// Fails with the limit text when the key is too long, and with KEY_HOLDS_NUL when it holds one.
Result<SecureEntry> make_entry(std::string_view key);

// Fails with the limit text when the value takes more than 1,280 UTF-16 code units.
Result<Unit> check_value(std::string_view value);

// The store cannot be reached at all: no session bus, no keyring service, no default keyring,
// a locked keyring, or no answer in time.
Error access_failure(std::string_view detail);
// Anything else the store reports.
Error platform_failure(std::string_view detail);

inline constexpr std::string_view NOT_TEXT = "Data is not UTF-8 encoded";
inline constexpr std::string_view KEY_HOLDS_NUL = "Attribute 'user' must not contain a NUL character";

}  // namespace vl::secure_store
