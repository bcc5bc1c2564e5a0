/*
 * Finds a bird in a picture by flood-filling each connected patch of pixels that are not fully
 * transparent and keeping the bounding box of the biggest patch. Cropping builds on that search,
 * while the two accessors at the end only pass on images held by the shared WallpaperArt.
 */
#include "ChatVisuals/MacBirdAssets.h"

#include "ChatVisuals/WallpaperArt.h"

#include <vector>

namespace qelt::MacBirdAssets {

std::optional<QRect> birdBounds(const QImage& source)
{
    // The size cap also bounds the work below: 4096 x 4096 is 16,777,216 pixels, so w * h and
    // every pixel index fit an int.
    if (source.isNull() || source.width() < 1 || source.height() < 1 || source.width() > maxSide
        || source.height() > maxSide)
        return std::nullopt;
    // In this format byte 3 of a pixel is its alpha on any byte order, whatever the source used;
    // the read below relies on it.
    const QImage image = source.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    std::vector<quint8> alpha(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < w; ++x)
            alpha[size_t(y) * size_t(w) + size_t(x)] = row[4 * x + 3];
    }
    // Visited pixels are zeroed; the fill keeps its own stack (a recursive one would
    // overflow on a large opaque picture).
    std::vector<int> stack;
    std::optional<QRect> best;
    qint64 bestCount = 0;
    for (int start = 0; start < w * h; ++start) {
        if (alpha[size_t(start)] == 0)
            continue;
        alpha[size_t(start)] = 0;
        stack.assign(1, start);
        qint64 count = 0;
        // The box starts inside out, so the first pixel popped sets all four edges.
        int left = w, top = h, right = -1, bottom = -1;
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            ++count;
            // Undoes the row-major index: with w = 10, at = 23 gives x = 3, y = 2.
            const int x = at % w;
            const int y = at / w;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            for (int dy = -1; dy <= 1; ++dy) {
                const int ny = y + dy;
                if (ny < 0 || ny >= h)
                    continue;
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    if (nx < 0 || nx >= w || (dx == 0 && dy == 0))
                        continue;
                    const int next = ny * w + nx;
                    if (alpha[size_t(next)] != 0) {
                        // Cleared when pushed, not when popped, so a pixel with several visited
                        // neighbours enters the stack only once.
                        alpha[size_t(next)] = 0;
                        stack.push_back(next);
                    }
                }
            }
        }
        if (count > bestCount) {
            bestCount = count;
            // Both corners belong to the rectangle: left 2 and right 5 give a width of 4.
            best = QRect(QPoint(left, top), QPoint(right, bottom));
        }
    }
    return best;
}

QImage trimmed(const QImage& image)
{
    const std::optional<QRect> bounds = birdBounds(image);
    if (!bounds)
        return {};
    return image.copy(*bounds);
}

const QImage& perched() { return WallpaperArt::shared().image(WallpaperArt::Picture::perchedBird); }

const QImage& flight() { return WallpaperArt::shared().image(WallpaperArt::Picture::flightBird); }

} // namespace qelt::MacBirdAssets
