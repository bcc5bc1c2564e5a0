#pragma once
// The chat list pane and the filter panel over the application's real stores: the
// list store, the chats REST calls and the account's block list, with no channels until the
// channel stores exist. One per main window; it installs the pane's factories. The pane
// sees the store only through its port (ChatListSource) and its action runner.

#include "ChatListActions/ChatListActionPorts084.h"
#include "ChatListPane/ChatListContext.h"

#include <QtCore/QObject>
#include <QtCore/QSet>

#include <memory>

namespace qelt {

class ChatListPaneState;
class ChatsAPI;
class ChatsAPIListActions084;
class MainState;
class MainView;

class BlockListStore;
class ChatListStore;

// Over the application's chat list store.
class StoreListSource final : public ChatListSource {
    Q_OBJECT
public:
    explicit StoreListSource(ChatListStore& store, QObject* parent = nullptr);
    const std::optional<std::vector<ChatSummary>>& chats() const override;
    const ChatListChange& chatsChange() const override;
    std::optional<quint64> chatsRevision() const override { return m_store.chatsRevision(); }
    std::shared_ptr<const void> chatsKeeper() const override;
    const QSet<QString>& favorites() const override;
    const QHash<QString, ListTyping>& typing() const override;
    std::optional<QString> myId() const override;
    QCoro::Task<void> refresh() override;

private:
    ChatListStore& m_store;
};

// The runner over the chat list actions: a new actions object for every run, made
// from the list store, the chats REST calls and the block list.
ListActionRunner chatListActionRunner(ChatListStore& store, ChatListActionNetwork084& network,
                                      ChatBlockList084* blocks);

// The signed-in account's block list, as the list's actions block and unblock through it.
class StoreBlockList final : public ChatBlockList084 {
public:
    // The account's list now; none while nobody is signed in.
    explicit StoreBlockList(std::function<BlockListStore*()> blocks) : m_blocks(std::move(blocks)) {}
    QCoro::Task<std::optional<QString>> block(BlockedUser user, APIRequestSession session) override;
    QCoro::Task<std::optional<QString>> unblock(QString userId, APIRequestSession session) override;
    bool isBlocked(const QString& userId) const override;

private:
    QCoro::Task<std::optional<QString>> change(bool block, BlockedUser user, APIRequestSession session);

    std::function<BlockListStore*()> m_blocks;
};

class ChatListPaneServices final : public QObject {
    Q_OBJECT
public:
    // Without channels the list shows none.
    ChatListPaneServices(ChatListStore& store, ChatsAPI& chatsAPI, std::function<BlockListStore*()> blocks,
                         MainState& state, QObject* parent = nullptr,
                         std::unique_ptr<ChatListChannels> channels = nullptr);
    ~ChatListPaneServices() override;

    const ChatListContext& context() const { return m_context; }
    ChatListPaneState& paneState() const { return *m_paneState; }
    // Gives the view its chat list and filter panel.
    void install(MainView& view);

private:
    std::unique_ptr<StoreListSource> m_source;
    std::unique_ptr<ChatListChannels> m_channels;
    std::unique_ptr<ChatsAPIListActions084> m_network;
    std::unique_ptr<StoreBlockList> m_blocks;
    ChatListPaneState* m_paneState = nullptr;
    ChatListContext m_context;
};

} // namespace qelt
