#pragma once
// The account's chat list as the container and the desktop's services drive it; the
// store's adapter serves it, tests give a spy.

#include "Api/AccountLifetime.h"
#include "Api/APIRequestSession.h"
#include "ChatOutbox/ChatOutboxPorts.h"
#include "Chats/ChatSummary.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace qelt {

class ChatInboxSync120;

class ChatListPort : public QObject, public ChatOutboxListPort {
    Q_OBJECT
public:
    virtual void setMyIdSource(std::function<std::optional<QString>()> myId) = 0;
    virtual QCoro::Task<void> start() = 0;
    virtual QCoro::Task<void> warmInbox() = 0;
    virtual QCoro::Task<void> refresh() = 0;
    virtual void reset() = 0;
    // Hands the list the signed-in account's inbox prefetch, which its scope owns.
    virtual void setAccountInbox120(ChatInboxSync120*) {}
    // Hands the list the signed-in account's lifetime, which its scope ends.
    virtual void followAccount(AccountLifetime) {}
    // The list as it stands, valid until it changes: read in place, not kept.
    virtual const std::vector<ChatSummary>& chats() const = 0;
    // The first row of a chat in chats(), valid as long; null for a chat not listed.
    virtual const ChatSummary* chat(const QString& chatId) const
    {
        for (const ChatSummary& row : chats())
            if (row.id == chatId)
                return &row;
        return nullptr;
    }
    // False until the list was first loaded (from the server or the device's copy).
    virtual bool chatsLoaded() const { return true; }
    // None while the list has not been loaded.
    virtual std::optional<qint64> appBadgeCount() const = 0;
    // Whether the chat is one-to-one by the list's own rule: its listed row, else the row
    // the device keeps; false for a chat in neither.
    virtual QCoro::Task<bool> isDirectRoom(QString chatId)
    {
        for (const ChatSummary& chat : chats())
            if (chat.id == chatId)
                co_return chat.peerId.has_value();
        co_return false;
    }
    // Marks the chat read on this device at once (its rows, its count and the badge)
    // while the sign-in and owner given hold; sends nothing. False when nothing changed.
    virtual QCoro::Task<bool> markLocalRead(QString chatId, APIRequestSession expectedSession, QString expectedOwner)
    {
        Q_UNUSED(chatId);
        Q_UNUSED(expectedSession);
        Q_UNUSED(expectedOwner);
        co_return false;
    }

Q_SIGNALS:
    void chatsChanged();
};

} // namespace qelt
