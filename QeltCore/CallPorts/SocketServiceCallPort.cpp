/*
 * Passes the call engine's socket operations straight to SocketService, keeping no state or queue
 * of its own.
 */
#include "CallPorts/CallSocketPort.h"

#include "Realtime/SocketService.h"

namespace qelt {

bool SocketServiceCallPort::isConnected() const
{
    return m_service.isConnected();
}

QMetaObject::Connection SocketServiceCallPort::subscribeCallEvents(QObject* context,
                                                                   std::function<void(const SocketEvent&)> handler)
{
    // With `context` as the receiver, Qt ends the connection when that object is destroyed, so the
    // handler may use it without disconnecting by hand.
    return QObject::connect(&m_service, &SocketService::callEvents, context, std::move(handler));
}

void SocketServiceCallPort::send(const QString& name, const JSONValue& data)
{
    m_service.emitEvent(name, data);
}

void SocketServiceCallPort::dropBuffered(const QString& name)
{
    m_service.dropBuffered(name);
}

void SocketServiceCallPort::dropBuffered(const QString& name, const QString& room)
{
    m_service.dropBuffered(name, room);
}

} // namespace qelt
