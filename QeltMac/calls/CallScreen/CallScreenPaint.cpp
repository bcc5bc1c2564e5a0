/*
 * Takes fonts and colours from the current theme and the shared call colours at each call, so
 * nothing is cached here.
 */
#include "CallScreen/CallScreenPaint.h"

#include "CallScreen/CallColors.h"
#include "ViewKit/ViewTheme.h"
#include "CallViews/CallViewColors.h"

#include <QtGui/QPainter>
#include <QtGui/QPen>
#include <QtWidgets/QWidget>

namespace qelt {

QFont callFont(double points, QFont::Weight weight)
{
    return ViewTheme::current().sizeFont(points, weight);
}

QColor callPrimary()
{
    return CallViewColors::shared().text;
}

QColor callSecondary()
{
    return CallViewColors::shared().textSecondary;
}

QPalette paletteOf(const QWidget& widget)
{
    const QPalette source = widget.palette();
    QPalette palette;
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto g = QPalette::ColorGroup(group);
            const auto r = QPalette::ColorRole(role);
            // Setting a brush marks that role as explicitly set, which is why each group and role
            // is written one by one.
            palette.setBrush(g, r, source.brush(g, r));
        }
    }
    return palette;
}

void paintCallFocusRing(QPainter& painter, const QRectF& rect, double radius)
{
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withOpacity(callPrimary(), 0.8), 2));
    // The pen is 2 wide and centred on its path, so an inset of 1 keeps the ring's outer edge on
    // the rectangle's.
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

} // namespace qelt
