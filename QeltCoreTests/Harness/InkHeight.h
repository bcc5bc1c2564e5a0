#pragma once
// Painted views' tests: how tall a mark was drawn, as the rows of an area of a grab that hold
// its ink, from the first to the last. Header only; for tests that link Qt Gui.

#include <QtCore/QRect>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <cstdlib>

namespace qelt::test {

// Within `tolerance` of `ink`, summed over red, green and blue: antialiased edges and a
// colour blended with its plate a little still count.
inline bool nearColour(const QColor& c, const QColor& ink, int tolerance = 60)
{
    return std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) + std::abs(c.blue() - ink.blue())
        < tolerance;
}

// The rows of `area` from the first to the last in which `inked(x, y)` holds for some pixel;
// 0 when it holds for none.
template <typename Inked>
int inkedRows(const QRect& area, Inked&& inked)
{
    int top = -1, bottom = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (inked(x, y)) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
    return top < 0 ? 0 : bottom - top + 1;
}

// The rows of `area` (cut to the image) that hold a pixel near `ink`.
inline int inkHeight(const QImage& image, const QRect& area, const QColor& ink, int tolerance = 60)
{
    return inkedRows(area & image.rect(),
                     [&](int x, int y) { return nearColour(image.pixelColor(x, y), ink, tolerance); });
}

} // namespace qelt::test
