/*
 * Sends the presence flag only when it differs from the stored one; construction and a null socket
 * send nothing.
 */
#include "Realtime/PresenceReporter.h"

namespace qelt {

PresenceReporter::PresenceReporter(PresenceSocket* socket, bool active) : m_socket(socket), m_active(active) {}

void PresenceReporter::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (m_socket)
        m_socket->emitEvent(stateEvent, JSONValue::object({{QStringLiteral("active"), active}}));
}

} // namespace qelt
