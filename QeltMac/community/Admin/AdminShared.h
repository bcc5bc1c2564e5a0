#pragma once
// What the admin pages share: the reload button of their header, pressed by Ctrl+R
// anywhere in the page and taking no second press until the reload it started has
// ended, the plate their lists' entries are painted on, the way to a person, the keys of
// a focused card, and the height of a card's wrapped text.

#include "ChatSearch/DirectChatPort.h"

#include <QtCore/QRect>
#include <QtCore/qnamespace.h>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <algorithm>
#include <functional>
#include <optional>

class QAbstractItemView;
class QFont;
class QPainter;
class QRectF;
class QWidget;

namespace qelt {

class IconButton;
class PaneNavigator;
struct KitColors;

struct AdminRefreshButton {
    static inline const QString help = QStringLiteral("Обновить (Ctrl+R)");
    // The button for `page`'s header: a press starts `reload` and the button waits, unable,
    // until told the reload ended.
    static IconButton* make(QWidget* page, std::function<void()> reload);
    static void ended(IconButton* button);
};

// The plate of an entry of the admin lists: the hover fill under a border of the input
// colour while the pointer is over it, the card's fill under the divider otherwise.
struct AdminHoverCard {
    static constexpr double radius = 12;
    static constexpr int padding = 14;
    static QColor fill(bool hover, const KitColors& colors);
    static QColor border(bool hover, const KitColors& colors);
    // `box` is the plate's outline; `focused` adds the outline of the card the keys are on.
    static void paint(QPainter& p, const QRectF& box, bool hover, bool focused, const KitColors& colors);
};

// How an admin page reaches a person beyond it.
struct AdminPeopleLinks {
    // The private chat with the person, which the page's port opens: once it is there the
    // page's pane closes (when it can) and the main window shows the chat.
    DirectChatPort::Links directChat;
    // Opens the person's card over the main window; false while no card can be shown.
    std::function<bool(const QString& userId, PaneNavigator* nav)> openUserCard;
};

// The keys of the focused card of an admin list, whose arrows move between the cards:
// Return gives the card's at-once answer, Delete its removing one (which asks first).
// The focused card is outlined only while the keyboard is in use (RowKeys::inKeyboardUse).
struct AdminCardKeys {
    enum class Key { accept, remove };
    // `press` gets the focused row and answers whether the card took the key; a key it
    // does not take goes on to the list.
    static void install(QAbstractItemView* list, std::function<bool(int row, Key key)> press);
    // The key's meaning on a card; none for another key or with a modifier.
    static std::optional<Key> meaning(int key, Qt::KeyboardModifiers modifiers);
};

// The private chat with a person, from an admin page, through the page's port: once the chat is
// there the page's pane closes (when `nav` can close it) and the main window shows the chat; a
// failure comes as the port's `failed` text, for the page's toast. Returns at once.
void openAdminDirectChat(DirectChatPort& chats, const QString& userId, const QString& title, PaneNavigator* nav);

// The height of `text` wrapped at `width`.
int adminTextHeight(const QFont& font, const QString& text, int width);

// An admin queue's list: its cards in a column of at most `maxWidth` (the sides' padding
// included) centred in the row, `side` in from the column's edges, `halfGap` above and below
// each card (so two cards stand twice that apart), and `edge` at the list's ends.
struct AdminListColumn {
    static constexpr int side = 24;
    static constexpr int halfGap = 5;
    static constexpr int edge = 18;
    // What the first card adds above and the last below.
    static constexpr int leadAtEnds = edge - halfGap;
    int maxWidth;

    int width(int rowWidth) const { return std::min(rowWidth, maxWidth); }
    // The column within the row.
    QRect in(const QRect& row) const
    {
        const int w = width(row.width());
        return QRect(row.left() + (row.width() - w) / 2, row.top(), w, row.height());
    }
};

} // namespace qelt
