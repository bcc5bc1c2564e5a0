#pragma once
// The base of every error the core throws, the one cancellation error, and the
// refusal of input that must not be sent.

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
// It is the only cancellation error: callers drop it silently.
class CancellationError final : public Error {
public:
    QString description() const override { return QStringLiteral("cancelled"); }
};

// Input refused before anything was sent (an id that cannot be a path segment and
// the like). Unlike a cancellation it is a failure the caller reports.
class ValidationError final : public Error {
public:
    static inline const QString userText = QStringLiteral("Некорректный запрос. Обновите данные и попробуйте снова.");

    explicit ValidationError(QString reason) : m_reason(std::move(reason)) {}
    QString description() const override { return QStringLiteral("invalid: ") + m_reason; }
    // The text the user sees.
    QString userMessage() const { return userText; }
    const QString& reason() const { return m_reason; }

    friend bool operator==(const ValidationError& a, const ValidationError& b) { return a.m_reason == b.m_reason; }

private:
    QString m_reason;
};

} // namespace qelt
