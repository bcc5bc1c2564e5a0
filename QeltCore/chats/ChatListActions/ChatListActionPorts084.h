#pragma once
// What the chat list actions need of the chat list store, the chats REST API and the
// block list, as ports: the application adapts the real ones, tests give fakes. The
// store's side is its optimistic-action bookkeeping: the source an action begins
// from, the tickets that make the newest action on a chat the only one allowed to
// write it, and the guarded local changes.

#include "Account/BlockedUser.h"
#include "Api/APIRequestSession.h"
#include "ChatList/ChatListStore.h"
#include "Chats/ChatSummary.h"
#include "ChatStore/ChatReadTail121.h"
#include "Values/Date.h"
#include "Values/JSONValue.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUuid>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace qelt {

// Where an optimistic action began, and one action's claim on its chats.
using ActionSource084 = ChatListStore::ActionSource084;
using ActionTicket084 = ChatListStore::ActionTicket084;

class ChatListActionStore084 {
public:
    virtual ~ChatListActionStore084() = default;

    virtual QCoro::Task<ActionSource084> actionSource084() = 0;
    // False once the user signed out or in as someone else, the session was renewed or
    // the account's database generation changed.
    virtual QCoro::Task<bool> isSourceCurrent084(ActionSource084 source) = 0;
    // Makes the ticket the newest action of every one of the chats.
    virtual QCoro::Task<ActionTicket084> beginAction084(QStringList ids, ActionSource084 source) = 0;
    // As the source check, and false once a later ticket was opened for any of its chats.
    virtual QCoro::Task<bool> isTicketCurrent084(ActionTicket084 ticket) = 0;
    // Changes the named chats (all the ticket's without names) in the database and the
    // list while the ticket is current; the rows before the change. CancellationError
    // when the ticket is not current; database errors pass on.
    virtual QCoro::Task<std::vector<ChatSummary>> commitLocally084(ActionTicket084 ticket,
                                                                   std::optional<QStringList> ids,
                                                                   std::optional<bool> favorite,
                                                                   std::function<void(ChatSummary&)> change) = 0;
    // Clears the chat up to the date, or removes it without one, under the source.
    virtual QCoro::Task<void> clearLocally084(QString chatId, std::optional<Date> upTo, ActionSource084 source) = 0;
    virtual void refreshSoon() = 0;
    // Joins the running list load, else runs one, under the session.
    virtual QCoro::Task<void> reloadList(APIRequestSession session) = 0;

    virtual std::vector<ChatSummary> chats() const = 0;
    virtual QSet<QString> favorites() const = 0;

    virtual QCoro::Task<std::optional<ChatReadTail121>> beginReadIntent121(QString chatId) = 0;
    virtual QCoro::Task<bool> markLocalRead(QString chatId, std::optional<ChatReadTail121> tail,
                                            ActionSource084 source) = 0;
    // How often the user's read state of the chat was asked to change (0 before the first).
    virtual qint64 readIntent121(const QString& chatId) const = 0;
    virtual qint64 noteManualUnread122(const QString& chatId) = 0;
    virtual bool isUnreadMarkCurrent122(const QString& chatId, qint64 intent) const = 0;
    virtual QCoro::Task<void> settleManualUnread122(QString chatId, qint64 intent, ActionTicket084 ticket) = 0;
};

// The chat list's REST calls, each under the given sign-in; APIError or
// CancellationError on failure.
class ChatListActionNetwork084 {
public:
    virtual ~ChatListActionNetwork084() = default;
    virtual QCoro::Task<void> setPinned(QString chatId, bool pinned, APIRequestSession session) = 0;
    virtual QCoro::Task<void> setMuted(QString chatId, bool muted, APIRequestSession session) = 0;
    virtual QCoro::Task<void> setArchived(QString chatId, bool archived, APIRequestSession session) = 0;
    virtual QCoro::Task<void> setMarkedUnread(QString chatId, bool unread, APIRequestSession session) = 0;
    virtual QCoro::Task<void> postRead(QString chatId, APIRequestSession session) = 0;
    // Up to when the server cleared the chat, when it says so.
    virtual QCoro::Task<std::optional<Date>> clearChat(QString chatId, APIRequestSession session) = 0;
    virtual QCoro::Task<void> hideChat(QString chatId, APIRequestSession session) = 0;
    virtual QCoro::Task<JSONValue> createSubgroup(QString familyId, QString title, APIRequestSession session) = 0;
};

// The user's block list: nothing on success, else the reason the server gave.
class ChatBlockList084 {
public:
    virtual ~ChatBlockList084() = default;
    virtual QCoro::Task<std::optional<QString>> block(BlockedUser user, APIRequestSession session) = 0;
    virtual QCoro::Task<std::optional<QString>> unblock(QString userId, APIRequestSession session) = 0;
    virtual bool isBlocked(const QString& userId) const = 0;
};

} // namespace qelt
