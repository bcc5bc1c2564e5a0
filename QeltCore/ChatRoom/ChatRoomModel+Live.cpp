/*
 * Handles what reaches the open chat while it runs: timing reports, the return to the foreground,
 * the peer's presence and an ongoing call. catchUp() starts the message sync and the pins as
 * separate tasks and does not wait for them. Presence and call state are compared with the values
 * held, so their signals fire only on a real difference.
 */
#include "ChatRoom/ChatRoomModel.h"
#include "ChatStore/ChatConfirmedChanges.h"

#include "ChatsApi/ChatsAPI.h"
#include "Realtime/RealtimePorts.h"
#include "Values/JSONValue.h"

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
    // A steady clock does not follow changes of the system time, so the difference of two readings
    // is a true duration; one reading alone is no time of day.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void ChatRoomModel::appDidBecomeActive()
{
    // A read mark may be tried again.
    m_readAttempt.reset();
    if (m_deps.socket)
        m_deps.socket->ensureConnected();
    catchUp();
}

void ChatRoomModel::catchUp()
{
    // Not forced, so syncFromServer() skips the run when the last one began less than
    // timing.syncWindow seconds ago, or while another is under way.
    trackOwn(&ChatRoomModel::syncFromServer, false);
    trackOwn(&ChatRoomModel::refreshPins);
    // The peer may have come or gone meanwhile.
    startPeerPresenceRefresh();
}

std::optional<PeerPresence> ChatRoomModel::rememberedPeerPresence(const QString& peerId) const
{
    // With nothing remembered, or an answer that does not parse, the result is still a default
    // PeerPresence and not none.
    const std::optional<JSONValue> remembered = m_deps.api->frame.remembered(
        QStringLiteral("/users/") + peerId + QStringLiteral("/presence"), TaskContext(m_requestSession, CancelToken()));
    // Only the gender is trusted from a remembered answer; the rest comes from the event.
    PeerPresence base;
    if (const std::optional<PeerPresence> parsed = ChatPresence::parse(remembered))
        base.gender = parsed->gender;
    return base;
}

void ChatRoomModel::applyPresence(const JSONValue& data)
{
    if (!currentAdmission())
        return;
    std::optional<PeerPresence> current = m_peerPresence;
    if (!current && m_config.peerId)
        current = rememberedPeerPresence(*m_config.peerId);
    const std::optional<PeerPresence> next = ChatPresenceRules::apply(data, m_config.peerId, current);
    if (!next || !m_config.peerId)
        return;
    if (m_peerPresence != next) {
        m_peerPresence = next;
        Q_EMIT peerPresenceChanged();
    }
    m_deps.api->frame.rewriteRemembered(QStringLiteral("/users/") + *m_config.peerId + QStringLiteral("/presence"),
                                        ChatPresence::json(*next), TaskContext(m_requestSession, CancelToken()));
}

void ChatRoomModel::applyCall(const CallEvent& call)
{
    const bool ongoing = call.kind == CallEvent::Kind::ongoing;
    // A cancelled call keeps the kind of the last one.
    showCallOngoing(ongoing, ongoing ? call.video : m_callOngoingVideo);
}

void ChatRoomModel::showCallOngoing(bool ongoing, bool video)
{
    if (ongoing != m_callOngoing || video != m_callOngoingVideo) {
        m_callOngoing = ongoing;
        m_callOngoingVideo = video;
        Q_EMIT callOngoingChanged();
    }
}

} // namespace qelt
