/*
 * Passes each call of the port straight on to the socket service or the router, keeping no state
 * beyond its references to them.
 */
#include "SocketRouting/RouterCallPort.h"

#include "Realtime/SocketService.h"
#include "SocketRouting/SocketEventRouter.h"

namespace qelt {

bool RouterCallPort::isConnected() const
{
    return m_service.isConnected();
}

void RouterCallPort::subscribeCallEvents(QObject* context, Handler handler)
{
    // The router skips a subscriber whose context is null, so a handler given without one is never
    // called.
    m_router.subscribeCallSignalling(context, std::move(handler));
}

void RouterCallPort::send(const QString& name, const JSONValue& data)
{
    m_service.emitEvent(name, data);
}

void RouterCallPort::dropBuffered(const QString& name)
{
    m_service.dropBuffered(name);
}

void RouterCallPort::dropBuffered(const QString& name, const QString& room)
{
    m_service.dropBuffered(name, room);
}

} // namespace qelt
