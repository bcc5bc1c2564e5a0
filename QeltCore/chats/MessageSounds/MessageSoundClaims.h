#pragma once
// The message sound ledger kept in a file that every thread and process claims
// through: an exclusive lock on "<file>.lock" from before the read until after the
// atomic replace, so one ledger decides for all of them. A claim blocks on the lock
// and syncs the file, so it runs on a worker, never on the GUI thread; every failure
// answers false (the message stays silent). Beside it, the plain sound rules.

#include "MessageSounds/MessageSoundLedger.h"
#include "Settings/MessageSoundChoice.h"

#include <QCoro/QCoroTask>
#include <QtCore/QString>

#include <optional>

namespace qelt {

class SerialQueue;

class MessageSoundClaims {
public:
    explicit MessageSoundClaims(QString file) : m_file(std::move(file)) {}

    const QString& file() const { return m_file; }

    // Blocking: call it on a worker.
    bool claim(const QString& messageId, const QString& deliveryId, Date now, bool allowed) const;
    // The same claim on `worker`, awaited.
    QCoro::Task<bool> claimOn(SerialQueue& worker, QString messageId, QString deliveryId, Date now, bool allowed) const;

private:
    QString m_file;
};

struct MessageSoundRules {
    static inline const QString localKey = QStringLiteral("qelt.messageSound.local");
    static inline const QString preparedKey = QStringLiteral("qelt.messageSound.prepared");
    static inline const QString audibleKey = QStringLiteral("qelt.messageSound.audible");
    static inline const QString previewKey = QStringLiteral("qelt.messageSound.preview");

    // "MessageSounds/claims.json" in the share folder; none when there is no data folder.
    static std::optional<MessageSoundClaims> claims();
    // At most 120 s past and 60 s ahead; an absent time counts as recent.
    static bool recent(std::optional<Date> time, Date now);
    static bool allowed(MessageSoundChoice choice, bool active, bool authorized, bool soundEnabled,
                        bool messagesEnabled, bool muted, bool inCall);
};

} // namespace qelt
