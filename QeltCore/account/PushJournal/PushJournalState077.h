#pragma once
// What the push registration journal keeps on disk and hands to its callers: the
// persisted state with its reserved request, the statuses of journal operations,
// the proof of an accepted registration, the ticket of one admitted attempt and the
// answer whether an attempt may start; and the journal file with its checked read
// and verified writes. Callers hold the journal's lock around every file call and
// run them on a worker: they block on the disk.

#include "Push/PushGenerationRecords077.h"
#include "Values/EnumCases.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>
#include <optional>
#include <variant>

namespace qelt {

enum class PushJournalStatus077 {
    disabled,
    waitingDomain,
    noReservation,
    dueWait,
    busy,
    authWait,
    streamTerminal,
    suspended,
    operationTerminal,
    accepted,
    stale,
    reserved,
    retryWait,
    cancelled,
};
QString rawValue(PushJournalStatus077 value);
template<>
inline constexpr std::array allCases<PushJournalStatus077>{
    PushJournalStatus077::disabled,          PushJournalStatus077::waitingDomain, PushJournalStatus077::noReservation,
    PushJournalStatus077::dueWait,           PushJournalStatus077::busy,          PushJournalStatus077::authWait,
    PushJournalStatus077::streamTerminal,    PushJournalStatus077::suspended,     PushJournalStatus077::operationTerminal,
    PushJournalStatus077::accepted,          PushJournalStatus077::stale,         PushJournalStatus077::reserved,
    PushJournalStatus077::retryWait,         PushJournalStatus077::cancelled};
template<>
inline std::optional<PushJournalStatus077> fromRawValue<PushJournalStatus077>(QStringView raw)
{
    return caseWithRawValue<PushJournalStatus077>(raw);
}

struct PushGenerationProof077 {
    PushJournalDomain077 domain;
    quint64 providerRevision = 0;
    PushGenerationACK077 ack;
    friend bool operator==(const PushGenerationProof077&, const PushGenerationProof077&) = default;
};

struct PushGenerationAttempt077 {
    PushJournalDomain077 domain;
    PushAcknowledgedBinding077 binding;
    PushGenerationRequest077 request;
    QByteArray body; // exactly what the transport sends
    QString attemptID;
    int attemptNumber = 0;
    QString path; // the journal file: the key of the process-wide claims
    quint64 gateEpoch = 0;
    const void* owner = nullptr; // the admitting journal object
    double retryDelay = 0;
    double notBefore = 0;
    friend bool operator==(const PushGenerationAttempt077&, const PushGenerationAttempt077&) = default;
};

struct PushGenerationAdmission077 {
    struct Blocked {
        PushJournalStatus077 status;
        friend bool operator==(const Blocked&, const Blocked&) = default;
    };
    std::variant<Blocked, PushGenerationAttempt077> value;
    friend bool operator==(const PushGenerationAdmission077&, const PushGenerationAdmission077&) = default;
};

struct PushJournalState077 {
    static constexpr qint64 maxNextSequence = 9007199254740992;
    static constexpr double minRetryDelay = 900;
    static constexpr double maxRetryDelay = 3960;

    enum class Phase { pending, accepted, terminal, cleared };
    enum class Block { auth, terminal, suspended };

    struct Entry {
        quint64 revision = 0;
        QByteArray body; // the canonical request body, byte for byte
        Phase phase = Phase::pending;
        int attempts = 0;
        std::optional<double> windowStart;
        double dueAt = 0;
        std::optional<QString> attemptID;
        double retryDelay = minRetryDelay;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    int schemaVersion = 1;
    PushJournalDomain077 domain;
    qint64 nextSequence = 1;
    std::optional<Entry> entry;
    std::optional<PushGenerationProof077> proof;
    std::optional<Block> block;
    double suspendedUntil = 0;
    double rateNotBefore = 0;
    std::optional<QString> configurationKey;

    // Throws PushJournalError077 corrupt at the first broken invariant, or the
    // request decoder's own error for an entry body.
    void validate() const;

    // Compact JSON; the reader takes any member order and ignores unknown members,
    // and throws on a missing or mistyped member.
    QByteArray stored() const;
    static PushJournalState077 fromStored(const QByteArray& bytes);

    friend bool operator==(const PushJournalState077&, const PushJournalState077&) = default;
};

QString rawValue(PushJournalState077::Phase value);
QString rawValue(PushJournalState077::Block value);

class PushJournalDisk077 {
public:
    static constexpr qint64 maxFileBytes = 65536;
    static inline const QString fileName = QStringLiteral("provider-reservation.json");
    using Hook = std::function<void()>;

    // With a root the file lies directly in it; without, in "PushRegistration077" of
    // the application's support folder.
    explicit PushJournalDisk077(std::optional<QString> root = std::nullopt);

    QString fileURL() const;
    // None without a file; corrupt for anything that is not a valid state in a
    // regular file of at most 64 KiB.
    std::optional<PushJournalState077> read(const QString& path) const;
    // Validates first (an invalid state is never written), replaces the file
    // atomically, then reads it back; storageFailure beyond 64 KiB or for a read-back
    // that differs. The check runs before the replacement and again after it.
    void write(const PushJournalState077& state, const QString& path, const Hook& check = {}) const;

    Hook beforeWrite = [] {};
    Hook beforeRead = [] {};

private:
    std::optional<QString> m_root;
};

} // namespace qelt
