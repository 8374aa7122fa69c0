#pragma once

#include <optional>
#include <QString>
#include <utility>
#include <variant>

namespace trellowind {

// What kind of failure an error is, for callers that act on it rather than only show it.
enum class ErrorKind
{
    Failed,    // anything not named below
    Refused,   // a check said no before anything was changed
    Declined,  // the person (the CLI: the command line) said no
    DiskFull,  // no space or quota left
    Cancelled, // the person stopped it while it ran
    NotFound   // the file or member asked for is not there
};

// Why a write was declined, where the front ends word it differently.
enum class DeclineReason
{
    None,
    ChangedOnDisk, // another program changed the hosts file; keep their version
    LosingText     // the loaded file holds text the table cannot keep
};

// An error travels as a value through the core; the front ends decide how to show it.
struct Error
{
    QString message;
    ErrorKind kind = ErrorKind::Failed;
    DeclineReason declined = DeclineReason::None;
    // The person was already shown the message in a box; a window need not show it again.
    bool shown = false;
};

template <typename T> class [[nodiscard]] Result
{
public:
    Result(T value) : m_data(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : m_data(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_data.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(m_data); }
    const T& value() const& { return std::get<0>(m_data); }
    T&& value() && { return std::get<0>(std::move(m_data)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const { return std::get<1>(m_data); }

private:
    std::variant<T, Error> m_data;
};

class [[nodiscard]] Status
{
public:
    Status() = default;
    Status(Error error) : m_error(std::move(error)) {}

    static Status success() { return {}; }

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return *m_error; }

private:
    std::optional<Error> m_error;
};

inline Error makeError(QString message, ErrorKind kind = ErrorKind::Failed)
{
    return Error{std::move(message), kind};
}

} // namespace trellowind

// Leaves the calling function with the error of a failed Status or Result.
#define TW_TRY(expr)                                                                               \
    do {                                                                                           \
        if (auto tw_status_ = (expr); !tw_status_.ok())                                            \
            return tw_status_.error();                                                             \
    } while (false)
