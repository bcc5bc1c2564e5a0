#pragma once
// What a realtime theme event means for the pair in force, and which palette a theme
// list restores. Stateless.

#include "Appearance/Palette.h"
#include "Appearance/ServerTheme.h"
#include "Appearance/ThemePairs.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace qelt {

struct ThemeEventDecision {
    // A palette to apply at once: the event carries the one now shown.
    std::optional<Palette> palette;
    bool reloadThemeList = false;
    bool reselectFromList = false;

    friend bool operator==(const ThemeEventDecision&, const ThemeEventDecision&) = default;
};

namespace ThemeRules {
// A new default while the user follows the default; a change to a theme of the pair
// (by id) or of its family; a deleted palette of the pair.
bool pairNeedsRestore(const ThemeEvent& event, const ThemePair& pair, const std::optional<QString>& userThemeId);
// The palette of the user's theme, else of the first default, else of the first theme.
std::optional<Palette> restoredPalette(const QList<ServerTheme>& themes, const std::optional<QString>& userThemeId);
ThemeEventDecision decision(const ThemeEvent& event, const QString& currentPaletteId,
                            const std::optional<QString>& userThemeId);
} // namespace ThemeRules

} // namespace qelt
