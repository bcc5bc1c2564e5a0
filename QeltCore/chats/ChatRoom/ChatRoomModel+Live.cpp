#include "ChatRoom/ChatRoomModel.h"

#include "Realtime/RealtimePorts.h"

namespace qelt {

void ChatRoomModel::appDidBecomeActive()
{
    // A read mark may be tried again.
    m_reading.forgetAttempt();
    if (m_deps.socket)
        m_deps.socket->ensureConnected();
    catchUp();
}

void ChatRoomModel::catchUp()
{
    m_window.trackOwn(&ChatRoomWindow::syncFromServer, false);
    // The peer may have come or gone meanwhile.
    m_presence.startPeerPresenceRefresh();
    trackOwn(&ChatRoomModel::refreshPins);
}

} // namespace qelt
