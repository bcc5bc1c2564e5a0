#pragma once
// The record of incoming calls shown through a system-call service: each shown call's
// system identifier beside the server's room and call session, the call the user
// accepted, sessions cancelled a moment ago and every system identifier reported.
// From it an adapter decides whether a report may reuse a shown call, which ringing
// calls to end, whether a system call is ours, which live system calls are phantoms
// and which answered call can be resumed. Every operation is a pure function of the
// value, its arguments and the given time. The file keeps it as "callkit_calls_v1.json".

#include "Values/Date.h"
#include "Values/JSONValue.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace qelt {

class SerialQueue;

struct CallKitLedger {
    struct Call {
        QString callKitId; // upper case when made here
        QString roomId;
        QString callId; // the call session
        QString callerName;
        std::optional<QString> callerId;
        std::optional<QString> callerAvatarUrl; // public form
        bool video = false;
        Date shownAt;
        bool answered = false;

        // Upper-cases the identifier and puts the avatar in its public form.
        static Call make(const QString& callKitId, QString roomId, QString callId, QString callerName, bool video,
                         Date shownAt, bool answered, std::optional<QString> callerId = std::nullopt,
                         const std::optional<QString>& callerAvatarUrl = std::nullopt);

        JSONValue toJSON() const;
        static Call fromJSON(const JSONValue& json); // throws DecodingError
        friend bool operator==(const Call&, const Call&) = default;
    };

    struct AcceptedCall {
        QString roomId;
        QString callerName;
        bool video = false;
        QString callKitId;
        QString callId;
        Date acceptedAt;
        std::optional<QString> callerId;
        std::optional<QString> callerAvatarUrl;

        // The same two normalisations as Call::make.
        static AcceptedCall make(QString roomId, QString callerName, bool video, const QString& callKitId,
                                 QString callId, Date acceptedAt, std::optional<QString> callerId = std::nullopt,
                                 const std::optional<QString>& callerAvatarUrl = std::nullopt);

        JSONValue toJSON() const;
        static AcceptedCall fromJSON(const JSONValue& json); // throws DecodingError
        friend bool operator==(const AcceptedCall&, const AcceptedCall&) = default;
    };

    // One of the system-call service's calls, as it reports them.
    struct SystemCall {
        QString callKitId;
        bool hasConnected = false;
        bool hasEnded = false;

        static SystemCall make(const QString& callKitId, bool hasConnected, bool hasEnded);
        friend bool operator==(const SystemCall&, const SystemCall&) = default;
    };

    struct Resume {
        QString roomId;
        QString callerName;
        bool video = false;
        QString callKitId;
        QString callId;
        std::optional<QString> callerId;
        std::optional<QString> callerAvatarUrl;
        friend bool operator==(const Resume&, const Resume&) = default;
    };

    // Seconds.
    static constexpr int cancelledWindow = 30;
    static constexpr int cancelledKeep = 60;
    static constexpr int callKeep = 300;
    static constexpr int freshWindow = 60;
    static constexpr int acceptedKeep = 1800;
    static constexpr int reportedKeep = 86400;
    // An unanswered call takes a late avatar only this long after it was shown.
    static constexpr int avatarUpdateWindow = 45;

    QList<Call> calls; // oldest first
    std::optional<AcceptedCall> acceptedCall;
    QHash<QString, Date> cancelled; // call session, as given, to when it was cancelled
    QHash<QString, Date> reported;  // system identifier to when it was shown

    void add(Call call);
    std::optional<Call> call(const QString& callKitId) const;
    std::optional<Call> callForSession(const QString& session) const;
    QList<Call> callsInRoom(const QString& room) const;
    std::optional<Call> incomingToReuse(const QString& session, bool systemHasCall, bool reportPending) const;
    bool isAnsweredSession(const QString& session) const;
    std::optional<Call> markAnswered(const QString& callKitId, Date now);
    std::optional<AcceptedCall> acceptedCallAt(Date now) const;
    void clearAcceptedCall() { acceptedCall.reset(); }
    std::optional<Call> remove(const QString& callKitId);
    void removeAllCalls() { calls.clear(); }
    void markCancelled(const QString& session, Date now);
    bool isCancelled(const QString& session, Date now) const;
    QList<Call> ringingCallsToCancel(const QString& room, const QString& session) const;
    std::optional<QString> callerAvatarURL(const QString& room, const QString& callId, Date now, double ringTimeout) const;
    bool updateCallerAvatar(const QString& room, const QString& callId, const std::optional<QString>& callerId,
                            const std::optional<QString>& url, Date now);
    bool hasFreshCall(Date now) const;
    bool isOurs(const QString& callKitId) const;
    // None while a room is active (even an empty one) or a call is fresh.
    std::optional<QStringList> phantomCalls(const std::optional<QString>& activeRoom, Date now,
                                            const QList<SystemCall>& system) const;
    std::optional<Resume> resumeCandidate(const QList<SystemCall>& system, Date now) const;
    void prune(Date now, const std::optional<QString>& activeRoom);

    // Sorted keys, timestamps as milliseconds since 1970 (a double), absent optionals left out.
    JSONValue toJSON() const;
    // Strict: a missing key or a wrong kind throws DecodingError; unknown keys are ignored.
    // The stored values are taken as they are: only the makers normalise.
    static CallKitLedger fromJSON(const JSONValue& json);

    friend bool operator==(const CallKitLedger&, const CallKitLedger&) = default;
};

struct CallKitLedgerFile {
    static inline const QString fileName = QStringLiteral("callkit_calls_v1.json");

    QString url; // the file's path

    static CallKitLedgerFile fromDirectory(const QString& directory);
    // $XDG_STATE_HOME/qelt/voip, made private (0700) when missing; none when it cannot be made.
    static std::optional<QString> defaultDirectory();

    // A missing, unreadable or undecodable file gives an empty ledger; the file stays.
    CallKitLedger load() const;
    // Atomic and private (0600); a failure leaves the old file as it was and is not reported.
    void save(const CallKitLedger& ledger) const;

    // The same two on a worker, awaited from the main thread.
    QCoro::Task<CallKitLedger> loadOn(SerialQueue& worker) const;
    QCoro::Task<> saveOn(SerialQueue& worker, CallKitLedger ledger) const;
};

} // namespace qelt
