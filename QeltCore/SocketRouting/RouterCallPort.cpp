#include "SocketRouting/RouterCallPort.h"

#include "Realtime/SocketService.h"
#include "SocketRouting/SocketEventRouter.h"

namespace qelt {

bool RouterCallPort::isConnected() const
{
    return m_service.isConnected();
}

QMetaObject::Connection RouterCallPort::subscribeCallEvents(QObject* context, Handler handler)
{
    // The router's call stream ends with the context; it has no connection to hand out.
    m_router.subscribeCallSignalling(context, std::move(handler));
    return {};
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
