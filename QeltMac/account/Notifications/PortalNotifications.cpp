#include "Notifications/PortalNotifications.h"

#include "Notifications/FreedesktopNotifications.h"

#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusMetaType>

#include <qcoro/qcorodbuspendingcall.h>

namespace qelt {

PortalNotifications::PortalNotifications(QDBusConnection bus, QString service, QObject* parent)
    : NotificationCenterPort(parent), m_bus(std::move(bus)), m_service(std::move(service))
{
    qDBusRegisterMetaType<QList<QVariantMap>>();
    m_bus.connect(m_service, objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(QString, QString, QVariantList)));
}

bool PortalNotifications::sandboxed() { return QFile::exists(QStringLiteral("/.flatpak-info")); }

QVariantMap PortalNotifications::notification(const DesktopNotice& notice)
{
    const QString target = notice.chatId;
    auto button = [&target](const QString& label, const QString& action) {
        return QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("action"), action},
                           {QStringLiteral("target"), target}};
    };
    const QList<QVariantMap> buttons = notice.incomingCall
        ? QList<QVariantMap>{button(QStringLiteral("Принять"), acceptCallChatAction),
                             button(QStringLiteral("Отклонить"), declineCallChatAction)}
        : QList<QVariantMap>{button(QStringLiteral("Ответить"), replyChatAction),
                             button(QStringLiteral("Отметить прочитанным"), markReadChatAction)};
    // Both plain text: the portal reads no markup.
    return {{QStringLiteral("title"), notice.title},
            {QStringLiteral("body"), notice.body},
            {QStringLiteral("priority"), notice.incomingCall ? QStringLiteral("urgent") : QStringLiteral("normal")},
            {QStringLiteral("default-action"), openChatAction},
            {QStringLiteral("default-action-target"), target},
            {QStringLiteral("buttons"), QVariant::fromValue(buttons)}};
}

QCoro::Task<void> PortalNotifications::start()
{
    QPointer<PortalNotifications> self(this);
    auto asking = FreedesktopNotifications::nameOwner(m_bus, m_service);
    const QString owner = co_await std::move(asking);
    if (self)
        m_available = !owner.isEmpty();
}

QCoro::Task<bool> PortalNotifications::post(DesktopNotice notice)
{
    QPointer<PortalNotifications> self(this);
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, objectPath, interfaceName,
                                                       QStringLiteral("AddNotification"));
    call << notice.messageId << notification(notice);
    const QDBusMessage answer = co_await m_bus.asyncCall(call, 5000);
    if (!self || answer.type() != QDBusMessage::ReplyMessage)
        co_return false;
    // The same id replaces the shown notice.
    if (!m_shown.contains(notice.messageId)) {
        m_order.push_back(notice.messageId);
        while (m_order.size() > ledgerLimit)
            m_shown.remove(m_order.takeFirst());
    }
    m_shown.insert(notice.messageId, DeliveredNotice{notice.messageId, notice.chatId, notice.chatTitle, notice.owner});
    co_return true;
}

void PortalNotifications::withdraw(const QStringList& messageIds)
{
    for (const QString& id : messageIds) {
        if (!m_shown.remove(id))
            continue;
        m_order.removeOne(id);
        QDBusMessage call = QDBusMessage::createMethodCall(m_service, objectPath, interfaceName,
                                                           QStringLiteral("RemoveNotification"));
        call << id;
        m_bus.asyncCall(call);
    }
}

void PortalNotifications::withdrawAll() { withdraw(m_order); }

std::vector<DeliveredNotice> PortalNotifications::delivered() const
{
    std::vector<DeliveredNotice> out;
    out.reserve(size_t(m_order.size()));
    for (const QString& id : m_order)
        out.push_back(m_shown.value(id));
    return out;
}

void PortalNotifications::onActionInvoked(const QString& id, const QString& action, const QVariantList& parameters)
{
    if (!m_shown.contains(id))
        return;
    // Newer portals add the platform data, with the activation token, after the target.
    if (parameters.size() > 1) {
        QVariantMap platform;
        QVariant data = parameters.at(1);
        if (data.canConvert<QDBusVariant>())
            data = data.value<QDBusVariant>().variant();
        if (data.canConvert<QDBusArgument>())
            data.value<QDBusArgument>() >> platform;
        else
            platform = data.toMap();
        const QString token = platform.value(QStringLiteral("activation-token")).toString();
        if (!token.isEmpty())
            Q_EMIT activationToken(token);
    }
    if (action == openChatAction)
        Q_EMIT activated(id, openAction, QString());
    else if (action == replyChatAction)
        Q_EMIT activated(id, replyAction, QString());
    else if (action == markReadChatAction)
        Q_EMIT activated(id, markReadAction, QString());
    else if (action == acceptCallChatAction)
        Q_EMIT activated(id, acceptCallAction, QString());
    else if (action == declineCallChatAction)
        Q_EMIT activated(id, declineCallAction, QString());
}

} // namespace qelt
