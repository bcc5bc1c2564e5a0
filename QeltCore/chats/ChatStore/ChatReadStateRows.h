#pragma once
// The read states of the chat database: when the user's messages of a chat were last
// delivered and read, one row a chat, moved only forward under the account guard and
// observed by the chat list and the open chat. Its table lives in the chat store's
// database, whose account checks and worker it uses.

#include "ChatStore/ChatStore.h"
#include "Chats/ChatReadState.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace qelt {

class ChatReadStateRows {
public:
    // The store outlives it (it is the store's own part).
    explicit ChatReadStateRows(ChatStore& store) : m_store(store) {}
    ChatReadStateRows(const ChatReadStateRows&) = delete;
    ChatReadStateRows& operator=(const ChatReadStateRows&) = delete;

    // The stored read state; none without a row, or on a read error.
    QCoro::Task<std::optional<ChatReadState>> loadReadState(QString chatId);
    // Overwrites the row, older times included; a failure is logged and dropped.
    QCoro::Task<void> saveReadState(QString chatId, ChatReadState state);
    // Guarded (relaxed owner check): moves each stored time forward by the change and
    // answers the state now stored; none when refused. Errors are thrown.
    QCoro::Task<std::optional<ChatReadState>> advanceReadStateTransaction(QString chatId, ChatReadState by,
                                                                         ChatStore::Expected expected);
    // Guarded (relaxed owner check): advances the stored read state of each chat named, in
    // one transaction; whether it was applied. Errors are thrown.
    QCoro::Task<bool> advanceReadStates(std::vector<std::pair<QString, ChatReadState>> by,
                                        ChatStore::Expected expected);
    // Every stored read state, delivered on the calling thread at once (asynchronously)
    // and after every committed change of them, when it differs.
    Observation observeReadStates(std::function<void(const QHash<QString, ChatReadState>&)> onValue);
    static std::optional<ChatReadState> readState(Database& db, const QString& chatId);
    std::pair<std::optional<ChatReadState>, bool> advanceReadState(Database& db, const QString& chatId,
                                                                   const ChatReadState& by,
                                                                   const ChatStore::Expected& expected) const;

private:
    ChatStore& m_store;
};

} // namespace qelt
