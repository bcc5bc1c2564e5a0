/*
 * Handles the window-system side of call windows: closing, keyboard focus, placement, dragging and
 * colours. A close request or state change on the call window goes out through its callbacks. A
 * floating panel starts out refusing focus; its first mouse press passes through the event filter
 * to takeKeyboard, which lifts that refusal for good. Content is put in with installContent, which
 * also sizes the panel, so placeTopRight belongs after it because it reads the panel's width.
 */
#include "CallWindows/CallWindow.h"

#include "CallScreen/CallColors.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtGui/QShowEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

CallWindow::CallWindow(QWidget* parent) : QWidget(parent, Qt::Window) {}

void CallWindow::closeEvent(QCloseEvent* event)
{
    // Without an owner's callback the close goes through. With one, the event is refused before
    // the callback runs, so the window stays up unless the owner puts it away.
    if (!onClose) {
        event->accept();
        return;
    }
    event->ignore();
    onClose();
}

void CallWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && onStateChanged)
        onStateChanged();
}

FloatingPanel::FloatingPanel(int level, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_level(level)
{
    // Shown beside the window the user works in, not taking its keyboard: a key typed
    // there at that moment must not answer a call. A click on the panel activates it, and
    // so does its owner when it asks the panel to take the keyboard.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(300, 100);
}

bool FloatingPanel::acceptsFocus() const { return !(windowFlags() & Qt::WindowDoesNotAcceptFocus); }

void FloatingPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The window sees every press before the widgets in it do.
    if (QWindow* handle = windowHandle()) {
        // The native handle does not exist in the constructor, so the filter goes on at show.
        // Doing it at each show also covers a handle that was created anew.
        handle->removeEventFilter(this);
        handle->installEventFilter(this);
    }
}

bool FloatingPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Just the first press takes the keyboard. The event still goes on to the base class, so the
    // button under the pointer gets that same press.
    if (event->type() == QEvent::MouseButtonPress && watched == windowHandle() && !m_clicked) {
        m_clicked = true;
        takeKeyboard(nullptr);
    }
    return QWidget::eventFilter(watched, event);
}

void FloatingPanel::takeKeyboard(QWidget* start)
{
    // Clearing the flag on the window itself keeps the panel on screen.
    if (QWindow* handle = windowHandle())
        handle->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    // acceptsFocus reads the widget's own flags, so they must match the native window's.
    // overrideWindowFlags changes the record alone, while setWindowFlags would hide the panel.
    overrideWindowFlags(windowFlags() & ~Qt::WindowDoesNotAcceptFocus);
    if (start)
        start->setFocus(Qt::OtherFocusReason);
    activateWindow();
}

void FloatingPanel::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (onMoved)
        onMoved();
}

void installContent(QWidget* content, QWidget& panel)
{
    // A widget that already has a layout does not take another, so the old one must go first.
    delete panel.layout();
    auto* layout = new QVBoxLayout(&panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
    // The floor of 1 by 1 keeps the panel from getting an empty size when the content gives no
    // size hint.
    panel.resize(layout->sizeHint().expandedTo(QSize(1, 1)));
}

void placeTopRight(QWidget& panel, double offset)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen && !QGuiApplication::screens().isEmpty())
        screen = QGuiApplication::screens().constFirst();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // On an area 1920 wide at x 0, a panel 300 wide lands at x = 1920 - 300 - 16 = 1604; an offset
    // of 8.5 rounds to 9, which puts its top at 21.
    const int x = area.x() + area.width() - panel.frameGeometry().width() - 16;
    const int top = area.y() + 12 + int(std::lround(offset));
    panel.move(x, top);
}

WindowDragArea::WindowDragArea(QWidget* parent) : QWidget(parent) {}

void WindowDragArea::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    QWindow* handle = window()->windowHandle();
    // Once the window system runs the move, the grab must be empty, or mouseMoveEvent would move
    // the window as well.
    if (handle && handle->startSystemMove()) {
        m_grab.reset();
        return;
    }
    // Keeps the pointer's distance from the frame's corner. A press at (510, 320) on a frame at
    // (500, 300) stores (10, 20), and a pointer at (600, 400) then puts the frame at (590, 380).
    m_grab = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void WindowDragArea::mouseMoveEvent(QMouseEvent* event)
{
    if (m_grab && (event->buttons() & Qt::LeftButton))
        window()->move(event->globalPosition().toPoint() - *m_grab);
}

void WindowDragArea::mouseReleaseEvent(QMouseEvent*) { m_grab.reset(); }

CallWindowRoot::CallWindowRoot(QWidget* content, ViewTheme& theme, QWidget* parent)
    : QWidget(parent), m_content(content), m_theme(theme)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    // The theme is held by reference and read at each change, so it must outlive this root.
    connect(&theme, &ViewTheme::changed, this, &CallWindowRoot::apply);
    apply();
}

void CallWindowRoot::apply()
{
    // The call screen is dark whatever the system's scheme; the theme gives its accents.
    const KitColors& colors = m_theme.colors();
    QPalette palette;
    const QColor back = kitColor(CallUI::CallColors::background());
    palette.setColor(QPalette::Window, back);
    palette.setColor(QPalette::Base, back.darker(120));
    palette.setColor(QPalette::AlternateBase, back);
    palette.setColor(QPalette::Button, back.lighter(130));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::BrightText})
        palette.setColor(role, Qt::white);
    palette.setColor(QPalette::PlaceholderText, kitColor(CallUI::CallColors::textSecondary));
    palette.setColor(QPalette::Highlight, colors.primary);
    palette.setColor(QPalette::HighlightedText, colors.onPrimary);
    palette.setColor(QPalette::Link, colors.primary);
    setPalette(palette);
    // A plain child widget does not paint its Window colour unless asked to, so the dark
    // background depends on this.
    setAutoFillBackground(true);
    setFont(m_theme.styleFont(KitTextStyle::body));
    m_content->update();
}

} // namespace qelt
