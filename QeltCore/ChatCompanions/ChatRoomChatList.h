#pragma once
// What an open chat uses of the published chat list: the list itself, a reload, the
// read tails that bridge a local read until the server has it, the read-intent number
// and the readiness record for targeted message fetches. The chat list store adopts
// it; tests give a fake.

#include "ChatStore/ChatReadTail121.h"
#include "Chats/ChatMessage.h"
#include "Chats/ChatSummary.h"
#include "ChatsApi/PushMessageReaders076.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

namespace qelt {

class ChatRoomChatList {
public:
    virtual ~ChatRoomChatList() = default;

    // None until first loaded. Main thread.
    virtual std::optional<std::vector<ChatSummary>> chats() const = 0;
    // Starts a reload, or marks one more as due while one runs; returns at once.
    virtual void refreshSoon() = 0;
    // The chat's read tail over the window (its server messages), or, without one,
    // over what the database holds; none without a summary or an answer.
    virtual QCoro::Task<std::optional<ChatReadTail121>>
    makeReadTail121(QString chatId, std::optional<std::vector<ChatMessage>> window) = 0;
    // The chat's current read-intent number; 0 when none.
    virtual quint64 readIntent(const QString& chatId) const = 0;
    // Present once the push-target sync has it.
    virtual std::optional<PushTargetReadiness076> pushTargetReadiness076() const = 0;
};

} // namespace qelt
