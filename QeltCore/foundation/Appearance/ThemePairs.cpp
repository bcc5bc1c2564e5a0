/*
 * Builds light and dark palette pairs, stores and restores them as JSON, and groups a flat theme
 * list into families. A list goes through groups() to find the group of a theme, and pair() then
 * turns that group into two palettes, filling an empty side from the same list or from the
 * built-in palettes. Groups refer to themes by position in a shared list, so they stay usable
 * after the caller's list is gone.
 */
#include "Appearance/ThemePairs.h"

#include "Values/DecodingError.h"

#include <QtCore/QHash>

namespace qelt {

ThemePair ThemePair::defaultPair()
{
    return ThemePair{QStringLiteral("emerald"), Palette::lightDefault(), Palette::darkDefault()};
}

QString ThemePair::keyOf(const Palette& palette)
{
    // The prefix keeps an id apart from an equal family name: id "emerald" becomes "id:emerald"
    // and does not join the family "emerald". ThemePairs::key() must build keys the same way for
    // themes and palettes to match.
    return palette.family ? *palette.family : QStringLiteral("id:") + palette.id;
}

ThemePair ThemePair::single(const Palette& palette)
{
    if (palette.isDark())
        return ThemePair{keyOf(palette), Palette::lightDefault(), palette};
    return ThemePair{keyOf(palette), palette, Palette::darkDefault()};
}

bool ThemePair::contains(const std::optional<QString>& paletteId) const
{
    return paletteId && (*paletteId == light.id || *paletteId == dark.id);
}

JSONValue ThemePair::toJSON() const
{
    return JSONValue::object({{QStringLiteral("key"), key},
                              {QStringLiteral("light"), PaletteJSON::storing(light).toJSON()},
                              {QStringLiteral("dark"), PaletteJSON::storing(dark).toJSON()}});
}

ThemePair ThemePair::fromJSON(const JSONValue& json)
{
    if (!json.object())
        throw DecodingError::mismatch({}, "object", json);
    const auto side = [&](const char* name) {
        const JSONValue* value = json.find(QString::fromLatin1(name));
        // A null side counts as missing, so it is reported under its own name before any palette
        // decoding.
        if (!value || value->isNull())
            throw DecodingError(DecodingError::Kind::keyNotFound, {QString::fromLatin1(name)},
                                QStringLiteral("A stored pair needs both palettes."));
        return Palette::decoded(*value);
    };
    ThemePair pair;
    pair.light = side("light");
    pair.dark = side("dark");
    const JSONValue& key = json[u"key"];
    // The fallback key comes from the light palette, so both sides have to be read first.
    pair.key = key.kind() == JSONValue::Kind::String ? *key.stringValue() : ThemePair::keyOf(pair.light);
    return pair;
}

QString ThemeGroup::title() const
{
    if (light)
        return light->name;
    if (dark)
        return dark->name;
    return QStringLiteral("Тема");
}

bool ThemeGroup::isDefault() const { return (light && light->isDefault) || (dark && dark->isDefault); }

QString ThemePairs::key(const ServerTheme& theme)
{
    const auto family = theme.family();
    return family ? *family : QStringLiteral("id:") + theme.id;
}

// Light A, dark B and light C of the family "ocean" give two groups: "ocean" with A and B, then
// "id:C" with C alone.
QList<ThemeGroup> ThemePairs::groups(const QList<ServerTheme>& themes)
{
    QList<ThemeGroup> ordered;
    QHash<QString, qsizetype> indexOf;
    // Each theme adds at most one group, so the list's size is enough room for both containers.
    ordered.reserve(themes.size());
    indexOf.reserve(themes.size());
    // A group under a new key is appended; one under a key already there replaces the
    // group at its place. Groups refer to the themes of the list; none is copied.
    const auto place = [&](QString key, const ServerTheme& theme, qsizetype at) {
        const auto found = indexOf.constFind(key);
        ThemeGroup* group;
        if (found == indexOf.constEnd()) {
            // The size before appending is the new group's position. Positions are stored rather
            // than pointers, and the key is copied here because it is moved into the group
            // afterwards.
            indexOf.insert(key, ordered.size());
            group = &ordered.emplaceBack();
            group->key = std::move(key);
        } else {
            group = &ordered[*found];
            // Both sides are emptied because the new theme fills just one; the other would
            // otherwise survive from the replaced group.
            group->light.reset();
            group->dark.reset();
        }
        (theme.isDark() ? group->dark : group->light) = ListedTheme(themes, at);
    };
    for (qsizetype at = 0; at < themes.size(); ++at) {
        const ServerTheme& theme = themes.at(at);
        auto family = theme.family();
        if (!family) {
            place(QStringLiteral("id:") + theme.id, theme, at);
            continue;
        }
        const auto found = indexOf.constFind(*family);
        if (found != indexOf.constEnd()) {
            ListedTheme& side = theme.isDark() ? ordered[*found].dark : ordered[*found].light;
            if (!side) {
                // A free side is filled in place, so the group keeps the position of its first
                // theme.
                side = ListedTheme(themes, at);
                continue;
            }
            // That side is taken: the later theme stands alone.
            place(QStringLiteral("id:") + theme.id, theme, at);
            continue;
        }
        place(std::move(*family), theme, at);
    }
    return ordered;
}

std::optional<ThemeGroup> ThemePairs::group(const std::optional<QString>& themeId, const QList<ServerTheme>& themes)
{
    // Without an id there is no group: an absent id would otherwise match any group
    // that lacks a side.
    if (!themeId)
        return std::nullopt;
    // The groups are rebuilt on each call and belong to this loop, so the match can be moved out.
    for (ThemeGroup& group : groups(themes))
        if ((group.light && group.light->id == *themeId) || (group.dark && group.dark->id == *themeId))
            return std::move(group);
    return std::nullopt;
}

std::optional<ServerTheme> ThemePairs::pickForMode(const QList<ServerTheme>& themes, bool dark)
{
    for (const ServerTheme& theme : themes)
        if (theme.isDefault) {
            if (theme.isDark() == dark)
                return theme;
            // The first default theme alone decides: with the wrong darkness it ends the search,
            // and later defaults get no preference over other themes. A light default asked for
            // dark thus yields the first dark theme.
            break;
        }
    for (const ServerTheme& theme : themes)
        if (theme.isDark() == dark)
            return theme;
    return std::nullopt;
}

ThemePair ThemePairs::pair(const ThemeGroup& group, const QList<ServerTheme>& themes)
{
    const auto sideOf = [&](bool dark) {
        const ListedTheme& own = group.side(dark);
        // The group's own theme comes first; a borrowed one may belong to another family, yet the
        // pair keeps the group's key.
        const std::optional<ServerTheme> theme = own ? own.toOptional() : pickForMode(themes, dark);
        return theme ? theme->palette() : Palette::base(dark ? Palette::Mode::dark : Palette::Mode::light);
    };
    return ThemePair{group.key, sideOf(false), sideOf(true)};
}

} // namespace qelt
