/*
 * Holds the default behaviour of a chat list source, the start of list actions and the builders of
 * their values. load() and startListAction() share one pattern: a coroutine owns everything it
 * needs, is left to run, and checks its weak pointers before calling back.
 */
#include "ChatListPane/ChatListContext.h"

#include <QtCore/QPointer>

namespace qelt {

const ChatListChange& ChatListSource::chatsChange() const
{
    // Returned by reference, so it must outlive the call; one shared value serves every source.
    static const ChatListChange everything = ChatListChange::everything();
    return everything;
}

void ChatListSource::load(QObject* context, std::function<void()> loaded)
{
    auto run = [](QPointer<ChatListSource> self, QPointer<QObject> context,
                  std::function<void()> loaded) -> QCoro::Task<void> {
        co_await self->refresh();
        // Checked after the wait, as either object may be gone by then.
        if (self && context && loaded)
            loaded();
    };
    run(QPointer<ChatListSource>(this), QPointer<QObject>(context), std::move(loaded));
}

void startListAction(ListActionRunner runner, ListAction action, QObject* context,
                     std::function<void(std::optional<QString>)> answered)
{
    // With an empty runner nothing starts and answered() is never called.
    if (!runner)
        return;
    // The runner is held by the run itself: a pane closed meanwhile takes nothing with it.
    auto run = [](ListActionRunner runner, ListAction action, QPointer<QObject> context,
                  std::function<void(std::optional<QString>)> answered) -> QCoro::Task<void> {
        const std::optional<QString> text = co_await runner(std::move(action));
        // The context guards only the answer; the action itself runs even if context is null.
        if (context && answered)
            answered(text);
    };
    run(std::move(runner), std::move(action), QPointer<QObject>(context), std::move(answered));
}

// Only the fields that belong to the kind are set: here `more` keeps its default, mute, so readers
// must look at `kind` first.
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

// Takes the whole list, and an empty one gives an action with no chats.
ListAction ListAction::ofMarkRead(std::vector<ChatSummary> chats)
{
    ListAction action;
    action.kind = Kind::markRead;
    action.chats = std::move(chats);
    return action;
}

} // namespace qelt
