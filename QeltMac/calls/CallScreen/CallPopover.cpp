/*
 * Keeps a popup window and an outside open flag in step. sync() reads the flag and shows or hides
 * the window; hideEvent() carries a close by the user back to the flag. Painting draws the body
 * and its arrow as one outline, using the strip the constructor's layout leaves free at the top.
 */
#include "CallScreen/CallPopover.h"

#include "CallScreen/CallColors.h"
#include "CallScreen/CallScreenPaint.h"
#include "ViewKit/ViewTheme.h"
#include "CallViews/CallViewColors.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QScreen>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

namespace {
constexpr int radius = 12;
constexpr double arrowHalf = 9;
} // namespace

CallPopover::CallPopover(QWidget* content, QWidget* anchor, Binding binding)
    : QWidget(anchor, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint), m_content(content),
      m_anchor(anchor), m_binding(std::move(binding))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, arrowHeight, 0, 0);
    // The window takes its size from the content's size hint, so it can't be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(content);
}

void CallPopover::sync()
{
    // Without an isOpen callback the popover counts as closed.
    const bool open = m_binding.isOpen && m_binding.isOpen();
    if (open && !isVisible()) {
        // A window of its own: it takes the call window's dark colours from its anchor.
        QPalette palette = paletteOf(*m_anchor);
        palette.setColor(QPalette::Window, CallViewColors::shared().sheet);
        setPalette(palette);
        // Runs before place() so that content changed here is already measured when the position
        // is worked out.
        if (onShown)
            onShown();
        place();
        show();
    } else if (!open && isVisible()) {
        hide();
    }
}

void CallPopover::place()
{
    adjustSize();
    const QPoint below = m_anchor->mapToGlobal(QPoint(m_anchor->width() / 2, m_anchor->height()));
    QPoint origin(below.x() - width() / 2, below.y());
    // Centred under the anchor, then pushed back inside the screen's free area. With free x from 0
    // to 1439 and a width of 200, x stays within 0 to 1239. The inner max keeps clamp's bounds in
    // order when the popover is larger than the area; it then sits at the left or top edge.
    if (const QScreen* screen = QGuiApplication::screenAt(below)) {
        const QRect free = screen->availableGeometry();
        origin.setX(std::clamp(origin.x(), free.left(), std::max(free.left(), free.right() - width())));
        origin.setY(std::clamp(origin.y(), free.top(), std::max(free.top(), free.bottom() - height())));
    }
    move(origin);
}

void CallPopover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(0.5, arrowHeight + 0.5, -0.5, -0.5);
    // The arrow points at the anchor's middle, wherever the popover had to move.
    const double tip = std::clamp(double(mapFromGlobal(m_anchor->mapToGlobal(QPoint(m_anchor->width() / 2, 0))).x()),
                                  radius + arrowHalf, width() - radius - arrowHalf);
    QPainterPath path;
    path.addRoundedRect(body, radius, radius);
    QPainterPath arrow;
    // The base lies 1 px inside the body, so the union leaves no line between arrow and body.
    arrow.moveTo(tip - arrowHalf, body.top() + 1);
    arrow.lineTo(tip, 0.5);
    arrow.lineTo(tip + arrowHalf, body.top() + 1);
    arrow.closeSubpath();
    path = path.united(arrow);
    painter.setPen(QPen(CallViewColors::shared().diagramBorder, 1));
    painter.setBrush(CallViewColors::shared().sheet);
    painter.drawPath(path);
}

void CallPopover::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Closed by a click outside or Escape: the flag follows.
    if (m_binding.isOpen && m_binding.isOpen() && m_binding.setOpen)
        m_binding.setOpen(false);
}

} // namespace qelt
