#include "ChatRoom/ChatRoomModel.h"
#include "ChatStore/ChatConfirmedChanges.h"

#include "ChatsApi/ChatsAPI.h"
#include "Realtime/RealtimePorts.h"

namespace qelt {

void ChatRoomModel::reportTiming(ChatStageTiming::Stage stage, double startedAt, qint64 count) const
{
    const ChatStageTiming timing{stage, (uptimeSeconds() - startedAt) * 1000.0, count};
    timing.log();
    if (m_onTiming)
        m_onTiming(timing);
}

double ChatRoomModel::uptimeSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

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
    trackOwn(&ChatRoomModel::syncFromServer, false);
    trackOwn(&ChatRoomModel::refreshPins);
    // The peer may have come or gone meanwhile.
    m_presence.startPeerPresenceRefresh();
}

} // namespace qelt
