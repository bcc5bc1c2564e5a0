#pragma once
// What the call screen puts on each participant tile for keyboard and screen-reader users:
// the tile and everything in it become one element with one spoken label, a named focus
// action, at most two further named actions and, only when the tile has a sheet, the
// button role with its hint and a default action that opens the sheet. The keyboard
// reaches the same actions: Tab stops on the tile, Space opens the sheet, Return focuses.

#include <QtCore/QString>

#include <functional>
#include <vector>

class QWidget;

namespace qelt {

// With a constructor: GCC 12 destroys a braced aggregate of these twice in a list.
struct NamedAction {
    NamedAction(QString name, std::function<void()> run) : name(std::move(name)), run(std::move(run)) {}
    QString name;
    std::function<void()> run;
};

namespace ExtraActions {
inline constexpr int maxCount = 2;
// The first two entries, in order; a third and later ones are not offered.
std::vector<NamedAction> offered(const std::vector<NamedAction>& actions);
} // namespace ExtraActions

struct TileActions {
    QString label;
    // Empty when the tile has no sheet.
    std::function<void()> sheet;
    std::function<void()> focus;
    QString focusLabel;
    std::vector<NamedAction> extra;

    // Puts the actions on the tile, replacing any given before; the tile's accessible
    // element is asked for them each time, so a changed label is spoken at once.
    static void apply(QWidget& tile, TileActions actions);
    // The actions on the tile, none when nothing was applied.
    static const TileActions* of(const QWidget& tile);
};

} // namespace qelt
