/*
 * Stores each value in a map under the entry's target and hands out copies, so a secret already
 * read outlives later writes. A missing key is an empty optional on read and a success on remove.
 * There is no lock, so calls must not overlap between threads.
 */
#pragma once
// Credentials in a map, for tests: the same contract as the system's store.

#include <map>
#include <string>

#include "secure_store/backend.h"

namespace vl::secure_store {

class MemoryBackend final : public SecretBackend {
public:
    Result<std::optional<SecretText>> read(const SecureEntry& entry) override {
        ++calls;
        auto it = m_entries.find(entry.target);
        if (it == m_entries.end()) return std::optional<SecretText>();
        return std::optional<SecretText>(SecretText(it->second));
    }
    Result<Unit> write(const SecureEntry& entry, std::string_view value) override {
        ++calls;
        auto& slot = m_entries[entry.target];
        // Wiped before the assignment, which may free the old buffer when the new value is longer.
        wipe(slot);
        slot.assign(value);
        return Unit{};
    }
    Result<Unit> remove(const SecureEntry& entry) override {
        ++calls;
        if (auto it = m_entries.find(entry.target); it != m_entries.end()) {
            wipe(it->second);
            m_entries.erase(it);
        }
        return Unit{};
    }
    ~MemoryBackend() override {
        for (auto& [target, value] : m_entries) wipe(value);
    }

    std::size_t size() const { return m_entries.size(); }
    int calls = 0;

private:
    std::map<std::string, std::string> m_entries;
};

}  // namespace vl::secure_store
