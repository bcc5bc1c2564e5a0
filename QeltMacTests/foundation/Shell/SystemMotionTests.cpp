// Reduced motion from the desktop portal's settings, from a stand-in portal on the
// test's private session bus.

#include "Shell/SystemColorScheme.h"
#include "Shell/SystemMotion.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusContext>
#include <QtDBus/QDBusError>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVariant>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace qelt;

namespace {

// Keeps only GNOME's key, as a GNOME desktop's portal does; the KDE key is unknown to it.
class GnomePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    bool animations = false;
public Q_SLOTS:
    QDBusVariant Read(const QString& nameSpace, const QString& key)
    {
        if (nameSpace == SystemMotion::gnomeNamespace && key == SystemMotion::gnomeKey)
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(animations))));
        sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such key"));
        return QDBusVariant(QVariant(0u));
    }
};

} // namespace

TEST(SystemMotion, EitherDesktopCanAskForStillness)
{
    const struct {
        std::optional<bool> gnomeAnimations;
        std::optional<double> kdeFactor;
        bool reduce;
    } cases[] = {
        {std::nullopt, std::nullopt, false},
        {true, std::nullopt, false},
        {false, std::nullopt, true},
        {std::nullopt, 1.0, false},
        {std::nullopt, 0.5, false},
        {std::nullopt, 0.0, true},
        {true, 0.0, true},
        {false, 1.0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SystemMotion::decide(c.gnomeAnimations, c.kdeFactor), c.reduce)
            << c.gnomeAnimations.value_or(-1) << " " << c.kdeFactor.value_or(-1);
}

TEST(SystemMotion, ReadsThePortalFollowsItsChangesAndIgnoresOtherSettings)
{
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("motion-portal"));
    if (!bus.isConnected())
        GTEST_SKIP() << "no session bus";
    GnomePortal portal;
    ASSERT_TRUE(bus.registerObject(SystemColorScheme::portalPath, &portal, QDBusConnection::ExportAllSlots));
    // Another test of the same bus may hold the portal's name for a moment.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bus.registerService(SystemColorScheme::portalService); }, 30000));

    SystemMotion motion;
    QSignalSpy changed(&motion, &SystemMotion::changed);
    ASSERT_TRUE(changed.wait(10000));
    EXPECT_TRUE(motion.reduceMotion());

    auto send = [&](const QString& nameSpace, const QString& key, const QVariant& value) {
        QDBusMessage signal = QDBusMessage::createSignal(SystemColorScheme::portalPath,
                                                         SystemColorScheme::settingsInterface,
                                                         QStringLiteral("SettingChanged"));
        signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
        ASSERT_TRUE(bus.send(signal));
    };
    // Another setting first, then the animations coming back: one change, for the second.
    send(SystemColorScheme::appearanceNamespace, SystemColorScheme::colorSchemeKey, QVariant(1u));
    send(SystemMotion::gnomeNamespace, SystemMotion::gnomeKey, QVariant(true));
    ASSERT_TRUE(changed.wait(10000));
    EXPECT_FALSE(motion.reduceMotion());
    EXPECT_EQ(changed.count(), 2);

    // KDE's instant animations reduce motion; a value of the wrong type says nothing.
    send(SystemMotion::kdeNamespace, SystemMotion::kdeKey, QVariant(0.0));
    ASSERT_TRUE(changed.wait(10000));
    EXPECT_TRUE(motion.reduceMotion());
    send(SystemMotion::kdeNamespace, SystemMotion::kdeKey, QVariant(QStringLiteral("0")));
    ASSERT_TRUE(changed.wait(10000));
    EXPECT_FALSE(motion.reduceMotion());

    bus.unregisterService(SystemColorScheme::portalService);
    bus.unregisterObject(SystemColorScheme::portalPath);
    QDBusConnection::disconnectFromBus(QStringLiteral("motion-portal"));
}

#include "SystemMotionTests.moc"
