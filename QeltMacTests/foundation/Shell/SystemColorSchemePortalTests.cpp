// The desktop portal's colour scheme, from a stand-in portal on the test's private
// session bus.

#include "Shell/SystemColorScheme.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVariant>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace qelt;

namespace {

class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint scheme = 1;
public Q_SLOTS:
    QDBusVariant Read(const QString& nameSpace, const QString& key)
    {
        if (nameSpace == SystemColorScheme::appearanceNamespace && key == SystemColorScheme::colorSchemeKey)
            // Older portals answer a variant inside the variant.
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(scheme))));
        return QDBusVariant(QVariant(0u));
    }
};

} // namespace

TEST(SystemColorSchemePortal, ReadsThePortalAndFollowsItsChanges)
{
    // The portal on a connection of its own, as a separate program would be.
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"));
    ASSERT_TRUE(bus.isConnected());
    FakePortal portal;
    ASSERT_TRUE(bus.registerObject(SystemColorScheme::portalPath, &portal, QDBusConnection::ExportAllSlots));
    // Another test of the same bus may hold the portal's name for a moment.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bus.registerService(SystemColorScheme::portalService); }, 30000));

    SystemColorScheme scheme;
    QSignalSpy changed(&scheme, &SystemColorScheme::preferenceChanged);
    ASSERT_TRUE(changed.wait(10000));
    EXPECT_EQ(scheme.portalPreference(), true);
    EXPECT_TRUE(scheme.isDark());

    QDBusMessage signal = QDBusMessage::createSignal(SystemColorScheme::portalPath, SystemColorScheme::settingsInterface,
                                                     QStringLiteral("SettingChanged"));
    signal << SystemColorScheme::appearanceNamespace << SystemColorScheme::colorSchemeKey
           << QVariant::fromValue(QDBusVariant(QVariant(2u)));
    ASSERT_TRUE(bus.send(signal));
    ASSERT_TRUE(changed.wait(10000));
    EXPECT_EQ(scheme.portalPreference(), false);
    EXPECT_FALSE(scheme.isDark());

    bus.unregisterService(SystemColorScheme::portalService);
    bus.unregisterObject(SystemColorScheme::portalPath);
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
}

#include "SystemColorSchemePortalTests.moc"
