#pragma once
// The records with which this installation registers its push provider tokens:
// the journal family's error and domain, the provider revision, the numbered
// request with its canonical body, the server's replies, the outcome of one
// transport attempt, the cleanup body, and the shared token, identifier and
// Retry-After rules. Pure values and codecs: nothing here touches disk or network.

#include "Push/InstallationPayload077.h"
#include "Push/InstallationSession077.h"
#include "Settings/MessageSoundChoice.h"
#include "Support/Error.h"
#include "Values/JSONValue.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <array>
#include <optional>
#include <variant>

namespace qelt {

class PushJournalError077 final : public Error {
public:
    enum class Case { invalid, corrupt, domainChanged, revisionConflict, storageFailure };

    explicit PushJournalError077(Case value) : m_case(value) {}
    Case value() const { return m_case; }
    QString description() const override;
    friend bool operator==(const PushJournalError077& a, const PushJournalError077& b) { return a.m_case == b.m_case; }

private:
    Case m_case;
};

// 4001-01-01T00:00:00Z: the latest time the journal family accepts.
inline constexpr double distantFutureSeconds077 = 64092211200.0;

// 1 to 512 UTF-8 bytes, each printable ASCII (a space included).
bool isValidProviderToken077(const QString& token);

// Fills the buffer from the system's secure random source; false when it fails.
bool systemRandomBytes077(unsigned char* buffer, size_t size);
// The 16 bytes as a lower-case version-4 UUID text (the version and variant bits set).
QString lowercaseUUIDText077(std::array<unsigned char, 16> bytes);
// 16 bytes of the system's secure random source as a lower-case version-4 UUID text.
// Throws PushJournalError077 storageFailure when the source fails.
QString randomLowercaseUUID077();

// The deadline (seconds since 1970) that a Retry-After header sets: 900 s without one
// or for one that is neither whole seconds nor an exact HTTP date; never before now,
// never after the distant future.
double retryAfterDeadline077(const std::optional<QString>& header, double now);

struct PushJournalDomain077 {
    QString ownerHash;   // SHA-256 of the owner id, 64 lower-case hexadecimal digits
    QString bindingHash; // the session's binding key
    QString loginEpoch;
    QString installationID;

    // Throws PushJournalError077 invalid unless the epoch and installation are v4 UUIDs.
    static PushJournalDomain077 make(const InstallationSession077& session, const QString& loginEpoch,
                                     const QString& installationID);
    // The same from a session's owner id and binding key.
    static PushJournalDomain077 make(const QString& ownerID, const QString& bindingKey, const QString& loginEpoch,
                                     const QString& installationID);

    JSONValue stored() const;
    friend bool operator==(const PushJournalDomain077&, const PushJournalDomain077&) = default;
};

struct PushGenerationProvider077 {
    quint64 revision = 0;
    InstallationSnapshot077::Platform platform = InstallationSnapshot077::Platform::ios;
    QString fcmToken;
    std::optional<QString> apnsToken;
    std::optional<QString> voipToken;
    std::optional<MessageSoundChoice> messageSound;

    // Throws PushJournalError077 invalid when a token breaks the token rule.
    static PushGenerationProvider077 make(quint64 revision, InstallationSnapshot077::Platform platform,
                                          QString fcmToken, std::optional<QString> apnsToken,
                                          std::optional<QString> voipToken,
                                          std::optional<MessageSoundChoice> messageSound);
    bool tokensValid() const;

    // The keyed form; absent optionals left out.
    JSONValue stored() const;
    friend bool operator==(const PushGenerationProvider077&, const PushGenerationProvider077&) = default;
};

struct PushGenerationRequest077 {
    static constexpr qsizetype maxBodyBytes = 8192;
    static constexpr qint64 maxSequence = 9007199254740991;

    QString installationID;
    QString registrationID;
    qint64 sequence = 0;
    PushGenerationProvider077 provider;

    // Throws PushJournalError077 invalid for a bad identifier, sequence or token.
    static PushGenerationRequest077 make(QString installationID, QString registrationID, qint64 sequence,
                                         PushGenerationProvider077 provider);
    // Compact JSON, keys ascending; throws InstallationValidation077 bodySize beyond 8 KiB.
    QByteArray encoded() const;
    // The strict reader; the revision is not in the body and is given here.
    static PushGenerationRequest077 decode(const QByteArray& body, quint64 providerRevision);

    friend bool operator==(const PushGenerationRequest077&, const PushGenerationRequest077&) = default;
};

struct PushGenerationACK077 {
    QString registrationID;
    qint64 acceptedSequence = 0;
    MessageSoundChoice messageSound = MessageSoundChoice::system;

    static PushGenerationACK077 decode(const QByteArray& reply, const PushGenerationRequest077& expected);
    // Throws PushJournalError077 invalid unless it acknowledges exactly that request.
    void checkMatches(const PushGenerationRequest077& request) const;

    JSONValue stored() const;
    friend bool operator==(const PushGenerationACK077&, const PushGenerationACK077&) = default;
};

enum class PushGenerationErrorCode077 {
    invalidRequest,
    sequenceConflict,
    identityReuse,
    inactiveBinding,
    retiredRegistration,
    historyFull,
    streamRetired,
    streamInconsistent,
};
QString rawValue(PushGenerationErrorCode077 value);

struct PushGenerationError077 {
    // None for a 409 whose code is none of the known ones.
    std::optional<PushGenerationErrorCode077> known;

    static PushGenerationError077 unknownConflict() { return {}; }
    // A 400 or 409 reply; throws for any other status or a reply that does not fit it.
    static PushGenerationError077 decode(const QByteArray& reply, int status);

    friend bool operator==(const PushGenerationError077&, const PushGenerationError077&) = default;
};

enum class PushGenerationAuthStatus077 { unauthorized = 401, forbidden = 403 };
enum class PushGenerationSuspendStatus077 { notFound = 404, methodNotAllowed = 405, unsupportedSchema = 422 };
std::optional<PushGenerationAuthStatus077> pushGenerationAuthStatus077(int status);
std::optional<PushGenerationSuspendStatus077> pushGenerationSuspendStatus077(int status);

// The outcome of one transport attempt as the journal records it.
struct PushGenerationCompletion077 {
    struct Acknowledged {
        PushGenerationACK077 ack;
        friend bool operator==(const Acknowledged&, const Acknowledged&) = default;
    };
    struct RateLimited {
        std::optional<QString> retryAfter; // the header as received
        friend bool operator==(const RateLimited&, const RateLimited&) = default;
    };
    struct AuthWait {
        PushGenerationAuthStatus077 status;
        friend bool operator==(const AuthWait&, const AuthWait&) = default;
    };
    struct Suspended {
        PushGenerationSuspendStatus077 status;
        friend bool operator==(const Suspended&, const Suspended&) = default;
    };
    struct Terminal {
        PushGenerationError077 error;
        friend bool operator==(const Terminal&, const Terminal&) = default;
    };
    enum class Failure { networkFailure, timeout, serverFailure, cancelled };

    std::variant<Acknowledged, RateLimited, AuthWait, Suspended, Terminal, Failure> value;

    // The outcome of an HTTP answer to the request.
    static PushGenerationCompletion077 fromReply(int status, const QByteArray& body,
                                                 const std::optional<QString>& retryAfter,
                                                 const PushGenerationRequest077& request);

    friend bool operator==(const PushGenerationCompletion077&, const PushGenerationCompletion077&) = default;
};

struct PushGenerationCleanupDTO077 {
    // {"registrationId":…,"schemaVersion":1}; throws PushJournalError077 invalid for a bad id.
    static QByteArray body(const QString& registrationID);
    // Throws unless the reply is exactly {"ok":true,"schemaVersion":1}.
    static void validateACK(const QByteArray& reply);
    // "ok" a boolean equal to expected and "schemaVersion" the integer 1.
    static void checkOK(const JSONObject& reply, bool expected);
};

} // namespace qelt
