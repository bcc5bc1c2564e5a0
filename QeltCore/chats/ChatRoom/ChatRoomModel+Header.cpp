// The header's background work (pins, the peer's presence) runs only under an
// admission fixed at its start, and a hidden header ends it, requests included.

#include "ChatRoom/ChatRoomModel.h"
#include "ChatStore/ChatInboxWindow120.h"

namespace qelt {

std::optional<ChatRoomModel::HeaderAdmission121> ChatRoomModel::currentAdmission() const
{
    if (m_isClosed || m_headerVisible == false)
        return std::nullopt;
    const std::optional<CachedWindow120> window = m_window.currentWindow();
    if (!window || window->hidden)
        return std::nullopt;
    return HeaderAdmission121{m_requestSession, m_headerGeneration, window->clearedAt};
}

bool ChatRoomModel::isAdmissionCurrent(const HeaderAdmission121& admission) const
{
    const std::optional<HeaderAdmission121> now = currentAdmission();
    return now && *now == admission;
}

void ChatRoomModel::stopHeaderTasks()
{
    m_headerVisible = false;
    ++m_headerGeneration;
    // The generation alone would only drop late answers; cancelling ends the requests.
    const QHash<QUuid, CancelToken> running = std::exchange(m_headerTasks, {});
    for (const CancelToken& token : running)
        token.cancel();
}

QCoro::Task<void> ChatRoomModel::runHeaderTask(HeaderOperation operation, CancelToken caller)
{
    if (caller.isCancelled())
        co_return;
    const std::optional<HeaderAdmission121> admission = currentAdmission();
    if (!admission)
        co_return;
    QPointer<ChatRoomModel> self(this);
    const QUuid id = QUuid::createUuid();
    const CancelToken token;
    m_headerTasks.insert(id, token);
    CancelToken::Registration forwarding = caller.onCancel([token] { token.cancel(); });
    try {
        auto running = operation(*admission, token);
        co_await std::move(running);
    } catch (const std::exception&) {
    }
    forwarding.reset();
    if (self)
        m_headerTasks.remove(id);
}

void ChatRoomModel::setHeaderVisible(bool visible)
{
    if (m_isClosed)
        return;
    if (!visible) {
        stopHeaderTasks();
        return;
    }
    const bool wasHidden = m_headerVisible == false;
    m_headerVisible = true;
    if (!wasHidden)
        return;
    trackOwn(&ChatRoomModel::refreshPins);
    m_presence.startPeerPresenceRefresh();
}

} // namespace qelt
