#pragma once
// The pair of palettes the application applies (one light, one dark) and how the
// server's flat theme list is grouped into such pairs: a light theme and its dark twin
// share a family; a theme without family, or a second theme of a family's taken side,
// stands alone under "id:" and its id.

#include "Appearance/Palette.h"
#include "Appearance/ServerTheme.h"
#include "Values/JSONValue.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace qelt {

struct ThemePair {
    QString key;
    Palette light;
    Palette dark;

    // Key "emerald" with the two built-in palettes.
    static ThemePair defaultPair();
    // The palette's family as it stands, else "id:" and its id.
    static QString keyOf(const Palette& palette);
    // The palette on the side of its mode, the built-in default on the other.
    static ThemePair single(const Palette& palette);

    const Palette& pick(bool dark) const { return dark ? this->dark : light; }
    // Whether a present id is that of either palette.
    bool contains(const std::optional<QString>& paletteId) const;

    // {"key": ..., "light": stored palette, "dark": stored palette}.
    JSONValue toJSON() const;
    // Throws DecodingError when "light" or "dark" is missing or no palette object; a
    // missing or non-text key is the light palette's key.
    static ThemePair fromJSON(const JSONValue& json);

    friend bool operator==(const ThemePair&, const ThemePair&) = default;
};

// One theme of a decoded list, or none: held by a share of the list and its place in
// it rather than by a copy (a theme is a few dozen texts, and a list groups into as many
// groups as it has themes). Reads like an optional theme; equal when the themes are.
class ListedTheme {
public:
    ListedTheme() noexcept = default;
    ListedTheme(std::nullopt_t) noexcept {}
    ListedTheme(ServerTheme theme) : m_themes{std::move(theme)}, m_index(0) {}
    // The theme at `index` of `themes`, which must be in range.
    ListedTheme(const QList<ServerTheme>& themes, qsizetype index) : m_themes(themes), m_index(index) {}

    bool has_value() const { return m_index >= 0; }
    explicit operator bool() const { return has_value(); }
    // Only on a present theme. The list is only read, so its share is never detached.
    const ServerTheme& operator*() const { return m_themes.at(m_index); }
    const ServerTheme* operator->() const { return &m_themes.at(m_index); }
    void reset()
    {
        m_themes = QList<ServerTheme>();
        m_index = -1;
    }
    std::optional<ServerTheme> toOptional() const { return has_value() ? std::optional(**this) : std::nullopt; }

    friend bool operator==(const ListedTheme& a, const ListedTheme& b)
    {
        return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
    }
    friend bool operator==(const ListedTheme& a, std::nullopt_t) { return !a.has_value(); }

private:
    QList<ServerTheme> m_themes;
    qsizetype m_index = -1;
};

struct ThemeGroup {
    QString key;
    ListedTheme light;
    ListedTheme dark;

    // The light theme's name, else the dark one's, else "Тема".
    QString title() const;
    bool isDefault() const;
    const ListedTheme& side(bool dark) const { return dark ? this->dark : light; }

    friend bool operator==(const ThemeGroup&, const ThemeGroup&) = default;
};

namespace ThemePairs {
// The theme's family, else "id:" and its id.
QString key(const ServerTheme& theme);
// Groups in order of their first theme.
QList<ThemeGroup> groups(const QList<ServerTheme>& themes);
// The first group holding a theme of that id; none without an id.
std::optional<ThemeGroup> group(const std::optional<QString>& themeId, const QList<ServerTheme>& themes);
// The first default theme when it has that darkness, else the first theme that has it.
std::optional<ServerTheme> pickForMode(const QList<ServerTheme>& themes, bool dark);
// The group's themes' palettes, a missing side completed by pickForMode, else by the
// built-in palette of that mode; the key is the group's.
ThemePair pair(const ThemeGroup& group, const QList<ServerTheme>& themes);

struct Restored {
    ThemePair pair;
    bool chosenIsDark = false;

    friend bool operator==(const Restored&, const Restored&) = default;
};
// The pair of the family of the user's theme, else of the first default theme, else
// of the first theme; none for an empty list.
std::optional<Restored> restored(const QList<ServerTheme>& themes, const std::optional<QString>& userThemeId);
// The id the server should remember for the group: the side in force (else the light,
// else the dark theme); none when that theme is the server's default, so the user
// keeps following the default.
std::optional<QString> themeIdToRemember(const ThemeGroup& group, bool darkNow);
} // namespace ThemePairs

} // namespace qelt
