#pragma once
// The keys of a list whose rows act as buttons. Space (and Select) opens the current row
// as Return does, Shift+F10 opens its menu as the menu key does, a list reached by the
// keyboard starts on its first row, and the current row shows its focus mark while the
// keyboard is in use: since a key was pressed in the list or the focus came by Tab, until
// the pointer presses in it. A pointer user sees the rows as before.

class QAbstractItemView;
class QPainter;
class QRectF;
class QStyleOptionViewItem;
class QWidget;

namespace qelt {

struct RowKeys {
    static void install(QAbstractItemView* list);
    // Whether the row painted with `option` is the focused row of a list in keyboard use.
    static bool showsFocus(const QStyleOptionViewItem& option);
    // Whether a control shows its focus mark: it has the focus, which came by the keyboard
    // (a click shows none, as Qt's styles do).
    static bool showsFocus(const QWidget& widget);
    // The focus mark: an outline of the theme's accent just inside `box`.
    static void paintFocus(QPainter& painter, const QRectF& box, double radius);
};

} // namespace qelt
