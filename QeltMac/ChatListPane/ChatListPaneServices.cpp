/*
 * Builds what the chat list panes work with and gives the main view the factories that make them.
 * The constructor puts the list source, the state, the channels and the action runner into one
 * context, which both panes get. Blocking goes through StoreBlockList, which asks for the current
 * block list store at each call.
 */
#include "ChatListPane/ChatListPaneServices.h"

#include "ChatListActions/ChatsAPIListActions084.h"
#include "ChatListPane/ChatFilterPanel.h"
#include "ChatListPane/ChatListPane.h"
#include "ChatListSync/ChatsErrorText.h"
#include "MainState/MainState.h"
#include "MainView/MainView.h"
#include "SafetyStores/BlockListStore.h"
#include "SafetyStores/SafetyTexts.h"
#include "Support/Error.h"

#include <QtCore/QPointer>

namespace qelt {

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
    // Without a store the caller gets the network error text; isBlocked answers no in that case.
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
                                           std::function<BlockListStore*()> blocks, MainState& state, QObject* parent)
    : QObject(parent), m_source(std::make_unique<StoreListSource>(store)),
      m_channels(std::make_unique<NoChatListChannels>()),
      m_network(std::make_unique<ChatsAPIListActions084>(chatsAPI)), m_blocks(std::make_unique<StoreBlockList>(std::move(blocks))),
      m_paneState(new ChatListPaneState(state, this))
{
    // The list and channels pointers are bare and point at objects owned here, so the context must
    // not be used after this object is gone.
    m_context.list = m_source.get();
    m_context.state = &state;
    m_context.channels = m_channels.get();
    m_context.run = chatListActionRunner(store, *m_network, m_blocks.get());
}

ChatListPaneServices::~ChatListPaneServices() = default;

void ChatListPaneServices::install(MainView& view)
{
    // The factories capture this, so the view must not call them once this object is destroyed.
    view.setChatListPane([this] { return new ChatListPane(m_context, *m_paneState); });
    view.setChatFilterPanel([this] { return new ChatFilterPanel(m_context); });
}

} // namespace qelt
