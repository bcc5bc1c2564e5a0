/*
 * Painting lets the style draw the button from an option stripped of the states this button
 * doesn't show, then adds the focus outline itself.
 */
#include "ViewKit/KitToolButton.h"

#include "ViewKit/RowKeys.h"

#include <QtWidgets/QStyleOptionToolButton>
#include <QtWidgets/QStylePainter>

namespace qelt {

KitToolButton::KitToolButton(QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
}

void KitToolButton::setMenuArrow(bool shown)
{
    m_menuArrow = shown;
    update();
}

void KitToolButton::setPlain(bool plain)
{
    m_plain = plain;
    update();
}

void KitToolButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // Only this paint's copy of the option changes, so the button keeps its menu.
    if (!m_menuArrow)
        option.features &= ~QStyleOptionToolButton::HasMenu;
    option.state &= ~QStyle::State_HasFocus;
    if (m_plain)
        option.state &= ~(QStyle::State_Sunken | QStyle::State_On | QStyle::State_MouseOver | QStyle::State_Raised);
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
    // Painted after the control, so that the style's drawing can't cover the outline.
    if (RowKeys::showsFocus(*this))
        RowKeys::paintFocus(painter, QRectF(rect()), 7);
}

} // namespace qelt
