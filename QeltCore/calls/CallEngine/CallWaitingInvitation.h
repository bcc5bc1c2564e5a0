#pragma once
// A second call ringing while the user is in a call, as the coordinator keeps it, and the
// calls that ended and must not be offered again.

#include "CallModel/WaitingCall.h"
#include "Values/Date.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QUuid>

namespace qelt {

struct CallWaitingInvitation {
    // Two offers are one call exactly when their keys are equal.
    struct Key {
        QString room;
        QString callId;
        friend bool operator==(const Key&, const Key&) = default;
    };

    WaitingCall call;
    Date expiresAt;
    QUuid token;
    // The engine current when the call was offered: compared only, never followed.
    const void* engine = nullptr;

    static constexpr double ringSeconds = 45;

    static Key keyOf(const WaitingCall& call) { return Key{call.roomId, call.callId}; }
    Key key() const { return keyOf(call); }

    friend bool operator==(const CallWaitingInvitation&, const CallWaitingInvitation&) = default;
};

std::size_t qHash(const CallWaitingInvitation::Key& key, std::size_t seed = 0);

// The keys of ended waiting calls, the newest 128.
class RetiredWaitingCalls {
public:
    static constexpr qsizetype capacity = 128;

    bool contains(const CallWaitingInvitation::Key& key) const { return m_keys.contains(key); }
    void retire(const CallWaitingInvitation::Key& key);
    const QList<CallWaitingInvitation::Key>& order() const { return m_order; }

private:
    QSet<CallWaitingInvitation::Key> m_keys;
    QList<CallWaitingInvitation::Key> m_order; // oldest first
};

} // namespace qelt
