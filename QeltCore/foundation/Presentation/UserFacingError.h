/*
 * Keeps one immutable text and offers it bare for display or prefixed as a description.
 */
#pragma once
// A failure that carries only a ready-to-show Russian message.

#include "Support/Error.h"

#include <QtCore/QString>

#include <utility>

namespace qelt {

class UserFacingError final : public Error {
public:
    explicit UserFacingError(QString message) : m_message(std::move(message)) {}

    const QString& message() const { return m_message; }
    QString description() const override { return QStringLiteral("user-facing error: ") + m_message; }

    // Compares the text alone, so two errors raised in different places with the same message are
    // equal.
    friend bool operator==(const UserFacingError& a, const UserFacingError& b)
    {
        return a.m_message == b.m_message;
    }

private:
    QString m_message;
};

} // namespace qelt
