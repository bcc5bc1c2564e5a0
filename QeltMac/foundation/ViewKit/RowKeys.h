#pragma once
// The keys of a list whose rows act as buttons. Space (and Select) opens the current row
// as Return does, Shift+F10 opens its menu as the menu key does, a list reached by the
// keyboard starts on its first row, and the current row shows its focus mark while the
// keyboard is in use: since a key was pressed in the list or the focus came by Tab, until
// the pointer presses in it. A pointer user sees the rows as before.

#include <QtCore/QString>
#include <QtCore/qnamespace.h>

#include <functional>
#include <optional>

class QAbstractItemView;
class QAbstractScrollArea;
class QKeyEvent;
class QPainter;
class QRectF;
class QStyleOptionViewItem;
class QWidget;

namespace qelt {

struct RowKeys {
    static void install(QAbstractItemView* list);
    // Whether the focus came by the keyboard (Tab, Shift+Tab, a shortcut), which starts
    // the keyboard's use of a list.
    static bool byKeyboard(Qt::FocusReason reason);
    // Whether the person's last press in the program was of a key, not of the pointer: the
    // focus a view hands on by itself (a closed chat's back to the list) comes by the keyboard then.
    static bool lastPressByKeyboard();
    // What a plain key asks of a list of items acted on one at a time (painted lists of
    // posts or messages too): step to the previous or next, open (Return, Enter, Space,
    // Select) or the menu (the menu key, Shift+F10).
    enum class Ask { none, previous, next, open, menu };
    static Ask ask(const QKeyEvent& event);
    // The keyboard's row of a painted list (the feed's posts, a channel's posts), the row the
    // keys are on being `row` while `inUse`. Copy with a selection copies it (`copy` answers
    // whether it did); a key that asks nothing, or an arrow while the keyboard is not in use
    // (after a click the arrows scroll, as they did), is the list's own (`ownKey`). Any other
    // key puts the keyboard in use and, with `row` on none of the list's rows (`holds`),
    // starts on the row `onScreen` answers (with none, the key is the list's own), repaints
    // and tells a screen reader; an arrow does no more then, so that the first key shows where
    // the keys are before it acts. Answers what the list does with the key, `none` when done.
    struct PaintedRow {
        bool& inUse;
        QString& row;
        std::function<bool()> copy;
        std::function<bool(const QString&)> holds;
        std::function<std::optional<QString>()> onScreen;
        std::function<void()> ownKey;
    };
    static Ask startOnRow(QAbstractScrollArea* list, const QKeyEvent& event, const PaintedRow& keys);
    // A list's keyboard use, for lists with keys of their own: set when a key is pressed in
    // it or the focus comes by the keyboard, cleared when the pointer presses in it.
    static void setKeyboardUse(QAbstractItemView* list, bool keyboard);
    static bool inKeyboardUse(const QWidget* list);
    // Whether the row painted with `option` is the focused row of a list in keyboard use.
    static bool showsFocus(const QStyleOptionViewItem& option);
    // Whether a control shows its focus mark: it has the focus, which came by the keyboard
    // (a click shows none, as Qt's styles do).
    static bool showsFocus(const QWidget& widget);
    // Gives the keys to the first control inside `area` that Tab reaches, as the keys go
    // into a page that took the place of the one that held them; false when there is none.
    static bool focusFirst(QWidget* area, Qt::FocusReason reason = Qt::TabFocusReason);
    // The focus mark: an outline of the theme's accent just inside `box`.
    static void paintFocus(QPainter& painter, const QRectF& box, double radius);
};

} // namespace qelt
