#pragma once
// Failures of the secure store. `locked` means the keychain cannot be used until
// the user unlocks it; callers treat it apart from every other failure.

#include "Support/Error.h"

#include <QtCore/QtGlobal>

#include <optional>
#include <variant>

namespace qelt {

class KeychainError final : public Error {
public:
    // Any keychain status other than success, "not found" and "locked".
    struct Unexpected {
        qint32 status;
        bool operator==(const Unexpected&) const = default;
    };
    struct Locked {
        bool operator==(const Locked&) const = default;
    };
    using Case = std::variant<Unexpected, Locked>;

    explicit KeychainError(Case value) : m_case(value) {}
    static KeychainError unexpected(qint32 status) { return KeychainError(Unexpected{status}); }
    static KeychainError locked() { return KeychainError(Locked{}); }

    const Case& value() const { return m_case; }
    bool isLocked() const { return std::holds_alternative<Locked>(m_case); }
    std::optional<qint32> unexpectedStatus() const
    {
        if (const auto* u = std::get_if<Unexpected>(&m_case))
            return u->status;
        return std::nullopt;
    }

    bool operator==(const KeychainError& other) const { return m_case == other.m_case; }

    QString description() const override
    {
        if (isLocked())
            return QStringLiteral("keychain locked");
        return QStringLiteral("keychain status %1").arg(*unexpectedStatus());
    }

private:
    Case m_case;
};

} // namespace qelt
