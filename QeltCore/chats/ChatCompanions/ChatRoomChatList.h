#pragma once
// What an open chat uses of the published chat list: the list itself, a reload, the
// read tails that bridge a local read until the server has it, the read-intent number
// and the readiness record for targeted message fetches. The chat list store adopts
// it; tests give a fake.

#include "Api/APIRequestSession.h"
#include "ChatStore/ChatReadTail121.h"
#include "ChatStore/ChatLiveChanges.h"
#include "Chats/ChatMessage.h"
#include "Chats/ChatSummary.h"
#include "ChatsApi/ChatPendingAPI.h"
#include "ChatsApi/ConfirmChange.h"
#include "ChatsApi/PushMessageReaders076.h"

#include <QtCore/QFuture>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace qelt {

// Where the push-target sync of a chat stands.
enum class PushTargetStatus076 { loading, verified, targetUnresolved, historyGap, denied, retryable, invalidResponse };

// The streams of the chat list that an open chat follows: a request for a chat's
// newest page, a verified and stored page around a push target, and a change of the
// push-target statuses. Main thread.
class ChatRoomListFeed : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void latestRequested(const QString& chatId);
    void pushTargetPage(const QString& chatId, const std::vector<qelt::ChatMessage>& page);
    void pushTargetStatesChanged();
};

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
    makeReadTail121(QString chatId, std::optional<ChatReadWindow121> window) = 0;
    // The chat's current read-intent number; 0 when none.
    virtual qint64 readIntent(const QString& chatId) const = 0;
    // Present once the push-target sync has it.
    virtual std::optional<PushTargetReadiness076> pushTargetReadiness076() const = 0;

    // --- marking read and push targets; a list without them answers nothing ---

    // Marks the chat read locally under the tail, only while the session, generation
    // and owner are still these and the chat did not change since the tail was taken.
    virtual QCoro::Task<bool> markLocalRead(QString chatId, ChatReadTail121 tail, APIRequestSession expectedSession,
                                            qint64 expectedGeneration, std::optional<QString> expectedOwner)
    {
        Q_UNUSED(chatId);
        Q_UNUSED(tail);
        Q_UNUSED(expectedSession);
        Q_UNUSED(expectedGeneration);
        Q_UNUSED(expectedOwner);
        co_return false;
    }
    // The signed-in user; none when nobody is.
    virtual std::optional<QString> myId() const { return std::nullopt; }
    // Hands a validated push target to the push-target sync; whether it was taken.
    virtual bool receivePushTarget076(const QString& chatId, const QString& messageId, const QString& owner)
    {
        Q_UNUSED(chatId);
        Q_UNUSED(messageId);
        Q_UNUSED(owner);
        return false;
    }
    virtual std::optional<PushTargetStatus076> pushTargetStatus076(const QString& chatId) const
    {
        Q_UNUSED(chatId);
        return std::nullopt;
    }
    virtual ChatRoomListFeed* roomFeed() { return nullptr; }
    // What each burst of live message events committed, told to `handler` in the turn the
    // list's rows take it, until `context` goes. The open chat shows its messages from
    // it and writes none of them; a list that writes no events tells nothing.
    virtual QMetaObject::Connection subscribeLiveChanges(QObject* context,
                                                         std::function<void(const ChatLiveChanges&)> handler)
    {
        Q_UNUSED(context);
        Q_UNUSED(handler);
        return {};
    }
    // The open chat's view has laid out the row of the live message it was told is coming:
    // a write still under way need not hold it up (ChatListStore::showComingAhead). A list
    // that writes no events does nothing.
    virtual void showComingAhead(const QString& messageId) { Q_UNUSED(messageId); }
    // Where a send's answer is written: the list's ingest, which tells the open chat of
    // it in a change list as it tells a live message. None: a list that writes no events.
    virtual ChatPendingAPI::ConfirmSent sentConfirmation() { return {}; }
    // Where the server's answer to the chat's own edit, reaction change or deletion is
    // written: the same ingest, which tells the open chat of it as of a live change. None:
    // a list that writes no events, and the answer is not written.
    virtual ConfirmChange changeConfirmation() { return {}; }
};

} // namespace qelt
