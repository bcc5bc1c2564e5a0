// Reactions, the deletion of one message and the listened mark of a voice message.
//
// The window changes only after the server's answer. A change the server made is
// shown as done at once and written by the list's ingest, in line with the live events
// and once the window saves handed in before it have landed, so no older save can bring
// back the old reactions or the deleted message; later saves already carry the change.

#include "ChatRoom/ChatRoomModel.h"
#include "ChatStore/MessageAction084.h"

#include "Api/APIClient.h"
#include "ChatCompanions/ChatRoomChatList.h"
#include "ChatsApi/ChatsAPI.h"

#include <QtCore/QLoggingCategory>

namespace qelt {

Q_LOGGING_CATEGORY(lcRoomChanges, "ru.soluvan.qelt.chat-room-changes")

namespace {

QCoro::Task<bool> confirmOwnChange(ConfirmChange confirm, MessageAction084 action, ChatMessage message,
                                   qint64 generation, APIRequestSession session)
{
    auto confirming = confirm(std::move(action), std::move(message), generation, std::move(session));
    const bool took = co_await std::move(confirming);
    // Refused, or nothing to change (the chat cleared here, the page never stored, the
    // echo written first): the server's change stands, and a later page or live event
    // brings the row in line.
    if (!took)
        qCDebug(lcRoomChanges) << "a confirmed change was not written";
    co_return took;
}

} // namespace

QCoro::Task<void> ChatRoomModel::react(ChatMessage message, QString emoji)
{
    QPointer<ChatRoomModel> self(this);
    // The reaction is sent to the server, then written to the database.
    if (!canSendMessages() || !isCurrentSession() || m_isClosed || message.chatId != m_config.chatId
        || message.isLocal())
        co_return;
    ChatsAPI& api = *m_deps.api;
    const APIRequestSession session = m_requestSession;
    const ConfirmOwnChange confirm = changeConfirmation();
    ChatMessage::Reactions reactions;
    try {
        auto reacting = api.messages.react(m_config.chatId, message.id, emoji, TaskContext(session, CancelToken()));
        reactions = co_await std::move(reacting);
    } catch (...) {
        if (self)
            reportFailure(std::current_exception());
        co_return;
    }
    // The server's map is written to the database below, also once the chat is gone.
    if (self && !isCurrentSession())
        co_return;
    // The server's map as it comes, never merged with the old one. Marked live as a
    // reaction event would be, so a newest page fetched before it does not bring back
    // the old map.
    const QString id = message.id;
    const auto show = [this, &id, &reactions] {
        if (const auto index = m_window.indexOfMessage(id)) {
            markLive(id);
            std::vector<ChatMessage> next = m_window.shown().copy();
            next[size_t(*index)].reactions = reactions;
            publish(next);
        }
    };
    OwnChanges changes;
    changes.emplace_back(MessageAction084::reactionsChanged(reactions), std::move(message));
    auto writing = writeOwnChanges(self ? this : nullptr, confirm, std::move(changes), show);
    co_await std::move(writing);
}

QCoro::Task<void> ChatRoomModel::deleteMessage(ChatMessage message)
{
    QPointer<ChatRoomModel> self(this);
    // The delete is sent to the server, then the row deleted.
    if (!canSendMessages() || !isCurrentSession() || m_isClosed || message.chatId != m_config.chatId)
        co_return;
    ChatsAPI& api = *m_deps.api;
    const APIRequestSession session = m_requestSession;
    const ConfirmOwnChange confirm = changeConfirmation();
    try {
        auto deleting = api.messages.deleteMessage(m_config.chatId, message.id, TaskContext(session, CancelToken()));
        co_await std::move(deleting);
    } catch (...) {
        if (self)
            reportFailure(std::current_exception());
        co_return;
    }
    // The stored row is deleted below, also once the chat is gone.
    if (self) {
        if (!isCurrentSession())
            co_return;
        // A reload from the database must not show it again before the row is gone.
        m_window.markDeletedLive({message.id});
    }
    const QString id = message.id;
    const auto show = [this, &id] {
        std::vector<ChatMessage> next;
        next.reserve(m_window.shown().size());
        for (const ChatMessage& m : m_window.shown()) {
            if (m.id != id)
                next.push_back(m);
        }
        publish(next);
    };
    OwnChanges changes;
    changes.emplace_back(MessageAction084::deleted(), std::move(message));
    auto writing = writeOwnChanges(self ? this : nullptr, confirm, std::move(changes), show);
    co_await std::move(writing);
}

ChatRoomShared::ConfirmOwnChange ChatRoomModel::changeConfirmation()
{
    ConfirmChange confirm = m_deps.chatList ? m_deps.chatList->changeConfirmation() : ConfirmChange();
    if (!confirm)
        return {};
    return [confirm = std::move(confirm), generation = m_storeGeneration,
            session = m_requestSession](MessageAction084 action, ChatMessage message) {
        return confirmOwnChange(confirm, std::move(action), std::move(message), generation, session);
    };
}

void ChatRoomModel::voicePlayStarted(const ChatMessage& message)
{
    const std::optional<User> me = m_deps.me ? m_deps.me() : std::nullopt;
    if (!me)
        return;
    // The listened mark is sent to the server.
    if (!isCurrentSession() || m_isClosed || message.isLocal() || message.senderId == me->id
        || message.chatId != m_config.chatId)
        return;
    if (m_reportedListened.contains(message.id))
        return;
    m_reportedListened.insert(message.id);
    QPointer<ChatRoomModel> self(this);
    const APIRequestSession session = m_requestSession;
    const QString userId = me->id;
    track([self, message, session, userId]() -> QCoro::Task<void> {
        if (self) {
            auto reporting = self->reportListened(message, session, userId);
            co_await std::move(reporting);
        }
    });
}

QCoro::Task<void> ChatRoomModel::reportListened(ChatMessage message, APIRequestSession session, QString userId)
{
    QPointer<ChatRoomModel> self(this);
    const auto sameUser = [this, &userId] {
        const std::optional<User> me = m_deps.me ? m_deps.me() : std::nullopt;
        return me && me->id == userId;
    };
    APIClient& client = m_deps.api->frame.api();
    if (m_isClosed || !isCurrentSession() || !client.isCurrent(session) || !sameUser())
        co_return;
    try {
        auto marking = m_deps.api->messages.markListened(m_config.chatId, message.id, TaskContext(session, CancelToken()));
        co_await std::move(marking);
    } catch (...) {
        // Forgotten only while the same sign-in lasts, so that the next playback reports again.
        if (self && !m_isClosed && isCurrentSession() && client.isCurrent(session) && sameUser())
            m_reportedListened.remove(message.id);
    }
}

} // namespace qelt
