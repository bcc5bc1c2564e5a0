#pragma once
// The desktop portal's notification interface, our own, on the test's session bus
// under a name of the test's own. It records what it is asked to show and invokes
// actions as a desktop would.

#include <QtCore/QAtomicInt>
#include <QtCore/QCoreApplication>
#include <QtCore/QObject>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMetaType>
#include <QtDBus/QDBusVariant>

#include <memory>
#include <vector>

namespace qelt::test {

class FakePortalServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Notification")
public:
    struct Shown {
        QString id;
        QVariantMap notification;
        QList<QVariantMap> buttons;
    };
    std::vector<Shown> shown;
    QStringList removed;

    explicit FakePortalServer(QObject* parent = nullptr)
        : QObject(parent)
    {
        qDBusRegisterMetaType<QList<QVariantMap>>();
        static QAtomicInt counter;
        const QString suffix = QStringLiteral("p%1n%2").arg(QCoreApplication::applicationPid()).arg(counter.fetchAndAddOrdered(1));
        m_service = QStringLiteral("ru.soluvan.qelt.test.Portal.") + suffix;
        m_connectionName = QStringLiteral("fake-portal-") + suffix;
        m_bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName));
    }
    ~FakePortalServer() override
    {
        m_bus->unregisterService(m_service);
        m_bus->unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        m_bus.reset();
        QDBusConnection::disconnectFromBus(m_connectionName);
    }

    bool start()
    {
        return m_bus->isConnected()
               && m_bus->registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
               && m_bus->registerService(m_service);
    }
    const QString& service() const { return m_service; }

    // The user clicks the notice or a button; the target and, with a token, the
    // platform data follow as newer portals send them.
    void invoke(const QString& id, const QString& action, const QString& target, const QString& token = {})
    {
        QVariantList parameters{target};
        if (!token.isEmpty())
            parameters << QVariantMap{{QStringLiteral("activation-token"), token}};
        Q_EMIT ActionInvoked(id, action, parameters);
    }

public Q_SLOTS:
    void AddNotification(const QString& id, const QVariantMap& notification)
    {
        Shown s{id, notification, {}};
        const QVariant buttons = notification.value(QStringLiteral("buttons"));
        if (buttons.canConvert<QDBusArgument>())
            buttons.value<QDBusArgument>() >> s.buttons;
        shown.push_back(s);
    }
    void RemoveNotification(const QString& id) { removed << id; }

Q_SIGNALS:
    void ActionInvoked(const QString& id, const QString& action, const QVariantList& parameter);

private:
    QString m_service;
    QString m_connectionName;
    std::unique_ptr<QDBusConnection> m_bus;
};

} // namespace qelt::test
