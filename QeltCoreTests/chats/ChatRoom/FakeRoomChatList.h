/*
 * Answers an open chat's questions about the list from plain public fields: the test sets them
 * beforehand, and afterwards reads the counter and vectors in which the calls were noted. Push
 * target answers come from a map, and setStatus is the way to change it that also tells listeners
 * through the feed. Live changes and both confirmations are passed on from a real ChatListStore
 * when ingest points to one; the pointer is not owned, so the store has to outlive its use here.
 */
#pragma once
// The chat list as an open chat sees it, set and read by the test: no chats until the
// test gives some, every read allowed and recorded.

#include "ChatCompanions/ChatRoomChatList.h"
#include "ChatList/ChatListStore.h"

#include <map>
#include <optional>
#include <vector>

namespace qelt::test {

struct FakeRoomChatList final : ChatRoomChatList {
    std::optional<std::vector<ChatSummary>> chats() const override { return list; }
    void refreshSoon() override { ++refreshes; }
    QCoro::Task<std::optional<ChatReadTail121>> makeReadTail121(QString, std::optional<ChatReadWindow121>) override
    {
        co_return std::nullopt;
    }
    qint64 readIntent(const QString&) const override { return 0; }
    std::optional<PushTargetReadiness076> pushTargetReadiness076() const override { return std::nullopt; }
    // The tail is dropped, so markedRead cannot show which one was passed. The body never
    // suspends, and the answer is true for any chat.
    QCoro::Task<bool> markLocalRead(QString chatId, ChatReadTail121 tail, APIRequestSession session,
                                    qint64 generation, std::optional<QString> owner) override
    {
        Q_UNUSED(tail);
        // Here owner is the parameter, which hides the field that myId returns; a test can
        // therefore compare the two.
        markedRead.push_back({chatId, session, generation, owner});
        co_return true;
    }
    std::optional<QString> myId() const override { return owner; }
    bool receivePushTarget076(const QString& chatId, const QString& messageId, const QString& by) override
    {
        pushTargets.push_back({chatId, messageId, by});
        return true;
    }
    std::optional<PushTargetStatus076> pushTargetStatus076(const QString& chatId) const override
    {
        const auto it = statuses.find(chatId);
        return it == statuses.end() ? std::nullopt : std::optional(it->second);
    }
    ChatRoomListFeed* roomFeed() override { return &feed; }
    QMetaObject::Connection subscribeLiveChanges(QObject* context,
                                                 std::function<void(const ChatLiveChanges&)> handler) override
    {
        // Without a store the handler is dropped and an invalid connection returned. Setting
        // ingest later does not attach it, so it has to be set before the chat subscribes.
        if (!ingest)
            return {};
        return QObject::connect(ingest, &ChatListStore::liveChangesCommitted, context, std::move(handler));
    }
    ChatPendingAPI::ConfirmSent sentConfirmation() override
    {
        return ingest ? ingest->sentConfirmation() : ChatPendingAPI::ConfirmSent();
    }
    ConfirmChange changeConfirmation() override { return ingest ? ingest->changeConfirmation() : ConfirmChange(); }
    void setStatus(const QString& chatId, std::optional<PushTargetStatus076> status)
    {
        if (status)
            statuses[chatId] = *status;
        else
            statuses.erase(chatId);
        // Sent after the map is written, so a listener that reads the status back gets the new
        // one. It goes out even when the value is the same or there was nothing to erase.
        Q_EMIT feed.pushTargetStatesChanged();
    }

    struct Marked {
        QString chatId;
        APIRequestSession session;
        qint64 generation;
        std::optional<QString> owner;
    };
    struct Target {
        QString chatId, messageId, owner;
    };
    std::optional<std::vector<ChatSummary>> list;
    int refreshes = 0;
    std::vector<Marked> markedRead;
    std::optional<QString> owner;
    std::vector<Target> pushTargets;
    std::map<QString, PushTargetStatus076> statuses;
    ChatRoomListFeed feed;
    // The writer of live events whose commits the open chat takes; none writes none.
    ChatListStore* ingest = nullptr;
};

} // namespace qelt::test
