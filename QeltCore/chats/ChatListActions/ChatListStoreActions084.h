/*
 * Declares the adapter that lets the chat list actions work on a chat list store through the
 * abstract ChatListActionStore084. Reads such as chats() and favorites() answer directly, while
 * calls that may have to wait return a task. The adapter's one field is the reference to the
 * store, so adapters over the same store share its state.
 */
#pragma once
// The chat list actions' list side over the chat list store.

#include "ChatListActions/ChatListActionPorts084.h"

namespace qelt {

// A forward declaration is enough here, since this header only keeps a reference; the source file
// needs the full class.
class ChatListStore;

class ChatListStoreActions084 final : public ChatListActionStore084 {
public:
    explicit ChatListStoreActions084(ChatListStore& store) : m_store(store) {}

    QCoro::Task<ActionSource084> actionSource084() override;
    QCoro::Task<bool> isSourceCurrent084(ActionSource084 source) override;
    QCoro::Task<ActionTicket084> beginAction084(QStringList ids, ActionSource084 source) override;
    QCoro::Task<bool> isTicketCurrent084(ActionTicket084 ticket) override;
    QCoro::Task<std::vector<ChatSummary>> commitLocally084(ActionTicket084 ticket, std::optional<QStringList> ids,
                                                           std::optional<bool> favorite,
                                                           std::function<void(ChatSummary&)> change) override;
    QCoro::Task<void> clearLocally084(QString chatId, std::optional<Date> upTo, ActionSource084 source) override;
    void refreshSoon() override;
    QCoro::Task<void> reloadList(APIRequestSession session) override;
    std::vector<ChatSummary> chats() const override;
    QSet<QString> favorites() const override;
    QCoro::Task<std::optional<ChatReadTail121>> beginReadIntent121(QString chatId) override;
    QCoro::Task<bool> markLocalRead(QString chatId, std::optional<ChatReadTail121> tail,
                                    ActionSource084 source) override;
    qint64 readIntent121(const QString& chatId) const override;
    qint64 noteManualUnread122(const QString& chatId) override;
    bool isUnreadMarkCurrent122(const QString& chatId, qint64 intent) const override;
    QCoro::Task<void> settleManualUnread122(QString chatId, qint64 intent, ActionTicket084 ticket) override;

private:
    // Not owned: the store must outlive this adapter. Being a reference, it can't be pointed at
    // another store later.
    ChatListStore& m_store;
};

} // namespace qelt
