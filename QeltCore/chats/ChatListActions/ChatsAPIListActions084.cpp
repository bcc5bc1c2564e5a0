/*
 * Sends each chat list action to the chats API as one request. Every call wraps the session it was
 * given in a task context by way of bound() and then awaits the API's task, so a failure thrown
 * there passes through to the caller. Nothing is kept between calls.
 */
#include "ChatListActions/ChatsAPIListActions084.h"

#include "ChatsApi/ChatsAPI.h"

namespace qelt {

namespace {
TaskContext bound(const APIRequestSession& session)
{
    // The cancel token is a new one for each call and no one else gets hold of it here, so a
    // caller can't cancel a request through this class.
    return TaskContext(session, CancelToken());
}
} // namespace

QCoro::Task<void> ChatsAPIListActions084::setPinned(QString chatId, bool pinned, APIRequestSession session)
{
    auto sending = m_api.list.setPinned(std::move(chatId), pinned, bound(session));
    co_await std::move(sending);
}

QCoro::Task<void> ChatsAPIListActions084::setMuted(QString chatId, bool muted, APIRequestSession session)
{
    auto sending = m_api.list.setMuted(std::move(chatId), muted, bound(session));
    co_await std::move(sending);
}

QCoro::Task<void> ChatsAPIListActions084::setArchived(QString chatId, bool archived, APIRequestSession session)
{
    auto sending = m_api.list.setArchived(std::move(chatId), archived, bound(session));
    co_await std::move(sending);
}

QCoro::Task<void> ChatsAPIListActions084::setMarkedUnread(QString chatId, bool unread, APIRequestSession session)
{
    auto sending = m_api.list.setMarkedUnread(std::move(chatId), unread, bound(session));
    co_await std::move(sending);
}

QCoro::Task<void> ChatsAPIListActions084::postRead(QString chatId, APIRequestSession session)
{
    // Unlike its neighbours this goes to the messages part of the API, which takes the session
    // itself besides the context made from it.
    auto sending = m_api.messages.postRead(std::move(chatId), session, bound(session));
    co_await std::move(sending);
}

QCoro::Task<std::optional<Date>> ChatsAPIListActions084::clearChat(QString chatId, APIRequestSession session)
{
    // The optional date is handed back as it comes; an empty one is not replaced here.
    auto sending = m_api.list.clearChat(std::move(chatId), bound(session));
    co_return co_await std::move(sending);
}

QCoro::Task<void> ChatsAPIListActions084::hideChat(QString chatId, APIRequestSession session)
{
    auto sending = m_api.list.hideChat(std::move(chatId), bound(session));
    co_await std::move(sending);
}

QCoro::Task<JSONValue> ChatsAPIListActions084::createSubgroup(QString familyId, QString title,
                                                              APIRequestSession session)
{
    // The answer is returned as raw JSON, so reading the new subgroup out of it is up to the
    // caller.
    auto sending = m_api.list.createSubgroup(std::move(familyId), std::move(title), bound(session));
    co_return co_await std::move(sending);
}

} // namespace qelt
