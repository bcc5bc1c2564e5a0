#pragma once
// Whether the desktop prefers dark: the desktop portal's "color-scheme" setting,
// read without blocking and followed, else the lightness of the application palette.

#include <QtCore/QObject>
#include <QtCore/QVariant>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVariant>
#include <QtGui/QPalette>

#include <memory>
#include <optional>

namespace qelt {

class BusSignals;

class SystemColorScheme : public QObject {
    Q_OBJECT
public:
    static inline const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
    static inline const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
    static inline const QString colorSchemeKey = QStringLiteral("color-scheme");

    explicit SystemColorScheme(QObject* parent = nullptr);

    // The portal's answer when it gave a preference, else the palette's lightness.
    bool isDark() const;
    std::optional<bool> portalPreference() const { return m_portal; }

    // 1 prefers dark, 2 prefers light, 0 (no preference) and anything else: none.
    // Nested variants, as some portal versions answer, are unwrapped.
    static std::optional<bool> darkFromPortalValue(const QVariant& value);
    static bool paletteLooksDark(const QPalette& palette);

Q_SIGNALS:
    // The portal answered or its setting changed.
    void preferenceChanged();

private:
    void read(QDBusConnection bus);
    void onSettingChanged(const QDBusMessage& message);

    std::optional<bool> m_portal;
    std::shared_ptr<BusSignals> m_follow;
};

} // namespace qelt
