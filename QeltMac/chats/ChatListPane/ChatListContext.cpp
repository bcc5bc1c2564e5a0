#include "ChatListPane/ChatListContext.h"

namespace qelt {

const ChatListChange& ChatListSource::chatsChange() const
{
    static const ChatListChange everything = ChatListChange::everything();
    return everything;
}

ListAction ListAction::ofSwipe(SwipeKind kind, ChatSummary chat)
{
    ListAction action;
    action.kind = Kind::swipe;
    action.swipe = kind;
    action.chats = {std::move(chat)};
    return action;
}

ListAction ListAction::ofMore(MoreItem item, ChatSummary chat)
{
    ListAction action;
    action.kind = Kind::more;
    action.more = item;
    action.chats = {std::move(chat)};
    return action;
}

ListAction ListAction::ofMarkRead(std::vector<ChatSummary> chats)
{
    ListAction action;
    action.kind = Kind::markRead;
    action.chats = std::move(chats);
    return action;
}

} // namespace qelt
