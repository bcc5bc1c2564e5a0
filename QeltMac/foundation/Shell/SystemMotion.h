#pragma once
// Whether the desktop asks for reduced motion: GNOME's "enable-animations" turned off or
// KDE's animation speed set to instant, read through the desktop portal's settings
// without blocking and followed. Without an answer, motion is allowed.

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

class SystemMotion : public QObject {
    Q_OBJECT
public:
    static inline const QString gnomeNamespace = QStringLiteral("org.gnome.desktop.interface");
    static inline const QString gnomeKey = QStringLiteral("enable-animations");
    static inline const QString kdeNamespace = QStringLiteral("org.kde.kdeglobals.KDE");
    static inline const QString kdeKey = QStringLiteral("AnimationDurationFactor");

    // The session bus unless another is given (tests).
    explicit SystemMotion(QObject* parent = nullptr);
    SystemMotion(QDBusConnection bus, QObject* parent);

    bool reduceMotion() const { return decide(m_gnomeAnimations, m_kdeFactor); }
    // Reduced when either desktop says so; an unreadable or missing value says nothing.
    static bool decide(const std::optional<bool>& gnomeAnimations, const std::optional<double>& kdeFactor);

Q_SIGNALS:
    void changed();

private:
    SystemMotion(std::function<QDBusConnection()> bus, QObject* parent);
    void onSettingChanged(const QDBusMessage& message);
    void read(QDBusConnection bus, const QString& nameSpace, const QString& key);
    void take(const QString& nameSpace, const QString& key, const QVariant& value);

    std::shared_ptr<BusSignals> m_follow;
    std::optional<bool> m_gnomeAnimations;
    std::optional<double> m_kdeFactor;
};

} // namespace qelt
