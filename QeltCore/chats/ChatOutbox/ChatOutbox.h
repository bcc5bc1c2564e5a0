#pragma once
// Sends, in the background, the messages the local chat database still holds as
// pending: first sends that failed, messages written offline, messages the share
// import handed in. A drain runs shortly after start, on every realtime reconnect,
// when the last window of a chat closes and when a queued message is announced;
// drains that were not forced run at most once every 5 seconds. Chats that an open
// window sends itself are left alone. A chat's messages leave oldest first, one at
// a time; the first transient failure ends the chat's pass.
//
// The outbox holds no per-account state: every step reads the request session, the
// database's account generation and the signed-in user afresh, and after every
// await checks that they are still the ones it started with. Main thread only.

#include "Api/APIRequestSession.h"
#include "Chats/ChatMessage.h"
#include "ChatOutbox/ChatOutboxPorts.h"
#include "Values/Date.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <variant>

namespace qelt {

class ChatsAPI;
class ChatStore;
class OpenChatRegistry;
class SocketEventRouter;

// The clock of the outbox's throttle and its pause after start; tests give their
// own. Empty members stand for the system clock and a timer.
struct ChatOutboxTiming {
    std::function<Date()> now;
    std::function<QCoro::Task<void>(std::chrono::milliseconds)> pause;
};

class ChatOutbox : public QObject {
    Q_OBJECT
public:
    // How sending one message ended.
    struct Submission {
        // The server holds the message; its copy.
        struct Sent {
            ChatMessage message;
            friend bool operator==(const Sent&, const Sent&) = default;
        };
        // The server or the local chat policy refused it; the note shown to the user.
        struct Refused {
            QString note;
            friend bool operator==(const Refused&, const Refused&) = default;
        };
        // It stays pending for later: an open chat sends it, or the failure was transient.
        struct Queued {
            friend bool operator==(const Queued&, const Queued&) = default;
        };
        // Its local attachment file no longer exists.
        struct FileGone {
            friend bool operator==(const FileGone&, const FileGone&) = default;
        };
        // The user, the account generation or the request session changed, or the
        // message is not a pending own message.
        struct SessionChanged {
            friend bool operator==(const SessionChanged&, const SessionChanged&) = default;
        };

        static Submission sent(ChatMessage message) { return {Sent{std::move(message)}}; }
        static Submission refused(QString note) { return {Refused{std::move(note)}}; }
        static Submission queued() { return {Queued{}}; }
        static Submission fileGone() { return {FileGone{}}; }
        static Submission sessionChanged() { return {SessionChanged{}}; }

        std::variant<Sent, Refused, Queued, FileGone, SessionChanged> value;
        friend bool operator==(const Submission&, const Submission&) = default;
    };

    using Timing = ChatOutboxTiming;

    static constexpr std::chrono::milliseconds startPause{2000};
    static constexpr qint64 throttleMicroseconds = 5'000'000;

    // The list, the registry and the socket's connection events are subscribed to here;
    // the router is not kept. Everything given must outlive the outbox except the router.
    ChatOutbox(ChatsAPI& api, ChatStore& store, ChatOutboxListPort& chatList, SocketEventRouter& events,
               OpenChatRegistry& registry, std::function<bool()> isAuthenticated, Timing timing = {},
               QObject* parent = nullptr);
    ~ChatOutbox() override;

    // Answers false for every chat until the owner replaces it.
    std::function<bool(const QString& chatId)> isChatOpen = [](const QString&) { return false; };

    // A drain after a short pause.
    void start();
    // One pass over every chat with pending messages.
    QCoro::Task<void> drain(bool force);
    // A message was just queued as pending (the share import announces each one).
    void queuedMessageAvailable(ChatMessage message);
    // Sends one pending message.
    QCoro::Task<Submission> submit(ChatMessage message);

    bool isDraining() const { return m_draining; }
    std::optional<Date> lastDrain() const { return m_lastDrain; }

Q_SIGNALS:
    // A drain pass has ended (the rerun a forced request asked for comes after it).
    void drainEnded();

private:
    struct ChatPass {
        bool sent = false;
        bool retry = false;
    };

    QCoro::Task<ChatPass> drainChat(QString chatId);
    QCoro::Task<void> announced(ChatMessage message);
    QCoro::Task<void> cleanAccepted(ChatMessage message, APIRequestSession session, qint64 generation);
    QCoro::Task<void> startLater();

    // The account generation now; -1 when none or on error.
    QCoro::Task<qint64> generationNow();
    // Signed in, the same generation, the same cache scope, and the session still current.
    QCoro::Task<bool> sessionStillCurrent(qint64 generation, APIRequestSession session);
    bool sessionHolds(const APIRequestSession& session) const;
    // Writes the message as it stands, only while the account generation and the
    // database's owner (none, or the sender) are the ones captured and the session's
    // commit lease can be taken; false when refused.
    QCoro::Task<bool> storeGuarded(ChatMessage message, qint64 generation, APIRequestSession session);
    // Stores the message failed with the note; sessionChanged when that was refused.
    QCoro::Task<std::optional<Submission>> storeFailed(ChatMessage message, std::optional<QString> note,
                                                       qint64 generation, APIRequestSession session);
    QCoro::Task<Submission> afterFailedSend(ChatMessage message, std::exception_ptr failure, qint64 generation,
                                            APIRequestSession session);
    bool ownMessage(const ChatMessage& message, const std::optional<QString>& sessionUser) const;
    void removeOutboxFile(const QString& path);

    ChatsAPI& m_api;
    ChatStore& m_store;
    ChatOutboxListPort& m_chatList;
    OpenChatRegistry& m_registry;
    std::function<bool()> m_isAuthenticated;
    Timing m_timing;
    bool m_drainRequested = false;
    bool m_draining = false;
    std::optional<Date> m_lastDrain;
    QMetaObject::Connection m_closedChats;
    QMetaObject::Connection m_inboxAccepted;
    QMetaObject::Connection m_socketEvents;
};

} // namespace qelt
