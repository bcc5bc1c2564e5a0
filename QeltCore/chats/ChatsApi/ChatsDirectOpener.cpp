#include "ChatsApi/ChatsDirectOpener.h"

#include "ChatsApi/ChatsAPI.h"

namespace qelt {

ChatsDirectOpener::ChatsDirectOpener(ChatsAPI& chats) : m_chats(chats) {}

APIClient& ChatsDirectOpener::client() const
{
    return m_chats.frame.api();
}

QCoro::Task<DirectChatTarget> ChatsDirectOpener::openDirect(QString userId, QString title, TaskContext ctx)
{
    // The chats client outlives this opener's callers' awaits; the opener may not.
    ChatsAPI& chats = m_chats;
    auto opening = chats.list.openDirect(std::move(userId), std::move(title), std::move(ctx));
    co_return co_await std::move(opening);
}

} // namespace qelt
