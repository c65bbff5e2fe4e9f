#pragma once
// Expected failures travel as values; bugs abort.

#include <string>
#include <utility>
#include <variant>

namespace vl {

struct Error {
    std::string message;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Error error) : m_value(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(m_value); }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<T>(m_value); }
    const T& value() const& { return std::get<T>(m_value); }
    T&& value() && { return std::get<T>(std::move(m_value)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const { return std::get<Error>(m_value); }
    const std::string& message() const { return error().message; }

private:
    std::variant<T, Error> m_value;
};

struct Unit {};

inline Error fail(std::string message) { return Error{std::move(message)}; }

}  // namespace vl
