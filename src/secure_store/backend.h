#pragma once
// Where credentials are kept. The commands check keys and values first and call a backend only
// with an entry and a value that are within the limits.

#include <optional>
#include <string_view>

#include "base/result.h"
#include "secure_store/entry.h"
#include "secure_store/secret_text.h"

namespace vl::secure_store {

class SecretBackend {
public:
    virtual ~SecretBackend() = default;
    // The stored value, or nothing when there is no entry. A store that cannot be read (locked,
    // unreachable) is a failure, never "no entry".
    virtual Result<std::optional<SecretText>> read(const SecureEntry& entry) = 0;
    // Creates the entry or replaces its value.
    virtual Result<Unit> write(const SecureEntry& entry, std::string_view value) = 0;
    // Removes the entry; a missing entry is success.
    virtual Result<Unit> remove(const SecureEntry& entry) = 0;
};

}  // namespace vl::secure_store
