#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace pellox {

// The outcome of a platform operation that can fail: a value, or a message saying why not.
template <typename T>
class Result {
public:
    Result(T value) : m_state(std::move(value)) {}
    static Result failure(std::string message) { return Result(Error{std::move(message)}); }

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<0>(m_state); }
    T& value() & { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    const T& operator*() const& { return value(); }
    const T* operator->() const { return &value(); }

    // Empty when ok().
    const std::string& error() const {
        static const std::string none;
        return ok() ? none : std::get<1>(m_state).message;
    }

private:
    struct Error {
        std::string message;
    };
    explicit Result(Error error) : m_state(std::move(error)) {}
    std::variant<T, Error> m_state;
};

// For operations that produce nothing but can fail.
struct Done {};
using Status = Result<Done>;
inline Status success() {
    return Status(Done{});
}

}  // namespace pellox
