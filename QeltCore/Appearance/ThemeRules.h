#pragma once
// The server's themes as the theme controller sees them, and the rules that pick the
// pair of palettes in force from them.

#include "Appearance/Palette.h"
#include "Appearance/ThemeAppearance.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace qelt {

struct ServerTheme {
    // The id that /themes/apply/ takes for the built-in default theme.
    static inline const QString applyDefaultId = QStringLiteral("default");

    QString id;
    QString name;
    bool isDefault = false;
    bool isPreset = false;
    // The group whose light and dark variants this theme is one of.
    QString groupKey;
    std::optional<Palette> palette;

    friend bool operator==(const ServerTheme&, const ServerTheme&) = default;
};

struct ThemeGroup {
    QString key;
    std::optional<ServerTheme> light;
    std::optional<ServerTheme> dark;

    friend bool operator==(const ThemeGroup&, const ThemeGroup&) = default;
};

struct ThemeEvent {
    enum class Kind { defaultChanged, updated, created, deleted };
    Kind kind = Kind::updated;
    // The theme the event names; for a deletion often only its id.
    std::optional<ServerTheme> theme;
    QString themeId;

    friend bool operator==(const ThemeEvent&, const ThemeEvent&) = default;
};

namespace ThemeRules {
// Whether the event touches the pair in force: a changed or new theme of one of the
// pair's palettes or of its group, a deleted palette of the pair, or a new default
// while the user keeps no theme of their own.
bool pairNeedsRestore(const ThemeEvent& event, const ThemePair& pair, const std::optional<QString>& userThemeId);
} // namespace ThemeRules

namespace ThemePairs {
struct Restored {
    ThemePair pair;
    bool chosenIsDark = false;

    friend bool operator==(const Restored&, const Restored&) = default;
};

// The pair of the user's theme, else of the list's default theme; none when the list
// holds neither with a palette.
std::optional<Restored> restored(const QList<ServerTheme>& themes, const std::optional<QString>& userThemeId);
// The pair of a group; a side the group lacks comes from the list's same group, else
// from the built-in palette of that mode.
ThemePair pair(const ThemeGroup& group, const QList<ServerTheme>& themes);
// The group's dark theme id while dark is on, else its light one; the other side when
// that one is missing; none when the group holds neither.
std::optional<QString> themeIdToRemember(const ThemeGroup& group, bool darkNow);
} // namespace ThemePairs

} // namespace qelt
