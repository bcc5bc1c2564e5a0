/*
 * Connects the chat list to its store in two directions. For reading, a source forwards the
 * store's data and change signals; for acting, the factory functions pack a swipe, a menu choice
 * or a mark-read request into a ListAction, which the runner carries out as a coroutine. Which
 * fields of a ListAction count depends on its kind.
 */
#include "ChatListPane/ChatListContext.h"

#include "ChatList/ChatListStore.h"
#include "ChatListActions/ChatListActions.h"
#include "ChatListActions/ChatListStoreActions084.h"

namespace qelt {

// The source keeps a reference to the store and no copy of its data, so the store must outlive it.
StoreListSource::StoreListSource(ChatListStore& store, QObject* parent) : ChatListSource(parent), m_store(store)
{
    connect(&store, &ChatListStore::chatsChanged, this, &ChatListSource::chatsChanged);
    connect(&store, &ChatListStore::favoritesChanged, this, &ChatListSource::favoritesChanged);
    connect(&store, &ChatListStore::typingChanged, this, &ChatListSource::typingChanged);
}

const ChatListChange& ChatListSource::chatsChange() const
{
    // The default for a source that does not override this: report that everything changed. It is
    // static because the caller receives a reference.
    static const ChatListChange everything = ChatListChange::everything();
    return everything;
}

const std::optional<std::vector<ChatSummary>>& StoreListSource::chats() const { return m_store.chats(); }
const ChatListChange& StoreListSource::chatsChange() const { return m_store.chatsChange(); }
const QSet<QString>& StoreListSource::favorites() const { return m_store.favorites(); }
const QHash<QString, ListTyping>& StoreListSource::typing() const { return m_store.typing(); }
std::optional<QString> StoreListSource::myId() const { return m_store.myId(); }
QCoro::Task<void> StoreListSource::refresh() { return m_store.refresh(); }

ListAction ListAction::ofSwipe(SwipeKind kind, ChatSummary chat)
{
    ListAction action;
    action.kind = Kind::swipe;
    action.swipe = kind;
    // Exactly one chat, which runAction relies on when it calls front() for this kind.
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

namespace {

QCoro::Task<std::optional<QString>> runAction(ChatListStore* store, ChatListActionNetwork084* network,
                                              ChatBlockList084* blocks, ListAction action)
{
    // Both helpers live in the coroutine frame across the awaits. listSide is declared before
    // actions, so it is destroyed after the object that was made with it. The action is a by-value
    // parameter for the same reason: it has to survive suspension.
    ChatListStoreActions084 listSide(*store);
    auto made = ChatListActions::make(*network, listSide, blocks);
    std::unique_ptr<ChatListActions> actions = co_await std::move(made);
    switch (action.kind) {
    case ListAction::Kind::swipe: {
        auto task = actions->swipe(action.swipe, action.chats.front());
        co_return co_await std::move(task);
    }
    case ListAction::Kind::more: {
        auto task = actions->more(action.more, action.chats.front());
        co_return co_await std::move(task);
    }
    case ListAction::Kind::markRead: {
        // Takes the whole list, so unlike the other two kinds it does not need a first chat.
        auto task = actions->markRead(action.chats);
        co_return co_await std::move(task);
    }
    }
    co_return std::nullopt;
}

} // namespace

ListActionRunner chatListActionRunner(ChatListStore& store, ChatListActionNetwork084& network,
                                      ChatBlockList084* blocks)
{
    // The runner captures pointers, so the store, the network and a non-null block list must
    // outlive both the runner and the tasks it has started.
    return [store = &store, network = &network, blocks](ListAction action) {
        return runAction(store, network, blocks, std::move(action));
    };
}

} // namespace qelt
