#include "Realtime/PresenceReporter.h"

namespace qelt {

PresenceReporter::PresenceReporter(PresenceSocket* socket, bool active, RoutedEvents connected)
    : m_socket(socket), m_active(active)
{
    if (connected)
        connected(&m_context, [this](const JSONValue&) { report(); });
}

PresenceReporter::~PresenceReporter() = default;

void PresenceReporter::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    report();
}

void PresenceReporter::report()
{
    if (m_socket)
        m_socket->emitEvent(stateEvent, JSONValue::object({{QStringLiteral("active"), m_active}}));
}

} // namespace qelt
