#pragma once
// The pages of the settings hub: their identifiers, titles and how each one's row looks in
// the sidebar. Which view a page shows is the hub's host's to say (SettingsHubLinks::page).

#include "Appearance/ThemeAppearance.h"

#include <QtCore/QString>
#include <QtGui/QColor>

#include <array>
#include <optional>

namespace qelt {

enum class SettingsPage {
    profile,
    appearance,
    notifications,
    calls,
    events,
    storage,
    privacy,
    security,
    moderation,
    reports,
    statuses,
    adminPanel,
    shortcuts,
    launchAtLogin,
    rules,
    updates,
    about,
};

namespace SettingsPages {

static inline const QString storageTitle = QStringLiteral("Данные и хранилище");
static inline const QString shortcutsTitle = QStringLiteral("Горячие клавиши");
static inline const QString launchAtLoginTitle = QStringLiteral("Запуск при входе");
static inline const QString updatesTitle = QStringLiteral("Обновление");

// Every page in declaration order.
const std::array<SettingsPage, 17>& all();
QString raw(SettingsPage page);
// Only the exact identifiers give a page.
std::optional<SettingsPage> fromRaw(const QString& raw);
QString title(SettingsPage page);
QString icon(SettingsPage page);
QColor tint(SettingsPage page);
// Seen by administrators only.
bool adminOnly(SettingsPage page);
// The appearance row's value for the mode in force.
QString appearanceValue(ThemeMode mode);

} // namespace SettingsPages

} // namespace qelt
