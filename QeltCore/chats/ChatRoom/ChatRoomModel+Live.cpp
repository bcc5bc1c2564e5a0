#include "ChatRoom/ChatRoomModel.h"

#include "Realtime/RealtimePorts.h"

namespace qelt {

void ChatRoomModel::appDidBecomeActive()
{
    // A read mark may be tried again.
    m_reading.forgetAttempt();
    if (m_deps.socket)
        m_deps.socket->ensureConnected();
    catchUp(CatchUpOrder::presenceFirst);
}

void ChatRoomModel::catchUp(CatchUpOrder order)
{
    m_window.trackOwn(&ChatRoomWindow::syncFromServer, false);
    // The peer may have come or gone meanwhile.
    if (order == CatchUpOrder::presenceFirst)
        m_presence.startPeerPresenceRefresh();
    trackOwn(&ChatRoomModel::refreshPins);
    if (order == CatchUpOrder::pinsFirst)
        m_presence.startPeerPresenceRefresh();
}

} // namespace qelt
