/*
 * Overwrites a string's bytes before they are given up, on destruction as well as on a move.
 */
#pragma once
// A secret held in memory: its bytes are overwritten when it goes away.

#include <string>
#include <string_view>
#include <utility>

#include <string.h>

namespace vl::secure_store {

inline void wipe(std::string& text) {
    // Capacity rather than size, as a longer earlier text may have left bytes past the current
    // end.
    explicit_bzero(text.data(), text.capacity());
    text.clear();
}

class SecretText {
public:
    explicit SecretText(std::string text) : m_text(std::move(text)) {}
    // A short string sits inside the object and is copied by a move, so the source is wiped too.
    SecretText(SecretText&& other) noexcept : m_text(std::move(other.m_text)) { wipe(other.m_text); }
    SecretText& operator=(SecretText&& other) noexcept {
        if (this != &other) {
            wipe(m_text);
            m_text = std::move(other.m_text);
            wipe(other.m_text);
        }
        return *this;
    }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    ~SecretText() { wipe(m_text); }

    std::string_view view() const { return m_text; }

private:
    std::string m_text;
};

}  // namespace vl::secure_store
