#pragma once
// Which weight of a kit symbol a view drew: the drawn pixels in the symbol's box against
// the symbol painted at each weight over the same ground.

#include "ViewKit/KitIcons.h"

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cmath>

namespace qelt::test {

struct ClosestWeight {
    KitIcons::Weight weight;
    double meanDiff; // grey levels per pixel of the box: near 0 when it is the kit's symbol
};

inline ClosestWeight closestWeight(const QImage& drawn, QPointF centre, const QString& symbol, double points,
                                   const QColor& ground, const QColor& ink)
{
    const double side = KitIcons::boxFor(points);
    const QRectF box(centre - QPointF(side / 2, side / 2), QSizeF(side, side));
    const QRect area = box.toAlignedRect().intersected(drawn.rect());
    const QImage shown = drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ClosestWeight best{KitIcons::Weight::regular, -1};
    for (const KitIcons::Weight weight :
         {KitIcons::Weight::regular, KitIcons::Weight::medium, KitIcons::Weight::semibold, KitIcons::Weight::bold}) {
        QImage painted(shown.size(), QImage::Format_ARGB32_Premultiplied);
        painted.fill(ground);
        {
            QPainter p(&painted);
            p.setRenderHint(QPainter::Antialiasing);
            KitIcons::paint(p, symbol, box, ink, weight);
        }
        double diff = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                diff += std::abs(qGray(shown.pixel(x, y)) - qGray(painted.pixel(x, y)));
        diff /= double(area.width() * area.height());
        if (best.meanDiff < 0 || diff < best.meanDiff)
            best = {weight, diff};
    }
    return best;
}

} // namespace qelt::test
