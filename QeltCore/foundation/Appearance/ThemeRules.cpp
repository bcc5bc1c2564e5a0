/*
 * Picks the theme that a server list puts in force, and turns a theme event into what has to be
 * refreshed. Restoring a pair and restoring a single palette both choose through chosenTheme, so
 * the same list and user id lead both to the same theme. An event is judged by two independent
 * functions: one answers for a light and dark pair, the other for one palette id. Nothing is kept
 * between calls, so the caller passes in the list, pair and ids.
 */
#include "Appearance/ThemeRules.h"

namespace qelt {

namespace {

// Joins lambdas into one callable for std::visit; an event alternative that no lambda accepts
// fails to compile.
template<class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template<class... F>
Overloaded(F...) -> Overloaded<F...>;

// The user's theme, else the first default, else the first of the list.
const ServerTheme* chosenTheme(const QList<ServerTheme>& themes, const std::optional<QString>& userThemeId)
{
    // The result points into the caller's list and is valid only while that list lives unchanged.
    // Null means an empty list.
    if (themes.isEmpty())
        return nullptr;
    // An id that is not in the list falls through to the default.
    if (userThemeId)
        for (const ServerTheme& theme : themes)
            if (theme.id == *userThemeId)
                return &theme;
    for (const ServerTheme& theme : themes)
        if (theme.isDefault)
            return &theme;
    return &themes.front();
}

bool changeTouches(const std::optional<ThemeEventPayload>& payload, const ThemePair& pair)
{
    if (!payload)
        return false;
    if (pair.contains(payload->idIfString))
        return true;
    const auto family = payload->family();
    // A family settles the answer either way; the id key below is tried only without one.
    if (family)
        return *family == pair.key;
    if (!payload->idIfString)
        return false;
    // A theme without a family can still match a pair keyed by its own id: "a1" matches "id:a1".
    return QStringLiteral("id:") + *payload->idIfString == pair.key;
}

} // namespace

std::optional<ThemePairs::Restored> ThemePairs::restored(const QList<ServerTheme>& themes,
                                                        const std::optional<QString>& userThemeId)
{
    const ServerTheme* chosen = chosenTheme(themes, userThemeId);
    if (!chosen)
        return std::nullopt;
    for (const ThemeGroup& group : groups(themes))
        if ((group.light && group.light->id == chosen->id) || (group.dark && group.dark->id == chosen->id))
            return Restored{pair(group, themes), chosen->isDark()};
    return std::nullopt;
}

std::optional<QString> ThemePairs::themeIdToRemember(const ThemeGroup& group, bool darkNow)
{
    const ListedTheme& side = group.side(darkNow);
    const ListedTheme& theme = side ? side : group.light ? group.light : group.dark;
    // A default theme gives no id, since without one chosenTheme looks for the first default.
    if (!theme || theme->isDefault)
        return std::nullopt;
    return theme->id;
}

bool ThemeRules::pairNeedsRestore(const ThemeEvent& event, const ThemePair& pair,
                                  const std::optional<QString>& userThemeId)
{
    return std::visit(Overloaded{
                          [&](const ThemeEvent::DefaultChanged&) { return !userThemeId.has_value(); },
                          [&](const ThemeEvent::Updated& e) { return changeTouches(e.payload, pair); },
                          [&](const ThemeEvent::Created& e) { return changeTouches(e.payload, pair); },
                          [&](const ThemeEvent::Deleted& e) { return pair.contains(e.id); },
                      },
                      event.value);
}

std::optional<Palette> ThemeRules::restoredPalette(const QList<ServerTheme>& themes,
                                                   const std::optional<QString>& userThemeId)
{
    const ServerTheme* chosen = chosenTheme(themes, userThemeId);
    return chosen ? std::optional<Palette>(chosen->palette()) : std::nullopt;
}

ThemeEventDecision ThemeRules::decision(const ThemeEvent& event, const QString& currentPaletteId,
                                        const std::optional<QString>& userThemeId)
{
    return std::visit(
        Overloaded{
            [&](const ThemeEvent::DefaultChanged& e) {
                // A user with a theme id keeps the current palette here; only the list is
                // reloaded.
                const bool follows = !userThemeId && e.payload;
                return ThemeEventDecision{follows ? e.payload->palette() : std::nullopt, true, false};
            },
            [&](const ThemeEvent::Updated& e) {
                // A payload without a string id never equals the current one, so no palette is
                // applied.
                const bool current = e.payload && e.payload->idIfString == currentPaletteId;
                return ThemeEventDecision{current ? e.payload->palette() : std::nullopt, true, false};
            },
            [&](const ThemeEvent::Created&) { return ThemeEventDecision{std::nullopt, true, false}; },
            [&](const ThemeEvent::Deleted& e) {
                return ThemeEventDecision{std::nullopt, true, e.id == currentPaletteId};
            },
        },
        event.value);
}

} // namespace qelt
