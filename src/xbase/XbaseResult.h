#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace xbase {

enum class XbaseErrorCode {
    None,
    NotFound,      // file, field, tag or record does not exist
    Io,            // the operating system refused a read or write
    Locked,        // another user holds the table, the record or the header
    ReadOnly,      // the table or file cannot be written
    BadFile,       // damaged or unsupported header, descriptors or index
    BadValue,      // a value that does not fit its field (too long, too large, not a number, no such date)
    DuplicateKey,  // a unique tag already holds the key
    NeedExclusive, // the operation needs the table opened exclusively
    NotOpen,
    InvalidArgument,
};

// Failure of an engine operation: a code to branch on and a readable message naming the file.
struct XbaseError
{
    XbaseErrorCode code = XbaseErrorCode::None;
    QString message;
};

inline XbaseError xbaseError(XbaseErrorCode code, QString message)
{
    return XbaseError{code, std::move(message)};
}

// Value or error. An XbaseError converts implicitly, so `return xbaseError(...)` works in any function.
template <typename T>
class XbaseResult
{
public:
    XbaseResult(T value) : m_value(std::move(value)) {}
    XbaseResult(XbaseError error) : m_error(std::move(error)) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }

    const T &value() const & { return *m_value; }
    T &value() & { return *m_value; }
    T &&value() && { return std::move(*m_value); }
    T valueOr(T fallback) const { return m_value ? *m_value : std::move(fallback); }

    const XbaseError &error() const { return m_error; }
    XbaseErrorCode code() const { return m_error.code; }
    QString errorString() const { return m_error.message; }

private:
    std::optional<T> m_value;
    XbaseError m_error;
};

template <>
class XbaseResult<void>
{
public:
    XbaseResult() = default;
    XbaseResult(XbaseError error) : m_error(std::move(error)) {}

    bool ok() const { return m_error.code == XbaseErrorCode::None; }
    explicit operator bool() const { return ok(); }

    const XbaseError &error() const { return m_error; }
    XbaseErrorCode code() const { return m_error.code; }
    QString errorString() const { return m_error.message; }

private:
    XbaseError m_error;
};

using XbaseStatus = XbaseResult<void>;

} // namespace xbase
