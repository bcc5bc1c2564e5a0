#pragma once
// The people invited into a running call and the lifetime of each invitation: it rings
// until its deadline, then reads as not answered until it is removed five seconds later.
// Revisions from the server keep a stale or repeated decline from ending a newer invitation.
// CallInvitePicker116 owns one and arms the timers on the call's clock.

#include "CallModel/CallServerEvent.h"
#include "CallPorts/CallClock.h"
#include "Values/Date.h"
#include "Values/JSONValue.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QUuid>

#include <memory>
#include <optional>

namespace qelt {

struct CallInvitationLifetime116 {
    QUuid token;
    Date deadline;
    Date removeAt;

    static constexpr qint64 ringMs = 45000;
    static constexpr qint64 lingerMs = 5000;

    // A new invitation: rings for the server's remaining time (within 0 to 45 s; 45 s
    // without one), then lingers 5 s.
    static CallInvitationLifetime116 start(std::optional<qint64> remainingMs, Date now);
    // A later listing can only bring the deadline and the removal forward.
    CallInvitationLifetime116 shortened(qint64 remainingMs, Date now) const;
    // A decline removes the person at most 5 s after it; the deadline stays.
    CallInvitationLifetime116 declined(Date now) const;

    friend bool operator==(const CallInvitationLifetime116&, const CallInvitationLifetime116&) = default;
};

class CallInvitations116 {
public:
    QHash<QString, InvitedPeer> invited;
    QList<QString> invitedOrder;
    QHash<QString, std::shared_ptr<CallTimer>> inviteTimers;
    QHash<QString, CallInvitationLifetime116> lifetimes;
    QSet<QString> retired;
    QHash<QString, qint64> knownRevisions;
    QSet<QString> awaitingRevision;

    // Applies every lifetime to `now`: removes those past their removal time and marks
    // those past their deadline, neither declined nor unanswered, as not answered. Gives
    // the people whose timer must be re-armed, and whether anything changed.
    struct Expiry {
        bool changed = false;
        QList<QString> rearm;
    };
    Expiry expire(Date now);

    // When the person's timer is to fire: at the removal time once declined or not
    // answered, else at the deadline; none without both a lifetime and an entry.
    std::optional<Date> timerTarget(const QString& id) const;
    // Cancels the person's previous timer and keeps the new one.
    void replaceTimer(const QString& id, std::shared_ptr<CallTimer> timer);

    // Takes the person out of every structure and retires the invitation.
    void remove(const QString& id);
    // The user invites the person (again): old state gone, a decline of the old invitation
    // ignored until the server confirms a newer revision.
    void reinvite(const QString& id);
    // Whether a decline with this "inviteRevision" member (null pointer: no member)
    // belongs to the current invitation; a fresh revision is recorded.
    bool isFresh(const QString& id, const JSONValue* revision);
    // Every timer cancelled, every structure empty.
    void clear();
};

} // namespace qelt
