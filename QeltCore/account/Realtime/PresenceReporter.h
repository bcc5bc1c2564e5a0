#pragma once
// Reports this user's own presence over the socket: the event "presence:state"
// with {"active": bool}, when it changes and again on every (re)connection. An
// emit can be lost in a link that died unnoticed, or reach the server after later
// ones; the state sent on reconnecting is the one the server keeps.

#include "Realtime/RealtimePorts.h"

#include <QtCore/QObject>

namespace qelt {

class PresenceReporter {
public:
    static inline const QString stateEvent = QStringLiteral("presence:state");

    // `socket` must outlive the reporter; `connected` hands it each (re)connection of the
    // link (the router's connection family; none: it hears none).
    PresenceReporter(PresenceSocket* socket, bool active, RoutedEvents connected);
    ~PresenceReporter();
    PresenceReporter(const PresenceReporter&) = delete;
    PresenceReporter& operator=(const PresenceReporter&) = delete;

    bool isActive() const { return m_active; }
    // Does nothing when the value is unchanged; otherwise reports it (queued while offline).
    void setActive(bool active);

private:
    void report();

    PresenceSocket* m_socket;
    bool m_active;
    // Owns the subscription to the connections.
    QObject m_context;
};

} // namespace qelt
