// The header's background work (pins, the peer's presence) runs only under an
// admission fixed at its start, and a hidden header ends it, requests included.

#include "ChatRoom/ChatRoomModel.h"
#include "ChatStore/ChatInboxWindow120.h"

namespace qelt {

std::optional<ChatRoomModel::HeaderAdmission121> ChatRoomModel::headerAdmission121() const
{
    if (m_isClosed || m_headerVisible == false)
        return std::nullopt;
    const std::optional<CachedWindow120> window = m_window.currentWindow();
    if (!window || window->hidden)
        return std::nullopt;
    return HeaderAdmission121{m_requestSession, m_headerGeneration, window->clearedAt};
}

bool ChatRoomModel::headerAdmits121(const HeaderAdmission121& admission) const
{
    const std::optional<HeaderAdmission121> now = headerAdmission121();
    return now && *now == admission;
}

void ChatRoomModel::resetHeader121()
{
    m_headerVisible = false;
    ++m_headerGeneration;
    // The generation alone would only drop late answers; cancelling ends the requests.
    const QHash<QUuid, CancelToken> running = std::exchange(m_headerTasks, {});
    for (const CancelToken& token : running)
        token.cancel();
}

QCoro::Task<void> ChatRoomModel::runHeaderTask121(HeaderOperation operation, CancelToken caller)
{
    if (caller.isCancelled())
        co_return;
    const std::optional<HeaderAdmission121> admission = headerAdmission121();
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

void ChatRoomModel::setHeaderVisible121(bool visible)
{
    if (m_isClosed)
        return;
    if (!visible) {
        resetHeader121();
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
