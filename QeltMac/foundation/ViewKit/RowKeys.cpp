/*
 * Gives lists of painted rows their keyboard behaviour. For an item view, `install` puts one
 * filter on the list and its viewport; it turns keys into actions through `ask` and keeps a
 * keyboard-use flag on the list, which the painting side reads back through `showsFocus`. Lists
 * that track their own row call `startOnRow` instead, and the state stays in the caller's
 * variables. A separate watch on the whole application remembers whether the last press was a key
 * or the pointer.
 */
#include "ViewKit/RowKeys.h"

#include "ViewKit/PaintedListAccessible.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QStyleOptionViewItem>

namespace qelt {

namespace {

// The flag is a dynamic property of the list, so a delegate holding only `option.widget` can read
// it without knowing the filter.
const char* const keyboardProperty = "qeltRowKeysKeyboard";

class RowKeysFilter final : public QObject {
public:
    explicit RowKeysFilter(QAbstractItemView* list) : QObject(list), m_list(list) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            setKeyboard(false);
            return false;
        case QEvent::FocusIn: {
            // The filter also sits on the viewport, where pointer presses arrive; focus and keys
            // count only for the list itself.
            if (watched != m_list)
                return false;
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (RowKeys::byKeyboard(reason))
                setKeyboard(true);
            // The view chooses its first row only on its first focus: a list refilled since
            // would take Return and the arrows with no row to act on.
            if (reason != Qt::MouseFocusReason && !m_list->currentIndex().isValid() && m_list->model()
                && m_list->model()->rowCount(m_list->rootIndex()) > 0)
                m_list->setCurrentIndex(m_list->model()->index(0, 0, m_list->rootIndex()));
            return false;
        }
        case QEvent::KeyPress: {
            if (watched != m_list)
                return false;
            // Set before the current row is checked, so a key in an empty list marks keyboard use
            // too.
            setKeyboard(true);
            const auto* key = static_cast<QKeyEvent*>(event);
            if (!m_list->currentIndex().isValid())
                return false;
            const RowKeys::Ask ask = RowKeys::ask(*key);
            // The view opens on Return itself; Space and Select are ours.
            if (ask == RowKeys::Ask::open && (key->key() == Qt::Key_Space || key->key() == Qt::Key_Select)) {
                // Returning true keeps the view from giving Space its own meaning as well. Return
                // also asks `open` but falls through to the view, so the row is not activated
                // twice.
                Q_EMIT m_list->activated(m_list->currentIndex());
                return true;
            }
            // Shift+F10 as the menu key: the current row's menu, under it.
            if (ask == RowKeys::Ask::menu && key->key() == Qt::Key_F10) {
                // `visualRect` is in viewport coordinates, while the event goes to the list, so
                // the row's centre is mapped to the list and then to the screen.
                const QPoint at =
                    m_list->viewport()->mapTo(m_list, m_list->visualRect(m_list->currentIndex()).center());
                QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, m_list->mapToGlobal(at));
                QCoreApplication::sendEvent(m_list, &menu);
                return true;
            }
            return false;
        }
        default:
            return false;
        }
    }

private:
    void setKeyboard(bool keyboard) { RowKeys::setKeyboardUse(m_list, keyboard); }

    QAbstractItemView* m_list;
};

// Whether the person's last press, anywhere in the program, was of a key or of the pointer.
class LastPress final : public QObject {
public:
    bool keyboard = false;
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress: keyboard = true; break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin: keyboard = false; break;
        default: break;
        }
        return false;
    }
};

LastPress* lastPress()
{
    // The watch belongs to the application, and the guarded pointer turns null when it is
    // destroyed. Without an application there is no watch, and `lastPressByKeyboard` answers
    // false.
    static QPointer<LastPress> watch;
    if (!watch && QCoreApplication::instance()) {
        watch = new LastPress;
        watch->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(watch);
    }
    return watch;
}

} // namespace

bool RowKeys::lastPressByKeyboard()
{
    const LastPress* watch = lastPress();
    return watch && watch->keyboard;
}

bool RowKeys::byKeyboard(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

RowKeys::Ask RowKeys::ask(const QKeyEvent& event)
{
    // The keypad flag is dropped because keypad Enter carries it, and so do the arrows on macOS;
    // kept, it would make them fail the test for no modifiers.
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    if (event.key() == Qt::Key_F10 && mods == Qt::ShiftModifier)
        return Ask::menu;
    if (mods != Qt::NoModifier)
        return Ask::none;
    switch (event.key()) {
    case Qt::Key_Up: return Ask::previous;
    case Qt::Key_Down: return Ask::next;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Select: return Ask::open;
    case Qt::Key_Menu: return Ask::menu;
    default: return Ask::none;
    }
}

RowKeys::Ask RowKeys::startOnRow(QAbstractScrollArea* list, const QKeyEvent& event, const PaintedRow& keys)
{
    // A copy that took nothing falls through: with Control or Command held, `ask` then answers
    // none and the key goes to `ownKey`.
    if (event.matches(QKeySequence::Copy) && keys.copy && keys.copy())
        return Ask::none;
    const Ask asked = ask(event);
    const bool step = asked == Ask::previous || asked == Ask::next;
    if (asked == Ask::none || (step && !keys.inUse)) {
        keys.ownKey();
        return Ask::none;
    }
    keys.inUse = true;
    // When `row` is not one of the list's rows, Down only marks the row on screen and returns
    // none, and the next Down returns `next`. Return in the same state marks the row and still
    // returns `open`, so it acts at once.
    if (!keys.holds(keys.row)) {
        const std::optional<QString> start = keys.onScreen();
        if (!start) {
            keys.ownKey();
            return Ask::none;
        }
        keys.row = *start;
        PaintedListAccessible::tellFocus(list, keys.row);
        list->viewport()->update();
        if (step)
            return Ask::none;
    }
    return asked;
}

void RowKeys::install(QAbstractItemView* list)
{
    // Starts the application's watch now, so that presses made before the first question are
    // already counted.
    lastPress();
    auto* keys = new RowKeysFilter(list);
    list->installEventFilter(keys);
    list->viewport()->installEventFilter(keys);
    list->setFocusPolicy(Qt::StrongFocus);
}

void RowKeys::setKeyboardUse(QAbstractItemView* list, bool keyboard)
{
    // An unset property reads as false. Leaving early spares a repaint for each key of a run of
    // typing.
    if (list->property(keyboardProperty).toBool() == keyboard)
        return;
    list->setProperty(keyboardProperty, keyboard);
    list->viewport()->update();
}

bool RowKeys::inKeyboardUse(const QWidget* list)
{
    return list && list->property(keyboardProperty).toBool();
}

bool RowKeys::showsFocus(const QStyleOptionViewItem& option)
{
    return (option.state & QStyle::State_HasFocus) && inKeyboardUse(option.widget);
}

bool RowKeys::showsFocus(const QWidget& widget)
{
    // Qt keeps this attribute on the window, not on the control that has the focus.
    return widget.hasFocus() && widget.window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

bool RowKeys::focusFirst(QWidget* area, Qt::FocusReason reason)
{
    // The focus chain is a ring that can pass through widgets outside `area`, hence the ancestor
    // test and the stop on coming back to `area`. `isVisibleTo` also accepts controls of an area
    // that is not yet shown itself.
    for (QWidget* next = area->nextInFocusChain(); next && next != area; next = next->nextInFocusChain())
        if (area->isAncestorOf(next) && (next->focusPolicy() & Qt::TabFocus) && next->isVisibleTo(area)
            && next->isEnabled()) {
            next->setFocus(reason);
            return true;
        }
    return false;
}

void RowKeys::paintFocus(QPainter& painter, const QRectF& box, double radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ViewTheme::current().colors().primary, 2));
    painter.setBrush(Qt::NoBrush);
    // The inset is half the pen's width. For a box from 0 to 100 the path runs at 1 and 99, and
    // the stroke covers 0 to 2 and 98 to 100, so nothing falls outside the box.
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

} // namespace qelt
