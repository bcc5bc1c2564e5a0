#pragma once
// The desktop's notification service as the notifier sees it: notices keyed by message
// id, the ones still shown, and the user's answers. The D-Bus adapter and the tests'
// fake implement it.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QImage>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace qelt {

struct DesktopNotice {
    QString messageId;
    QString chatId;
    QString chatTitle;
    // The account that received the message; an answer to the notice acts only for it.
    QString owner;
    QString title;
    QString body;
    QImage avatar; // already decoded and bounded; null for none
    // A ringing call: urgent; a click brings its panel forward, and its buttons answer
    // or decline it.
    bool incomingCall = false;
};

// A notice the service may still show.
struct DeliveredNotice {
    QString messageId;
    QString chatId;
    QString chatTitle;
    QString owner;
    friend bool operator==(const DeliveredNotice&, const DeliveredNotice&) = default;
};

class NotificationCenterPort : public QObject {
    Q_OBJECT
public:
    // The names the user's answers arrive under.
    static inline const QString openAction = QStringLiteral("default");
    static inline const QString replyAction = QStringLiteral("qelt.reply");
    static inline const QString markReadAction = QStringLiteral("qelt.markRead");
    static inline const QString inlineReplyAction = QStringLiteral("inline-reply");
    static inline const QString acceptCallAction = QStringLiteral("qelt.acceptCall");
    static inline const QString declineCallAction = QStringLiteral("qelt.declineCall");
    // A ringing call's notice is keyed by this prefix and answered by the call windows,
    // never by the message notifier.
    static bool isCallNotice(const QString& id) { return id.startsWith(QStringLiteral("call-")); }

    using QObject::QObject;

    // Asks the service once whether it is there (and what it can do).
    virtual QCoro::Task<void> start() { co_return; }
    // Closes notices an earlier process left that belong to no one signed in now.
    virtual QCoro::Task<void> restore(std::optional<QString> owner)
    {
        Q_UNUSED(owner);
        co_return;
    }
    // Whether a service answers; without one nothing shows.
    virtual bool available() const = 0;
    // Shows the notice, replacing one of the same message; answers whether it was taken.
    virtual QCoro::Task<bool> post(DesktopNotice notice) = 0;
    virtual void withdraw(const QStringList& messageIds) = 0;
    virtual void withdrawAll() = 0;
    virtual std::vector<DeliveredNotice> delivered() const = 0;

Q_SIGNALS:
    // A click (`openAction`), a button, or a reply typed into the notice (`text`).
    void activated(const QString& messageId, const QString& action, const QString& text);
    void closed(const QString& messageId);
    // The desktop's token for raising our window, sent just before the answer it
    // belongs to (empty never).
    void activationToken(const QString& token);
};

} // namespace qelt
