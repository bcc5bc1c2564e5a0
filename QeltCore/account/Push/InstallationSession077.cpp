/*
 * Turns an owner identifier and a signed session identifier into the value that ties installation
 * data to one sign-in. sessionKey() refuses empty input, has bindingKeyOf() hash both identifiers,
 * and carries the two revision counters beside the digest. fromSession() then pairs such a session
 * with an installation identifier it has checked.
 */
#include "Push/InstallationSession077.h"

#include "Push/InstallationPayload077.h"

#include <QtCore/QCryptographicHash>

namespace qelt {

namespace {

// 25 characters, ending with ":"; never change it: stored report states,
// epochs and journals are keyed by what it gives.
constexpr char purposeLabel[] = "QeltInstallationSession1:";
static_assert(sizeof(purposeLabel) - 1 == 25);

} // namespace

QString InstallationValidation077::description() const
{
    switch (m_case) {
    case Case::schema: return QStringLiteral("installation schema");
    case Case::fields: return QStringLiteral("installation fields");
    case Case::value: return QStringLiteral("installation value");
    case Case::bodySize: return QStringLiteral("installation body size");
    case Case::acknowledgment: return QStringLiteral("installation acknowledgment");
    }
    return QStringLiteral("installation validation");
}

QString InstallationSession077::bindingKeyOf(const QString& ownerID, const QString& signedSessionID)
{
    const QByteArray owner = ownerID.toUtf8();
    const QByteArray session = signedSessionID.toUtf8();
    QByteArray text = purposeLabel;
    // The length before each identifier keeps different pairs from giving the same text: "ab" with
    // "c" gives "2:ab:1:c", "a" with "bc" gives "1:a:2:bc". Lengths count UTF-8 bytes, not
    // characters.
    text += QByteArray::number(owner.size()) + ':' + owner + ':' + QByteArray::number(session.size()) + ':' + session;
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

InstallationSession077 InstallationSession077::sessionKey(const QString& ownerID, const QString& signedSessionID,
                                                          quint64 authenticationRevision, quint64 ownershipRevision)
{
    // Tested before hashing, because bindingKeyOf() turns empty identifiers into a digest that
    // looks like any other.
    if (ownerID.isEmpty() || signedSessionID.isEmpty())
        throw InstallationValidation077(InstallationValidation077::Case::value);
    // The revisions stay out of the digest, so a new revision makes the sessions unequal but
    // leaves the binding key as it was.
    return {ownerID, bindingKeyOf(ownerID, signedSessionID), authenticationRevision, ownershipRevision};
}

PushAcknowledgedBinding077 PushAcknowledgedBinding077::fromSession(InstallationSession077 session,
                                                                   QString installationID)
{
    if (!InstallationPayload077::validID(installationID))
        throw InstallationValidation077(InstallationValidation077::Case::value);
    return {std::move(session), std::move(installationID)};
}

} // namespace qelt
