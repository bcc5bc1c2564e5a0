/*
 * Answers questions about a settings page, such as its stored key, icon, tint, title and whether
 * it is for administrators, from one constant table and one switch. The lookups by page use the
 * enum value as an index into the table, while the lookup by key scans it. Titles come from the
 * switch, so a new page needs a table row, a case there and a larger array size in the page list.
 * Nothing here changes after it is built.
 */
#include "SettingsViews/SettingsPage.h"

#include "Account/LegalTexts.h"
#include "Account/ProfileTexts.h"
#include "Account/SecurityTexts.h"
#include "Account/SettingsTexts.h"
#include "ViewKit/HubKit.h"

namespace qelt::SettingsPages {

namespace {

struct Row {
    SettingsPage page;
    const char* raw;
    const char* icon;
    // A function rather than a stored colour, so the tint is worked out at each request and not
    // when the table is initialised.
    QColor (*tint)();
    bool adminOnly;
};

// In declaration order. The complaints title is written out here: its catalogue lives in
// the chats wing, above this one.
const Row rows[] = {
    {SettingsPage::profile, "profile", "person.crop.circle", HubTint::gray, false},
    {SettingsPage::appearance, "appearance", "paintpalette.fill", HubTint::purple, false},
    {SettingsPage::notifications, "notifications", "bell.fill", HubTint::red, false},
    {SettingsPage::calls, "calls", "phone.fill", HubTint::green, false},
    {SettingsPage::events, "events", "calendar", HubTint::orange, false},
    {SettingsPage::storage, "storage", "internaldrive.fill", HubTint::blue, false},
    {SettingsPage::privacy, "privacy", "eye.fill", HubTint::indigo, false},
    {SettingsPage::security, "security", "lock.fill", HubTint::gray, false},
    {SettingsPage::moderation, "moderation", "checkmark.shield.fill", HubTint::green, true},
    {SettingsPage::reports, "reports", "exclamationmark.bubble.fill", HubTint::red, true},
    {SettingsPage::statuses, "statuses", "timer", HubTint::pink, true},
    {SettingsPage::adminPanel, "adminPanel", "person.crop.circle.badge.checkmark", HubTint::gray, true},
    {SettingsPage::shortcuts, "shortcuts", "command", HubTint::gray, false},
    {SettingsPage::launchAtLogin, "launchAtLogin", "power", HubTint::blue, false},
    {SettingsPage::rules, "rules", "doc.text.fill", HubTint::teal, false},
    {SettingsPage::updates, "updates", "arrow.triangle.2.circlepath", HubTint::blue, false},
    {SettingsPage::about, "about", "info.circle.fill", HubTint::gray, false},
};

// The index is unchecked, so the table must hold one row per enum value, in the same order and
// counted from 0. With two rows swapped, each of the two pages would show the other's icon and
// tint and carry its key.
const Row& row(SettingsPage page)
{
    return rows[int(page)];
}

} // namespace

const std::array<SettingsPage, 17>& all()
{
    // Filled on the first call and shared by later ones, so the returned reference stays valid.
    // The loop runs to the array's size, not the table's: 17 must equal the number of rows, or
    // pages are dropped or the read runs past the end.
    static const std::array<SettingsPage, 17> pages = [] {
        std::array<SettingsPage, 17> list{};
        for (std::size_t i = 0; i < list.size(); ++i)
            list[i] = rows[i].page;
        return list;
    }();
    return pages;
}

QString raw(SettingsPage page)
{
    return QString::fromLatin1(row(page).raw);
}

std::optional<SettingsPage> fromRaw(const QString& raw)
{
    // The match is exact and case-sensitive: "adminPanel" gives its page, "adminpanel" gives
    // nullopt, as does an empty string.
    for (const Row& r : rows)
        if (raw == QLatin1String(r.raw))
            return r.page;
    return std::nullopt;
}

QString title(SettingsPage page)
{
    switch (page) {
    case SettingsPage::profile: return SettingsTexts::profile;
    case SettingsPage::appearance: return SettingsTexts::appearance;
    case SettingsPage::notifications: return SettingsTexts::notifications;
    case SettingsPage::calls: return SettingsTexts::calls;
    case SettingsPage::events: return SettingsTexts::events;
    case SettingsPage::storage: return storageTitle;
    case SettingsPage::privacy: return SettingsTexts::privacy;
    case SettingsPage::security: return SecurityTexts::title;
    case SettingsPage::moderation: return SettingsTexts::moderation;
    case SettingsPage::reports: return QStringLiteral("Жалобы");
    case SettingsPage::statuses: return SettingsTexts::statuses;
    case SettingsPage::adminPanel: return ProfileTexts::adminPanel;
    case SettingsPage::shortcuts: return shortcutsTitle;
    case SettingsPage::launchAtLogin: return launchAtLoginTitle;
    case SettingsPage::rules: return LegalTexts::rulesTitle;
    case SettingsPage::updates: return updatesTitle;
    case SettingsPage::about: return SettingsTexts::about;
    }
    // Reached only by a value outside the cases above, which gets a null string as its title.
    return {};
}

QString icon(SettingsPage page)
{
    return QString::fromLatin1(row(page).icon);
}

QColor tint(SettingsPage page)
{
    return row(page).tint();
}

bool adminOnly(SettingsPage page)
{
    // Only reports the flag; the caller has to compare it with the user's role.
    return row(page).adminOnly;
}

QString appearanceValue(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::system: return QStringLiteral("Как в системе");
    case ThemeMode::light: return QStringLiteral("Светлая");
    case ThemeMode::dark: return QStringLiteral("Тёмная");
    case ThemeMode::schedule: return QStringLiteral("По расписанию");
    }
    return {};
}

} // namespace qelt::SettingsPages
