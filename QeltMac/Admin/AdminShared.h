#pragma once
// What the admin pages share: the reload button of their header, pressed by Ctrl+R
// anywhere in the page and taking no second press until the reload it started has
// ended, the keys of a focused card, and the height of a card's wrapped text.

#include <QtCore/qnamespace.h>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QAbstractItemView;
class QFont;
class QWidget;

namespace qelt {

class IconButton;

struct AdminRefreshButton {
    static inline const QString help = QStringLiteral("Обновить (Ctrl+R)");
    // The button for `page`'s header; `reload` holds what it reloads.
    static IconButton* make(QWidget* page, std::function<QCoro::Task<void>()> reload);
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

// The height of `text` wrapped at `width`.
int adminTextHeight(const QFont& font, const QString& text, int width);

} // namespace qelt
