#include "ChatListPane/ChatListPaneServices.h"

#include "ChatListActions/ChatsAPIListActions084.h"
#include "ChatListPane/ChatFilterPanel.h"
#include "ChatListPane/ChatListPane.h"
#include "ChatListSync/ChatsErrorText.h"
#include "MainState/MainState.h"
#include "MainView/MainView.h"
#include "Support/Error.h"

namespace qelt {

QCoro::Task<std::optional<QString>> RestBlockList::block(BlockedUser user, APIRequestSession session)
{
    try {
        auto request = m_profiles.block(user.id, TaskContext(session, CancelToken()));
        co_await std::move(request);
    } catch (...) {
        co_return ChatsErrorText::text(std::current_exception());
    }
    m_blocked.insert(user.id);
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> RestBlockList::unblock(QString userId, APIRequestSession session)
{
    try {
        auto request = m_profiles.unblock(userId, TaskContext(session, CancelToken()));
        co_await std::move(request);
    } catch (...) {
        co_return ChatsErrorText::text(std::current_exception());
    }
    m_blocked.remove(userId);
    co_return std::nullopt;
}

ChatListPaneServices::ChatListPaneServices(ChatListStore& store, ChatsAPI& chatsAPI, ProfileAPI profiles,
                                           MainState& state, QObject* parent)
    : QObject(parent), m_source(std::make_unique<StoreListSource>(store)),
      m_channels(std::make_unique<NoChatListChannels>()),
      m_network(std::make_unique<ChatsAPIListActions084>(chatsAPI)), m_blocks(std::make_unique<RestBlockList>(profiles)),
      m_paneState(new ChatListPaneState(state, this))
{
    m_context.list = m_source.get();
    m_context.state = &state;
    m_context.channels = m_channels.get();
    m_context.run = chatListActionRunner(store, *m_network, m_blocks.get());
}

ChatListPaneServices::~ChatListPaneServices() = default;

void ChatListPaneServices::install(MainView& view)
{
    view.setChatListPane([this] { return new ChatListPane(m_context, *m_paneState); });
    view.setChatFilterPanel([this] { return new ChatFilterPanel(m_context); });
}

} // namespace qelt
