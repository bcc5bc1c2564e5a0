// The composer's side of the open chat: taking back a message that never reached the
// server.

#include "ChatRoom/ChatRoomModel.h"

#include "ChatCompanions/ChatPersistQueue.h"

#include <algorithm>

namespace qelt {

void ChatRoomModel::dropPending(const ChatMessage& message)
{
    // The drop deletes the stored row across the await below.
    if (!isCurrentSession() || m_isClosed || !message.isPending() || message.chatId != m_config.chatId || !m_ownerId
        || *m_ownerId != message.senderId)
        return;
    const bool shown = std::any_of(m_messages.begin(), m_messages.end(),
                                   [&](const ChatMessage& m) { return m.id == message.id && m.isPending(); });
    if (!shown)
        return;
    QPointer<ChatRoomModel> self(this);
    ChatStore* store = m_deps.store;
    ChatPersistQueue* queue = m_persistQueue;
    const qint64 generation = m_storeGeneration;
    const std::optional<QString> owner = m_ownerId;
    CapturedAuthCommit084 authority = authCapture();
    track([self, message, store, queue, generation, owner, authority]() -> QCoro::Task<void> {
        // Resumed after the room's earlier work: the row's delete must be this sign-in's.
        if (!self || self->m_isClosed || !self->isCurrentSession())
            co_return;
        bool dropped = false;
        std::exception_ptr failure;
        try {
            // In line after every save handed in before it.
            auto dropping = queue->dropPending084(message, *store, generation, owner, authority);
            dropped = co_await std::move(dropping);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        auto confirming = self->confirmSession();
        const bool current = co_await std::move(confirming);
        if (!self || !current || self->m_isClosed)
            co_return;
        if (failure) {
            self->reportFailure(failure);
            co_return;
        }
        if (!dropped)
            co_return;
        std::vector<ChatMessage> next;
        next.reserve(self->m_messages.size());
        for (const ChatMessage& m : self->m_messages) {
            if (m.id != message.id)
                next.push_back(m);
        }
        self->publish(next);
    });
}

} // namespace qelt
