/*
 * Works out which quoted messages an open chat needs and keeps a loader fetching them. The view
 * reports its visible rows, the room stores them as demand and refreshes the loader, and the
 * loader calls back to ask for the wanted ids and to tell that sources changed. The ids are worked
 * out afresh at each question, so a row deleted or a reply cancelled since the last report drops
 * out.
 */
#include "ChatRoom/ChatRoomModel.h"

#include "ChatCompanions/ChatReplySourceLoader122.h"
#include "ChatCompanions/ChatStoreReplySources122.h"
#include "ChatsApi/ChatsAPI.h"

#include <algorithm>

namespace qelt {

void ChatRoomModel::setReplySourcePorts(ChatReplySourceNetwork122* network, ChatReplySourceStore122* store)
{
    // Kept as plain pointers, so the caller's ports must outlive their use here. They count only
    // until the loader is made, which takes them by reference.
    m_replyNetwork = network;
    m_replyStore = store;
}

void ChatRoomModel::updateReplySourceDemand(const QSet<QString>& visibleReplyIds, bool includeComposer, bool active)
{
    // The demand fetches reply sources into the message database.
    m_replyDemandActive = active && !m_isClosed && isCurrentSession();
    m_replyVisibleIds.clear();
    if (m_replyDemandActive) {
        // A QSet has no stable order, so the ids are sorted before the cut to the limit: the same
        // set of rows then keeps the same ids.
        QStringList sorted(visibleReplyIds.begin(), visibleReplyIds.end());
        std::sort(sorted.begin(), sorted.end());
        for (qsizetype i = 0; i < std::min<qsizetype>(sorted.size(), ChatReplySourceLoader122::wantedLimit); ++i)
            m_replyVisibleIds.insert(sorted[i]);
    }
    m_replyComposer = includeComposer && m_replyDemandActive;
    if (m_replyDemandActive && !m_replySourceLoader) {
        if (!m_replyNetwork) {
            m_ownReplyNetwork = std::make_unique<APIClientReplySourceNetwork122>(m_deps.api->frame.api());
            m_replyNetwork = m_ownReplyNetwork.get();
        }
        if (!m_replyStore) {
            m_ownReplyStore = std::make_unique<ChatStoreReplySources122>(*m_deps.store);
            m_replyStore = m_ownReplyStore.get();
        }
        // The callbacks hold a guarded pointer: once the model is gone, the loader gets an empty
        // set and a change is ignored.
        QPointer<ChatRoomModel> self(this);
        m_replySourceLoader = std::make_unique<ChatReplySourceLoader122>(
            *m_replyNetwork, *m_replyStore, m_requestSession, m_storeGeneration, m_config.chatId,
            m_deps.chatList ? m_deps.chatList->pushTargetReadiness076() : std::nullopt,
            [self]() { return self ? self->replySourceDemand() : QSet<QString>(); },
            [self]() {
                if (self)
                    self->replySourcesChanged();
            });
    }
    // A demand that stays off changes nothing the loader holds: it let go of all at the
    // first (a chat off screen reports every new row).
    if (m_replySourceLoader && (m_replyDemandActive || m_replySourceLoader->isActive()))
        m_replySourceLoader->refresh(m_replyDemandActive);
}

QSet<QString> ChatRoomModel::replySourceDemand() const
{
    QSet<QString> wanted;
    if (!m_replyDemandActive || m_isClosed || !isCurrentSession())
        return wanted;
    for (const QString& id : m_replyVisibleIds) {
        const auto it = std::find_if(m_messages.begin(), m_messages.end(), [&](const ChatMessage& m) {
            return m.id == id && m.chatId == m_config.chatId;
        });
        // The row must still be in the window and quote a message not known as deleted. Two rows
        // quoting one message add a single id.
        if (it != m_messages.end() && !it->replyToDeleted && it->replyToId && !m_deletedLiveIds.contains(*it->replyToId))
            wanted.insert(*it->replyToId);
    }
    // Here the message being replied to is itself the source, so its own id is wanted.
    if (m_replyComposer && m_replyTo && m_replyTo->chatId == m_config.chatId && !m_deletedLiveIds.contains(m_replyTo->id))
        wanted.insert(m_replyTo->id);
    return wanted;
}

void ChatRoomModel::replySourcesChanged()
{
    if (!m_replyDemandActive || m_isClosed)
        return;
    // The views draw the replies again with the new source data.
    ++m_revision;
    Q_EMIT revisionChanged();
}

} // namespace qelt
