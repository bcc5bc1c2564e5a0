#pragma once
// A notification service of our own on the test's session bus, under a name of the
// test's own so that tests running side by side never share one. It records what it
// is asked to show and answers as a desktop would: clicks, replies, dismissals.

#include <QtCore/QAtomicInt>
#include <QtCore/QCoreApplication>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>

#include <vector>

namespace qelt::test {

class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        uint id = 0;
        uint replaces = 0;
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int imageWidth = 0; // of "image-data"; 0 without one
        int imageHeight = 0;
        int imageBytes = 0;
    };

    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    std::vector<Shown> shown;
    std::vector<uint> closedIds;

    explicit FakeNotificationServer(QObject* parent = nullptr)
        : QObject(parent)
    {
        static QAtomicInt counter;
        const QString suffix = QStringLiteral("p%1n%2").arg(QCoreApplication::applicationPid()).arg(counter.fetchAndAddOrdered(1));
        m_service = QStringLiteral("ru.soluvan.qelt.test.Notifications.") + suffix;
        m_connectionName = QStringLiteral("fake-notifications-") + suffix;
        m_bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName));
    }
    ~FakeNotificationServer() override
    {
        stop();
        m_bus.reset();
        QDBusConnection::disconnectFromBus(m_connectionName);
    }

    bool start()
    {
        return m_bus->isConnected()
               && m_bus->registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
               && m_bus->registerService(m_service);
    }
    void stop()
    {
        m_bus->unregisterService(m_service);
        m_bus->unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }
    const QString& service() const { return m_service; }

    // The user clicks a button (or the notice, "default").
    // With a token, the desktop's activation token comes first, as it does on Wayland.
    void invoke(uint id, const QString& action, const QString& token = {})
    {
        if (!token.isEmpty())
            Q_EMIT ActivationToken(id, token);
        Q_EMIT ActionInvoked(id, action);
    }
    void reply(uint id, const QString& text) { Q_EMIT NotificationReplied(id, text); }
    void dismiss(uint id) { Q_EMIT NotificationClosed(id, 2); }
    // The ids still on screen.
    std::vector<uint> open() const
    {
        std::vector<uint> out;
        for (const Shown& s : shown) {
            if (std::find(closedIds.begin(), closedIds.end(), s.id) == closedIds.end()
                && std::find(out.begin(), out.end(), s.id) == out.end())
                out.push_back(s.id);
        }
        return out;
    }

public Q_SLOTS:
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString& appName, uint replacesId, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int)
    {
        Shown s{replacesId != 0 ? replacesId : ++m_next, replacesId, appName, summary, body, actions, hints};
        const QVariant image = hints.value(QStringLiteral("image-data"));
        if (image.canConvert<QDBusArgument>()) {
            const QDBusArgument arg = image.value<QDBusArgument>();
            int rowStride = 0, bits = 0, channels = 0;
            bool alpha = false;
            QByteArray data;
            arg.beginStructure();
            arg >> s.imageWidth >> s.imageHeight >> rowStride >> alpha >> bits >> channels >> data;
            arg.endStructure();
            s.imageBytes = int(data.size());
        }
        shown.push_back(s);
        return s.id;
    }
    void CloseNotification(uint id)
    {
        closedIds.push_back(id);
        Q_EMIT NotificationClosed(id, 3);
    }

Q_SIGNALS:
    void ActionInvoked(uint id, const QString& action);
    void ActivationToken(uint id, const QString& token);
    void NotificationReplied(uint id, const QString& text);
    void NotificationClosed(uint id, uint reason);

private:
    QString m_service;
    QString m_connectionName;
    std::unique_ptr<QDBusConnection> m_bus;
    uint m_next = 0;
};

} // namespace qelt::test
