#pragma once
// A picture of the call as it is on screen, with a small badge: saved as a PNG where the
// user chooses, or put into the call's chat through the outbox (the room the chat pane
// uses). A call without a chat that may take it hands the picture to the recipient
// picker. Every step after a wait asks again whether the same account is signed in and
// the call is still in the same room. Main thread; encoding and writing on the media
// worker.

#include "Api/APIRequestSession.h"
#include "CallMedia/CallScreenState.h"
#include "ChatRoom/ChatPaneRoom.h"
#include "Chats/ChatSummary.h"
#include "Support/AccountHeld.h"
#include "Values/Date.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtCore/QUuid>
#include <QtGui/QImage>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace qelt {

class CallCaptureRecipients;
class ChatPaneRoom;

class CallSnapshots final : public QObject {
    Q_OBJECT
public:
    static inline const QString savedText = QStringLiteral("Снимок сохранён");
    static inline const QString saveFailedText = QStringLiteral("Не удалось сохранить снимок");
    static inline const QString queuedText = QStringLiteral("Снимок добавлен в очередь чата");
    static inline const QString queueFailedText = QStringLiteral("Не удалось поставить снимок в очередь");
    static inline const QString badgeText = QStringLiteral("VAMO");

    struct Ports {
        // The signed-in account's request session, and whether one is still current.
        std::function<std::optional<APIRequestSession>()> session;
        std::function<bool(const APIRequestSession&)> isCurrent;
        std::function<std::vector<ChatSummary>()> chats;
        // The chat's room as the chat pane opens it, ready to send (its stored state read);
        // none when it cannot take messages.
        std::function<QCoro::Task<AccountHeld<ChatPaneRoom>>(const ChatSummary&)> openRoom;
        std::function<void(const QString&)> toast;
        // The save dialog opened on this path; none when the user cancels.
        std::function<QCoro::Task<std::optional<QString>>(QString proposed)> askSavePath;
        std::function<void()> showMainWindow;
        // Where a picture for a chat that may not take it waits for the user's pick.
        CallCaptureRecipients* recipients = nullptr;
        // The short pause that lets the menu close before the picture is taken.
        std::function<QCoro::Task<void>()> settle;
        std::function<Date()> now = &Date::now;
    };

    explicit CallSnapshots(Ports ports, QObject* parent = nullptr);

    // Never fails towards the caller; `windows` are the call windows, tried in order.
    QCoro::Task<void> captureCallSnapshot(std::shared_ptr<CallScreenState> call, QList<QPointer<QWidget>> windows,
                                          bool toChat);
    // Throws CancellationError unless the picture's message is in the chat afterwards.
    QCoro::Task<void> sendCallSnapshotToChat(QUrl file, ChatSummary chat, APIRequestSession session);
    bool inProgress() const { return m_inProgress; }

    // The window's content with the badge, at the window's pixel ratio.
    static QImage render(QWidget& window);
    // Where the badge goes in a picture of `size` points (y downwards).
    static QRectF badgeRect(QSizeF size);
    // "VAMO-2026-12-16T13-25-19Z.png".
    static QString fileName(Date now);
    // The chat may get the picture directly.
    static bool maySendTo(const ChatSummary& chat);

private:
    // The same call is still on in the same room, for the sign-in the capture began under.
    bool stillOnCall(const CallScreenState& call, const QString& room, const APIRequestSession& session) const;
    QCoro::Task<void> save(std::shared_ptr<CallScreenState> call, QString room, APIRequestSession session,
                           QByteArray png);
    QCoro::Task<void> send(QString room, APIRequestSession session, QByteArray png);

    Ports m_ports;
    bool m_inProgress = false;
};

// The snapshot that waits for the user to pick its chats, for the main window's sheet: one
// per account's call windows.
class CallCaptureRecipients final : public QObject {
    Q_OBJECT
public:
    struct Request {
        QUuid id;
        QUrl url;
        APIRequestSession session;
        friend bool operator==(const Request&, const Request&) = default;
    };

    using QObject::QObject;
    const std::optional<Request>& request() const { return m_request; }
    void setRequest(std::optional<Request> request);

Q_SIGNALS:
    void requestChanged();

private:
    std::optional<Request> m_request;
};

} // namespace qelt
