#pragma once
// What the parts of an open chat see of the room that owns them: the chat, its services,
// the sign-in it was made in, the messages it shows, its guard and its task count. The
// room implements it and makes each part with it; a part lives no longer than its room,
// so it holds the room by reference and asks, after every await, whether it is still
// there itself.

#include "Api/APIRequestSession.h"
#include "Api/CancelToken.h"
#include "ChatCompanions/ChatRoomDependencies.h"
#include "ChatRoom/ChatRoomEffect.h"
#include "ChatRoom/ShownMessages.h"
#include "Chats/ChatMessage.h"
#include "Chats/ChatRoute.h"
#include "Values/Date.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace qelt {

class ChatPersistQueue;
struct MessageAction084;

// What a header request was started under: it stops being current when the header
// hides, the chat is cleared or hidden, the session changes or the chat closes.
struct ChatHeaderAdmission121 {
    APIRequestSession session;
    quint64 generation = 0;
    std::optional<Date> clearedAt;
    friend bool operator==(const ChatHeaderAdmission121&, const ChatHeaderAdmission121&) = default;
};

class ChatRoomShared {
public:
    using HeaderOperation = std::function<QCoro::Task<void>(ChatHeaderAdmission121, CancelToken)>;

    virtual const ChatRoute& config() const = 0;
    virtual const ChatRoomDependencies& dependencies() const = 0;
    // The room's writes to the database, in their order.
    virtual ChatPersistQueue& lane() const = 0;
    virtual const ShownMessages& shown() const = 0;
    // Messages deleted here, kept out of every window until their rows are gone.
    virtual const QSet<QString>& deletedLiveIds() const = 0;
    virtual const std::optional<ChatMessage>& replyTo() const = 0;
    virtual bool loadingLatest() const = 0;

    // The sign-in the room was made in.
    virtual const std::optional<QString>& ownerId() const = 0;
    virtual const APIRequestSession& requestSession() const = 0;
    virtual qint64 storeGeneration() const = 0;
    // The room's guard before a write to the database or the server, and the same after
    // reading the generation again (the caller checks it still exists).
    virtual bool isCurrentSession() const = 0;
    virtual QCoro::Task<bool> confirmSession() = 0;
    virtual bool isClosed() const = 0;
    virtual bool canSendMessages() const = 0;

    // A header task under the admission of the moment: none when the header is hidden,
    // the chat hidden or closed.
    virtual std::optional<ChatHeaderAdmission121> headerAdmission121() const = 0;
    virtual QCoro::Task<void> runHeaderTask121(HeaderOperation operation, CancelToken caller) = 0;
    // Counted among the room's tasks, which its settle waits for.
    virtual void track(std::function<QCoro::Task<void>()> operation) = 0;
    // The room's delay, which tests replace with a clock of their own.
    virtual QCoro::Task<void> sleep(double seconds) const = 0;

    // --- what a part changes of the shown messages, through the room ---
    // The one way the window changes.
    virtual void publish(const std::vector<ChatMessage>& candidates, std::optional<ChatScrollIntent> scroll) = 0;
    // The shown messages written to the database on the lane, under the guard.
    virtual void persistWindow(QStringList removed) = 0;
    // Messages a closed room still hands to the database, shown to nobody.
    virtual void keepClosed(const std::vector<ChatMessage>& messages) = 0;
    // Whether the id was not live before.
    virtual bool markLive(const QString& id) = 0;
    // The server copy of a local message, shown in its place from now on.
    virtual void acceptCopy(const QString& localId, const ChatMessage& copy) = 0;
    // Where the server's answer to a change of the chat's own (an edit, reactions, a
    // deletion) is written: the list's ingest, which shows it here from its commit. Taken
    // before the request, under the sign-in and database generation of the moment, so that
    // the answer is written even when the chat has closed or gone by then; none without a
    // list that writes events. Handed to writeOwnChanges, which flushes the lane first while
    // the room stands, so that no window save handed in before lands over the answer.
    using ConfirmOwnChange = std::function<QCoro::Task<bool>(MessageAction084 action, ChatMessage message)>;
    virtual ConfirmOwnChange changeConfirmation() = 0;
    using OwnChanges = std::vector<std::pair<MessageAction084, ChatMessage>>;
    // Changes of the chat's own that the server made: shown (`show`, while the room is
    // open), then, once every window save handed in before has landed, written through
    // `confirm`. `room` is none once it has gone: the changes are written all the same.
    static QCoro::Task<void> writeOwnChanges(ChatRoomShared* room, ConfirmOwnChange confirm, OwnChanges changes,
                                             std::function<void()> show);
    // A failure's toast, unless the room closed or its sign-in left.
    virtual void reportFailure(const std::exception_ptr& error) = 0;
    virtual std::vector<ChatMessage> selectedMessages() const = 0;
    virtual void clearSelection() = 0;

protected:
    ~ChatRoomShared() = default;
};

} // namespace qelt
