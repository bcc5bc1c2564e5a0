#pragma once
// Reports this user's own presence over the socket when it changes: the event
// "presence:state" with {"active": bool}.

#include "Realtime/RealtimePorts.h"

namespace qelt {

class PresenceReporter {
public:
    static inline const QString stateEvent = QStringLiteral("presence:state");

    // `socket` must outlive the reporter.
    PresenceReporter(PresenceSocket* socket, bool active);

    bool isActive() const { return m_active; }
    // Does nothing when the value is unchanged; otherwise reports it (queued while offline).
    void setActive(bool active);

private:
    PresenceSocket* m_socket;
    bool m_active;
};

} // namespace qelt
