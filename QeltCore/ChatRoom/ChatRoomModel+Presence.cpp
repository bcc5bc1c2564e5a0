// Who is typing in the open chat and where its peer stands: the lines the header
// and the feed show, and the peer's presence fetched as a header task.

#include "ChatRoom/ChatRoomModel.h"

#include "ChatCompanions/ChatPresenceRules.h"
#include "ChatCompanions/ChatTexts.h"
#include "ChatCompanions/PeerPresenceStore.h"
#include "Chats/SystemAccount066.h"
#include "ChatsApi/ChatsAPI.h"

#include <QtCore/QTimer>

namespace qelt {

std::optional<QString> ChatRoomModel::typingText() const
{
    if (SystemAccount066::isSystemPeer(m_config.peerId))
        return std::nullopt;
    return ChatTexts::typing(m_config.peerId.has_value(), m_typers);
}

std::optional<QString> ChatRoomModel::typingAvatar(const ChatTyper& typer) const
{
    if (typer.userId.isEmpty())
        return std::nullopt;
    for (auto it = m_messages.rbegin(); it != m_messages.rend(); ++it) {
        if (it->senderId == typer.userId)
            return it->senderAvatar;
    }
    return std::nullopt;
}

std::optional<QString> ChatRoomModel::presenceText() const
{
    if (!m_config.peerId)
        return std::nullopt;
    if (SystemAccount066::isSystemPeer(m_config.peerId))
        return SystemAccount066::subtitle;
    return ChatPresenceRules::label(m_peerPresence, m_deps.now(), m_deps.timeZone);
}

void ChatRoomModel::setPeerPresence(std::optional<PeerPresence> presence)
{
    if (presence == m_peerPresence)
        return;
    m_peerPresence = std::move(presence);
    Q_EMIT peerPresenceChanged();
}

QCoro::Task<void> ChatRoomModel::refreshPeerPresence()
{
    if (!m_config.peerId || m_config.peerId->isEmpty() || SystemAccount066::isSystemPeer(m_config.peerId))
        co_return;
    auto running = runHeaderTask([this](HeaderAdmission121 admission, CancelToken cancel) {
        return fetchPeerPresenceUnder(std::move(admission), std::move(cancel));
    });
    co_await std::move(running);
}

QCoro::Task<void> ChatRoomModel::fetchPeerPresenceUnder(HeaderAdmission121 admission, CancelToken cancel)
{
    QPointer<ChatRoomModel> self(this);
    // A hung request would hold its header task until the header hides; it is given
    // up after the presence store's time-out instead.
    const CancelToken fetch;
    CancelToken::Registration forwarding = cancel.onCancel([fetch] { fetch.cancel(); });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &limit, [fetch] { fetch.cancel(); });
    limit.start(m_presenceTimeout);
    std::optional<PeerPresence> answer;
    try {
        auto asking = m_deps.api->presence.presence(*m_config.peerId, TaskContext(admission.session, fetch));
        answer = co_await std::move(asking);
    } catch (const std::exception&) {
        co_return; // the line keeps what it showed
    }
    if (!self || !answer || !isAdmissionCurrent(admission))
        co_return;
    setPeerPresence(answer);
    if (answer->blockedByMe && onPeerBlocked)
        onPeerBlocked(*answer->blockedByMe);
}

void ChatRoomModel::startPeerPresenceRefresh()
{
    if (!m_config.peerId || m_config.peerId->isEmpty() || SystemAccount066::isSystemPeer(m_config.peerId))
        return;
    trackOwn(&ChatRoomModel::refreshPeerPresence);
}

} // namespace qelt
