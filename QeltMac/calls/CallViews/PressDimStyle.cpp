/*
 * Sets antialiasing and the press opacity on one painter before `paintLabel` gets it, so
 * subclasses need to set neither.
 */
#include "CallViews/PressDimStyle.h"

#include <QtGui/QPainter>

namespace qelt {

PressDimButton::PressDimButton(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void PressDimButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(PressDimStyle::opacity(isDown()));
    paintLabel(painter);
}

} // namespace qelt
