#pragma once
// The account session as the installation binding sees it: the owner, a one-way
// key of the server-side sign-in session, and the two revision counters.

#include "Support/Error.h"

#include <QtCore/QString>

namespace qelt {

class InstallationValidation077 final : public Error {
public:
    enum class Case { schema, fields, value, bodySize, acknowledgment };

    explicit InstallationValidation077(Case value) : m_case(value) {}
    Case value() const { return m_case; }
    QString description() const override;
    friend bool operator==(const InstallationValidation077& a, const InstallationValidation077& b)
    {
        return a.m_case == b.m_case;
    }

private:
    Case m_case;
};

struct InstallationSession077 {
    QString ownerID;
    // 64 lower-case hexadecimal digits; the signed session identifier itself is not kept.
    QString bindingKey;
    quint64 authenticationRevision = 0;
    quint64 ownershipRevision = 0;

    // Throws InstallationValidation077 value for an empty owner or session identifier.
    static InstallationSession077 sessionKey(const QString& ownerID, const QString& signedSessionID,
                                             quint64 authenticationRevision, quint64 ownershipRevision);
    // SHA-256 of the purpose label and the two length-prefixed identifiers.
    static QString bindingKeyOf(const QString& ownerID, const QString& signedSessionID);

    friend bool operator==(const InstallationSession077&, const InstallationSession077&) = default;
};

struct PushAcknowledgedBinding077 {
    InstallationSession077 session;
    QString installationID;

    // Throws InstallationValidation077 value unless the identifier is valid.
    static PushAcknowledgedBinding077 fromSession(InstallationSession077 session, QString installationID);

    friend bool operator==(const PushAcknowledgedBinding077&, const PushAcknowledgedBinding077&) = default;
};

} // namespace qelt
