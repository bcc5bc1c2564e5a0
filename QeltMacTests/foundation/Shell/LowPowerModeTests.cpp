#include "Shell/LowPowerMode.h"
#include "Shell/DBusVariant.h"

#include "../../wiring/Services/Eventually.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusVariant>
#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

class FakeUPower : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UPower")
    Q_PROPERTY(bool OnBattery READ onBattery)
public:
    bool onBattery() const { return battery; }
    bool battery = true;
};

class FakeProfiles : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "net.hadess.PowerProfiles")
    Q_PROPERTY(QString ActiveProfile READ activeProfile)
public:
    QString activeProfile() const { return profile; }
    QString profile = QStringLiteral("power-saver");
};

} // namespace

TEST(LowPowerMode, OnlyOnBatteryWithThePowerSaverProfile)
{
    const struct {
        std::optional<bool> battery;
        std::optional<QString> profile;
        bool on;
    } cases[] = {
        {true, QStringLiteral("power-saver"), true},
        {true, QStringLiteral("balanced"), false},
        {false, QStringLiteral("power-saver"), false},
        {std::nullopt, QStringLiteral("power-saver"), false},
        {true, std::nullopt, false},
        {std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LowPowerMode::decide(c.battery, c.profile), c.on);
    EXPECT_EQ(unwrappedDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(true)))), QVariant(true));
}

TEST(LowPowerMode, ReadsAndFollowsTheServicesOnTheBus)
{
    QDBusConnection services = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-power"));
    if (!services.isConnected())
        GTEST_SKIP() << "no session bus";
    FakeUPower upower;
    FakeProfiles profiles;
    ASSERT_TRUE(services.registerObject(LowPowerMode::upowerPath, &upower, QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(services.registerObject(LowPowerMode::profilesPath, &profiles, QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(services.registerService(LowPowerMode::upowerService));
    ASSERT_TRUE(services.registerService(LowPowerMode::profilesService));

    LowPowerMode mode(QDBusConnection::sessionBus(), nullptr);
    ASSERT_TRUE(eventually([&] { return mode.isOn(); }));

    int changes = 0;
    QObject::connect(&mode, &LowPowerMode::changed, &mode, [&] { ++changes; });
    QDBusMessage plugged = QDBusMessage::createSignal(LowPowerMode::upowerPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("PropertiesChanged"));
    plugged << QStringLiteral("org.freedesktop.UPower") << QVariantMap{{QStringLiteral("OnBattery"), false}}
            << QStringList();
    ASSERT_TRUE(services.send(plugged));
    ASSERT_TRUE(eventually([&] { return !mode.isOn(); }));
    EXPECT_EQ(changes, 1);

    services.unregisterService(LowPowerMode::upowerService);
    services.unregisterService(LowPowerMode::profilesService);
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-power"));
}

#include "LowPowerModeTests.moc"
