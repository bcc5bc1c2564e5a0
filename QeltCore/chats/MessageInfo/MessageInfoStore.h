#pragma once
// Who got and who read one of the user's own messages, for the message info sheet: the
// server's per-member answer, or, where the server has none (404), an approximation from
// the chat's read state. "chat:read" events of the chat reload it shortly after each
// burst. Main thread only.

#include "Chats/ChatMessage.h"
#include "Chats/ChatReadState.h"
#include "ChatsApi/ChatInfoValues.h"
#include "MessageInfo/MessageInfoPort.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace qelt {

class ChatMessagesAPI;
class SocketEventRouter;

class MessageInfoStore final : public MessageInfoPort {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultReloadDelay{400};

    // The two requests, under the sign-in current when each is made.
    struct Requests {
        std::function<QCoro::Task<MessageInfo>(QString chatId, QString messageId)> info;
        std::function<QCoro::Task<ChatReadState>(QString chatId)> readState;
        // Over the chats API, which must outlive the store.
        static Requests over(ChatMessagesAPI& api);
    };
    using Sleep = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;

    // Subscribes to the router's chat events (it may be null: no live reloads); loads
    // nothing. Without a sleep, a timer.
    MessageInfoStore(Requests requests, ChatMessage message, bool direct, QString peerName,
                     std::optional<QString> peerAvatar, SocketEventRouter* events,
                     std::chrono::milliseconds reloadDelay = defaultReloadDelay, Sleep sleep = {},
                     QObject* parent = nullptr);

    const std::optional<MessageInfo>& info() const override { return m_info; }
    // A load failed while nothing was shown.
    bool failed() const override { return m_failed; }
    const ChatMessage& message() const override { return m_message; }
    bool reloadPending() const override { return m_reloadPending; }

    // One attempt; a failure never replaces what is shown (but a 404 without a read state
    // replaces it with the approximation that has no times). Never fails.
    QCoro::Task<void> load();
    void open() override { load(); }
    // No more reloads by events; a pending one does not run. A later load() still works.
    void stop() override;

private:
    void scheduleReload();
    QCoro::Task<void> reloadLater(quint64 revision);
    void setInfo(std::optional<MessageInfo> info);
    void setFailed(bool failed);

    Requests m_requests;
    ChatMessage m_message;
    bool m_direct;
    QString m_peerName;
    std::optional<QString> m_peerAvatar;
    std::chrono::milliseconds m_reloadDelay;
    Sleep m_sleep;
    std::optional<MessageInfo> m_info;
    bool m_failed = false;
    bool m_reloadPending = false;
    // Moves at every stop(): a reload scheduled before it finds it moved.
    // Advanced by stop(): a reload scheduled before it does not run.
    quint64 m_stopRevision = 0;
    QMetaObject::Connection m_subscription;
};

} // namespace qelt
