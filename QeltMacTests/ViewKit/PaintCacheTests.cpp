// The kept drawings against the painter's own: a rounded box made of stretched corners
// has the pixels of the antialiased box it stands for.

#include "ViewKit/PaintCache.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace qelt {
namespace {

struct BoxCase {
    QRectF box;
    qreal radius;
    QColor fill;
    QPen outline;
    qreal dpr;
    QPoint moved; // the painter's translation
};

QImage painted(const BoxCase& c, bool kept)
{
    QImage image(QSize(320, 200) * c.dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(c.dpr);
    image.fill(QColor(240, 240, 236));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(c.moved);
    if (kept) {
        PaintCache::drawRoundedBox(p, c.box, c.radius, c.fill, c.outline);
    } else {
        p.setPen(c.outline);
        p.setBrush(c.fill);
        p.drawRoundedRect(c.box, c.radius, c.radius);
    }
    return image;
}

// The largest difference of one channel over the image.
int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            largest = std::max({largest, std::abs(qRed(ra[x]) - qRed(rb[x])), std::abs(qGreen(ra[x]) - qGreen(rb[x])),
                                std::abs(qBlue(ra[x]) - qBlue(rb[x])), std::abs(qAlpha(ra[x]) - qAlpha(rb[x]))});
        }
    }
    return largest;
}

TEST(PaintCache, ARoundedBoxOfStretchedCornersHasThePixelsOfThePaintersBox)
{
    const QColor card(255, 255, 255), hover(0, 0, 0, 20), line(210, 210, 205);
    const BoxCase cases[] = {
        // A card: a one-pixel outline on the half pixel.
        {QRectF(8.5, 8.5, 283, 150), 12, card, QPen(line, 1), 1, {0, 0}},
        {QRectF(8.5, 8.5, 283, 150), 12, card, QPen(line, 1), 2, {0, 0}},
        {QRectF(8.5, 8.5, 283, 150), 12, hover, QPen(line, 1), 1, {3, 17}},
        // A translucent selection as the chat list draws it, and an outline with no fill.
        {QRectF(6, 2, 300, 68), 10, QColor(60, 130, 240, 46), QPen(Qt::NoPen), 2, {0, 0}},
        {QRectF(8.5, 8.5, 283, 150), 12, QColor(Qt::transparent), QPen(line, 1), 1, {0, 0}},
        // A button: a wider outline that spills past its pixels.
        {QRectF(20.5, 30.5, 119, 29), 8, card, QPen(QColor(200, 40, 40, 178), 1.2), 1, {0, 0}},
        {QRectF(20.5, 30.5, 119, 29), 8, card, QPen(QColor(200, 40, 40, 178), 1.2), 2, {5, 0}},
        // No outline, and a box too small to stretch.
        {QRectF(10, 10, 200, 100), 14, card, QPen(Qt::NoPen), 1, {0, 0}},
        {QRectF(10.5, 10.5, 20, 12), 8, card, QPen(line, 1), 1, {0, 0}},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2 at %3, dpr %4").arg(c.box.width()).arg(c.box.height()).arg(c.box.x()).arg(c.dpr).toStdString());
        const QImage drawn = painted(c, false);
        const QImage kept = painted(c, true);
        EXPECT_LE(largestDifference(drawn, kept), 2);
        // Drawn again from the kept corners, the same.
        EXPECT_EQ(painted(c, true), kept);
    }
}

} // namespace
} // namespace qelt
