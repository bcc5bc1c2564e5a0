#include "Services/ChatListPaneServices.h"

#include "ChatList/ChatListStore.h"
#include "ChatListActions/ChatListActions.h"
#include "ChatListActions/ChatListStoreActions084.h"
#include "ChatListActions/ChatsAPIListActions084.h"
#include "ChatListPane/MacChatFilterPanel.h"
#include "ChatListPane/ChatListPane.h"
#include "ChatListSync/ChatsErrorText.h"
#include "Contacts/MacContacts.h"
#include "MainState/MainState.h"
#include "MainView/MainView.h"
#include "SafetyStores/BlockListStore.h"
#include "SafetyStores/SafetyTexts.h"
#include "Support/Error.h"

#include <QtCore/QPointer>

namespace qelt {

StoreListSource::StoreListSource(ChatListStore& store, QObject* parent) : ChatListSource(parent), m_store(store)
{
    connect(&store, &ChatListStore::chatsChanged, this, &ChatListSource::chatsChanged);
    connect(&store, &ChatListStore::favoritesChanged, this, &ChatListSource::favoritesChanged);
    connect(&store, &ChatListStore::typingChanged, this, &ChatListSource::typingChanged);
    connect(&store, &ChatListStore::liveRowComing, this, &ChatListSource::liveRowComing);
    connect(&store, &ChatListStore::messageFrameComing, this, &ChatListSource::messageComing);
    connect(&store, &ChatListStore::chatRowChanging, this, &ChatListSource::chatChanging);
}

const std::optional<std::vector<ChatSummary>>& StoreListSource::chats() const { return m_store.chats(); }
const ChatListChange& StoreListSource::chatsChange() const { return m_store.chatsChange(); }
std::shared_ptr<const void> StoreListSource::chatsKeeper() const { return m_store.chatsKeeper(); }
const QSet<QString>& StoreListSource::favorites() const { return m_store.favorites(); }
const QHash<QString, ListTyping>& StoreListSource::typing() const { return m_store.typing(); }
std::optional<QString> StoreListSource::myId() const { return m_store.myId(); }
QCoro::Task<void> StoreListSource::refresh() { return m_store.refresh(); }

namespace {

QCoro::Task<std::optional<QString>> runAction(ChatListStore* store, ChatListActionNetwork084* network,
                                              ChatBlockList084* blocks, ListAction action)
{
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
    return [store = &store, network = &network, blocks](ListAction action) {
        return runAction(store, network, blocks, std::move(action));
    };
}

QCoro::Task<std::optional<QString>> StoreBlockList::block(BlockedUser user, APIRequestSession session)
{
    return change(true, std::move(user), std::move(session));
}

QCoro::Task<std::optional<QString>> StoreBlockList::unblock(QString userId, APIRequestSession session)
{
    return change(false, BlockedUser{std::move(userId), QString(), std::nullopt}, std::move(session));
}

QCoro::Task<std::optional<QString>> StoreBlockList::change(bool block, BlockedUser user, APIRequestSession session)
{
    QPointer<BlockListStore> blocks(m_blocks());
    if (!blocks)
        co_return SafetyTexts::networkError;
    auto changing = block ? blocks->block(std::move(user), session) : blocks->unblock(user.id, session);
    co_return co_await std::move(changing);
}

bool StoreBlockList::isBlocked(const QString& userId) const
{
    BlockListStore* blocks = m_blocks();
    return blocks && blocks->isBlocked(userId);
}

ChatListPaneServices::ChatListPaneServices(ChatListStore& store, ChatsAPI& chatsAPI,
                                           std::function<BlockListStore*()> blocks, MainState& state, QObject* parent,
                                           std::unique_ptr<ChatListChannels> channels)
    : QObject(parent), m_source(std::make_unique<StoreListSource>(store)),
      m_channels(channels ? std::move(channels) : std::make_unique<NoChatListChannels>()),
      m_network(std::make_unique<ChatsAPIListActions084>(chatsAPI)), m_blocks(std::make_unique<StoreBlockList>(std::move(blocks))),
      m_paneState(new ChatListPaneState(state, this))
{
    m_context.list = m_source.get();
    m_context.state = &state;
    m_context.channels = m_channels.get();
    m_context.run = chatListActionRunner(store, *m_network, m_blocks.get());
    // A direct chat is titled as the phone book names its person.
    m_context.contactName = [](const QString& userId) -> std::optional<QString> {
        const QString known = MacContacts::shared().name(userId, QString());
        return known.isEmpty() ? std::nullopt : std::optional<QString>(known);
    };
}

ChatListPaneServices::~ChatListPaneServices() = default;

void ChatListPaneServices::install(MainView& view)
{
    view.setChatListPane([this] { return new ChatListPane(m_context, *m_paneState); });
    view.setChatFilterPanel([this] { return new MacChatFilterPanel(m_context); });
}

} // namespace qelt
