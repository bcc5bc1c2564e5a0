#pragma once
// What the chat list store hands work to: the push-target sync (fetches the message
// a notification points at), the inbox prefetch (recent windows of the top chats) and
// the typing timers. The two companions are ports; the store makes them on first use
// through the factories it is given. The typing and membership records of the events
// come from the chat list sync (ChatListSync/ListTyping.h).

#include "Api/APIRequestSession.h"
#include "ChatListSync/ListTyping.h"
#include "Chats/ChatMessage.h"
#include "Chats/ChatSummary.h"
#include "Values/Date.h"
#include "Values/JSONValue.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qelt {

// The chat (and message) a push points at; both ids are push identifiers.
struct PushTarget076 {
    QString chatId;
    std::optional<QString> messageId;

    // None unless the chat id, and the message id when given, are push identifiers.
    static std::optional<PushTarget076> validated(const QString& chatId, const std::optional<QString>& messageId);
    // From a payload of type "message": a text "chatId" and a text or missing "messageId".
    static std::optional<PushTarget076> fieldsFromPayload(const JSONValue& payload);

    friend bool operator==(const PushTarget076&, const PushTarget076&) = default;
};

// Answers the signed-in user's id while the store lives; nothing afterwards.
using ChatListOwner = std::function<std::optional<QString>()>;

class PushTargetSync076 {
public:
    virtual ~PushTargetSync076() = default;
    // Starts or joins the sync of the target's chat; whether it was taken.
    virtual bool receive(const PushTarget076& target, const QString& owner) = 0;
    virtual void reconnect() = 0;
    // An edit or a deletion in the chat: its run in progress is abandoned.
    virtual void invalidate(const QString& chatId) = 0;
    // A new message in the chat: fetched by one more run, the one in progress goes on.
    virtual void messageArrived(const QString& chatId) = 0;
    virtual void reset() = 0;
};

// The inbox prefetch. chatSettled is emitted whenever a chat's running fetch ends or a
// queued request of the chat leaves the queue (taken or dropped, reset included), so
// that a waiter can look again instead of polling.
class ChatInboxSync120 : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ChatInboxSync120() override = default;

    // Takes what it keeps of the list (a few of the newest chats), so the list is not copied.
    virtual void warm(const std::vector<ChatSummary>& chats, std::optional<APIRequestSession> expectedSession) = 0;
    virtual bool enqueue(const PushTarget076& target, const QString& owner, const APIRequestSession& expectedSession,
                         std::optional<QString> stamp, bool priority) = 0;
    virtual void reset() = 0;
    virtual bool isRunning(const QString& chatId) const = 0;
    virtual bool isQueued(const QString& chatId) const = 0;

Q_SIGNALS:
    void chatSettled(const QString& chatId);
    // A page of messages was stored under that request session (for automatic media download).
    void committedMedia090(const std::vector<qelt::ChatMessage>& messages, const qelt::APIRequestSession& session);
};

using PushTargetSyncFactory076 = std::function<std::unique_ptr<PushTargetSync076>(ChatListOwner owner)>;
using ChatInboxSyncFactory120 = std::function<std::unique_ptr<ChatInboxSync120>(ChatListOwner owner)>;

// A single-shot timer of the store (typing self-clear); destroying it stops it.
class ChatListTimer {
public:
    virtual ~ChatListTimer() = default;
};
using ChatListTimerFactory =
    std::function<std::unique_ptr<ChatListTimer>(std::chrono::milliseconds delay, std::function<void()> fire)>;

} // namespace qelt
