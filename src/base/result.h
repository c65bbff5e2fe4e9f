#pragma once
// Expected failures travel as values; bugs abort.

#include <string>
#include <utility>
#include <variant>

namespace vl {

struct Error {
    std::string message;
};

// A value or the reason there is none. `E` is the failure's type: a text by default, or a
// richer value where the caller needs more than a message (the transport's error kinds).
template <class T, class E = Error>
class [[nodiscard]] Result {
public:
    using Value = T;
    using Failure = E;

    Result(T value) : m_value(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : m_value(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_value.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(m_value); }
    const T& value() const& { return std::get<0>(m_value); }
    T&& value() && { return std::get<0>(std::move(m_value)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }

    const E& error() const& { return std::get<1>(m_value); }
    E&& error() && { return std::get<1>(std::move(m_value)); }
    // For failures that carry a `message`, as Error does.
    const std::string& message() const { return error().message; }

private:
    std::variant<T, E> m_value;
};

struct Unit {};

inline Error fail(std::string message) { return Error{std::move(message)}; }

}  // namespace vl

// `VL_TRY(expr)` evaluates a Result: on failure the enclosing function returns its error (the
// function's own Result is made from it), otherwise the expression gives the value.
//     auto entry = VL_TRY(make_entry(service, account));
//     VL_TRY(check_value(value));
// One VL_TRY inside another's expression shadows its name: give the inner one a line of its own.
#define VL_TRY(expr)                                                      \
    ({                                                                    \
        auto vl_try_result = (expr);                                      \
        if (!vl_try_result.ok()) return std::move(vl_try_result).error(); \
        std::move(vl_try_result).value();                                 \
    })
