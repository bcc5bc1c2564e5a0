#pragma once
// Whether the device saves power, for the wallpaper motion: on battery (UPower) with
// the power-saver profile (power-profiles-daemon, under either of its bus names), read
// without blocking and followed. Without an answer from both it is off.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class BusSignals;

class LowPowerMode : public QObject {
    Q_OBJECT
public:
    static inline const QString upowerService = QStringLiteral("org.freedesktop.UPower");
    static inline const QString upowerPath = QStringLiteral("/org/freedesktop/UPower");
    static inline const QString profilesService = QStringLiteral("net.hadess.PowerProfiles");
    static inline const QString profilesPath = QStringLiteral("/net/hadess/PowerProfiles");
    static inline const QString newProfilesService = QStringLiteral("org.freedesktop.UPower.PowerProfiles");
    static inline const QString newProfilesPath = QStringLiteral("/org/freedesktop/UPower/PowerProfiles");

    // The system bus unless another is given (tests).
    explicit LowPowerMode(QObject* parent = nullptr);
    LowPowerMode(QDBusConnection bus, QObject* parent);

    bool isOn() const { return decide(m_onBattery, m_profile); }
    static bool decide(const std::optional<bool>& onBattery, const std::optional<QString>& profile);

Q_SIGNALS:
    void changed();

private:
    LowPowerMode(std::function<QDBusConnection()> bus, QObject* parent);
    void onPropertiesChanged(const QDBusMessage& message);
    void read(QDBusConnection bus, const QString& service, const QString& path, const QString& interface,
              const QString& property);
    void take(const QString& interface, const QString& property, const QVariant& value);

    std::shared_ptr<BusSignals> m_follow;
    std::optional<bool> m_onBattery;
    std::optional<QString> m_profile;
};

} // namespace qelt
