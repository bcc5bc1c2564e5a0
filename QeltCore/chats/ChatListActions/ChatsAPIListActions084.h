#pragma once
// The chat list actions' REST side over the chats API: every call bound to the
// action's sign-in, so that an answer of a superseded one is dropped.

#include "ChatListActions/ChatListActionPorts084.h"

namespace qelt {

class ChatsAPI;

class ChatsAPIListActions084 final : public ChatListActionNetwork084 {
public:
    explicit ChatsAPIListActions084(ChatsAPI& api) : m_api(api) {}

    QCoro::Task<void> setPinned(QString chatId, bool pinned, APIRequestSession session) override;
    QCoro::Task<void> setMuted(QString chatId, bool muted, APIRequestSession session) override;
    QCoro::Task<void> setArchived(QString chatId, bool archived, APIRequestSession session) override;
    QCoro::Task<void> setMarkedUnread(QString chatId, bool unread, APIRequestSession session) override;
    QCoro::Task<void> postRead(QString chatId, APIRequestSession session) override;
    QCoro::Task<std::optional<Date>> clearChat(QString chatId, APIRequestSession session) override;
    QCoro::Task<void> hideChat(QString chatId, APIRequestSession session) override;
    QCoro::Task<JSONValue> createSubgroup(QString familyId, QString title, APIRequestSession session) override;

private:
    ChatsAPI& m_api;
};

} // namespace qelt
