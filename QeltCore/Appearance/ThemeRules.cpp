/*
 * Decides, from the server's theme list and its events, when the pair of palettes in force must be
 * rebuilt, what that pair is and which theme id to store. restored() finds one theme, wraps it as
 * a group with a single side and passes it to pair(), which fills both sides through paletteOr().
 * No state is kept between calls; the caller passes in the list, the pair and the user's id.
 */
#include "Appearance/ThemeRules.h"

namespace qelt {

bool ThemeRules::pairNeedsRestore(const ThemeEvent& event, const ThemePair& pair,
                                  const std::optional<QString>& userThemeId)
{
    // An empty id matches nothing, so an event without an id cannot hit a palette that has none
    // either.
    const auto isPairPalette = [&](const QString& id) {
        return !id.isEmpty() && (id == pair.light.id || id == pair.dark.id);
    };
    switch (event.kind) {
    case ThemeEvent::Kind::updated:
    case ThemeEvent::Kind::created:
        if (!event.theme || !event.theme->palette)
            return false;
        return isPairPalette(event.theme->palette->id)
               || (!event.theme->groupKey.isEmpty() && event.theme->groupKey == pair.key);
    case ThemeEvent::Kind::deleted:
        return isPairPalette(event.themeId)
               || (event.theme && event.theme->palette && isPairPalette(event.theme->palette->id));
    case ThemeEvent::Kind::defaultChanged:
        // The user's own theme outranks the default, so a new default matters just when no id is
        // kept.
        return !userThemeId || userThemeId->isEmpty();
    }
    return false;
}

namespace {

const ServerTheme* sideOf(const QList<ServerTheme>& themes, const QString& groupKey, Palette::Mode mode)
{
    for (const ServerTheme& theme : themes)
        if (theme.groupKey == groupKey && theme.palette && theme.palette->mode == mode)
            return &theme;
    return nullptr;
}

Palette paletteOr(const std::optional<ServerTheme>& theme, const QList<ServerTheme>& themes, const QString& key,
                  Palette::Mode mode)
{
    if (theme && theme->palette && theme->palette->mode == mode)
        return *theme->palette;
    if (const ServerTheme* found = sideOf(themes, key, mode))
        return *found->palette;
    return mode == Palette::Mode::dark ? Palette::darkDefault() : Palette::lightDefault();
}

} // namespace

std::optional<ThemePairs::Restored> ThemePairs::restored(const QList<ServerTheme>& themes,
                                                        const std::optional<QString>& userThemeId)
{
    const ServerTheme* chosen = nullptr;
    if (userThemeId && !userThemeId->isEmpty())
        for (const ServerTheme& theme : themes)
            if (theme.id == *userThemeId && theme.palette)
                chosen = &theme;
    // Also reached when the user's id is not in the list or its theme carries no palette.
    if (!chosen)
        for (const ServerTheme& theme : themes)
            if (theme.isDefault && theme.palette) {
                chosen = &theme;
                break;
            }
    if (!chosen)
        return std::nullopt;
    // A dark choice fills group.dark alone; pair() then looks for the light variant under the same
    // key.
    ThemeGroup group{chosen->groupKey, std::nullopt, std::nullopt};
    (chosen->palette->isDark() ? group.dark : group.light) = *chosen;
    return Restored{pair(group, themes), chosen->palette->isDark()};
}

ThemePair ThemePairs::pair(const ThemeGroup& group, const QList<ServerTheme>& themes)
{
    return ThemePair{group.key, paletteOr(group.light, themes, group.key, Palette::Mode::light),
                     paletteOr(group.dark, themes, group.key, Palette::Mode::dark)};
}

std::optional<QString> ThemePairs::themeIdToRemember(const ThemeGroup& group, bool darkNow)
{
    const auto& first = darkNow ? group.dark : group.light;
    const auto& second = darkNow ? group.light : group.dark;
    if (first)
        return first->id;
    // With dark on and no dark theme this gives the light one; with dark off the next check gives
    // the dark one.
    if (group.light)
        return group.light->id;
    if (second)
        return second->id;
    return std::nullopt;
}

} // namespace qelt
