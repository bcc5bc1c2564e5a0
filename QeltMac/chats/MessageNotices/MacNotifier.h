#pragma once
// The one owner of desktop message notifications: for every live message it takes the
// decision of MessageNotice, posts one notice per message through the notification
// centre, and withdraws notices no longer wanted (their chat read here or elsewhere or
// opened, the message deleted, the account signed out). Each notice keeps the account
// that received it: an answer to another account's notice only brings the window
// forward. Main thread; the stores it reads are reached through its links.

#include "Chats/ChatMessage.h"
#include "Chats/ChatSummary.h"
#include "MessageNotices/MessageNotice.h"
#include "Notifications/NotificationCenterPort.h"
#include "NotificationPolicy/NotificationAvatarSnapshot064.h"
#include "SocketRouting/RoutedEvent.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>

#include <functional>
#include <optional>
#include <vector>

namespace qelt {

class PushMessageReaders076;

class MacNotifier final : public QObject {
    Q_OBJECT
public:
    struct Prefs {
        bool enabled = true;
        bool doNotDisturb = false;
        bool showPreview = true;
    };
    struct Links {
        std::function<std::optional<QString>()> myId;
        // The list's row of the chat, valid until the list changes; null when absent.
        std::function<const ChatSummary*(const QString& chatId)> chat;
        std::function<bool()> appActive;
        std::function<std::optional<QString>()> openChatId;
        std::function<Prefs()> prefs;
        std::function<bool(const QString& senderId)> senderBlocked;
        // The user's own name for a person (the phone book's), else the fallback.
        std::function<QString(const QString& userId, const QString& fallback)> contactName;
        // The sender's avatar when it is already decoded (never fetched or decoded here).
        std::function<QImage(const QString& url)> decodedAvatar;
        // The notification policy's record of the signed-in account's settings; without
        // one nothing allows the sender's picture.
        std::function<std::optional<NotificationAvatarSnapshot064::Value>()> snapshot;
        // The server's address, whose uploads are the only pictures a notice shows.
        std::function<QString()> serverAddress;
        // Answers to a notice; `owner` is the account that received it.
        std::function<void(const QString& chatId, const QString& chatTitle)> openChat;
        std::function<void(const QString& owner, const QString& chatId, const QString& text)> reply;
        std::function<void(const QString& owner, const QString& chatId)> markRead;
        std::function<void()> raiseWindow;
        // A reply asked for where the service has no text field: a window of our own,
        // whose text goes to `reply` under the same owner. Absent: the chat opens.
        std::function<void(const QString& owner, const QString& chatId, const QString& chatTitle)> openReplyWindow;
        // A notified message; the pane and the notice share one sound per message.
        std::function<void(const QString& messageId)> playSound;
    };

    // `readers` is the chat list's strict reading: what it refuses never notifies.
    MacNotifier(NotificationCenterPort& centre, const PushMessageReaders076& readers, Links links,
                QObject* parent = nullptr);

    void handleMessage(const SocketEvent& event, const MessageEvent& value);
    void handleChat(const ChatEvent& value);
    // The signed-in user; none at sign-out, which withdraws every notice.
    void sessionChanged(const std::optional<QString>& userId);
    // The open chat (none: no chat open); a chat withdraws once until another is opened.
    void openChatChanged(const std::optional<QString>& chatId);
    // The chat list as it is now: notices of chats with nothing unread go.
    void chatsChanged(const std::vector<ChatSummary>& chats);

    const NoticeLedger& ledger() const { return m_ledger; }

private:
    void handleNewMessage(const ChatMessage& message, const JSONValue& received);
    // The picture the policy allows for the notice, when one is decoded already.
    QImage avatarFor(const NoticeContext& context, const MessageNotice& notice, const JSONValue& data) const;
    void withdrawWhere(const std::function<bool(const QString& chatId)>& test);
    void onActivated(const QString& messageId, const QString& action, const QString& text);

    NotificationCenterPort& m_centre;
    const PushMessageReaders076& m_readers;
    Links m_links;
    NoticeLedger m_ledger;
    std::optional<QString> m_lastOpenChat;
    std::optional<QSet<QString>> m_lastReadChats;
};

} // namespace qelt
