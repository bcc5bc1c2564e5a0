#pragma once
// The base of every error the core throws, and the cancellation error.

#include <QtCore/QString>

#include <exception>

namespace qelt {

class Error : public std::exception {
public:
    // Text for logs and test failures; never a user-facing message.
    virtual QString description() const = 0;
    const char* what() const noexcept override
    {
        m_what = description().toUtf8();
        return m_what.constData();
    }

private:
    mutable QByteArray m_what;
};

// Work whose task was cancelled, or whose sign-in has gone stale, ends with this.
class CancellationError final : public Error {
public:
    QString description() const override { return QStringLiteral("cancelled"); }
};

} // namespace qelt
