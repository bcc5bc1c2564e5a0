/*
 * Lays a blurred, single-colour copy of a shape under it. The caller's draw function paints into a
 * transparent image with a margin on each side, the blur runs over that image's raw pixels, and
 * the result goes to the painter at the shifted place. The image is made in device pixels, so
 * sizes in points are multiplied by the ratio before they reach the blur.
 */
#include "ViewKit/TextShadow.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qelt {

namespace {

// Three box passes each way, about a Gaussian: of a radius r the box half-width 0.4 r.
void blur(QImage& image, int half)
{
    if (half < 1)
        return;
    const int w = image.width(), h = image.height();
    std::vector<quint32> line(size_t(std::max(w, h)));
    // Averages one row or column in place: step is 1 along a row and the stride down a column. The
    // source is copied to line first, since later averages still need values already overwritten.
    const auto pass = [&](quint32* first, int count, int step) {
        for (int i = 0; i < count; ++i)
            line[size_t(i)] = first[i * step];
        // The four bytes take the same window one by one. The pixels are premultiplied, so no
        // colour byte ends up above its alpha.
        for (int channel = 0; channel < 32; channel += 8) {
            // The window for pixel 0 repeats the edge pixel: with half 2 it sums pixels 0, 0, 0,
            // 1, 2 and divides by 5.
            int sum = 0;
            for (int i = -half; i <= half; ++i)
                sum += int((line[size_t(std::clamp(i, 0, count - 1))] >> channel) & 0xff);
            for (int i = 0; i < count; ++i) {
                const quint32 value = quint32(sum / (2 * half + 1));
                first[i * step] = (first[i * step] & ~(0xffu << channel)) | (value << channel);
                // Sliding the window costs one addition and one subtraction, whatever its width.
                sum += int((line[size_t(std::min(i + half + 1, count - 1))] >> channel) & 0xff);
                sum -= int((line[size_t(std::max(i - half, 0))] >> channel) & 0xff);
            }
        }
    };
    auto* pixels = reinterpret_cast<quint32*>(image.bits());
    const int stride = int(image.bytesPerLine() / 4);
    for (int round = 0; round < 3; ++round) {
        for (int y = 0; y < h; ++y)
            pass(pixels + y * stride, w, 1);
        for (int x = 0; x < w; ++x)
            pass(pixels + x, h, stride);
    }
}

} // namespace

void paintTextShadow(QPainter& painter, const QRectF& area, double radius, const QColor& color, QPointF offset,
                     const std::function<void(QPainter&, const QRectF&, const QColor&)>& draw)
{
    if (area.isEmpty() || color.alpha() == 0 || !draw)
        return;
    // Three passes of about 0.4 radius spread about 1.2 radius, so this margin holds the whole
    // blur. Radius 10 at ratio 2 gives a margin of 20 points and a half-width of 8 pixels,
    // reaching 24 pixels or 12 points.
    const double reach = 2 * radius;
    // Made at the pixels it lands on: the device's ratio times the painter's own scale.
    const double scale = std::sqrt(std::abs(painter.worldTransform().determinant()));
    const double ratio = (painter.device() ? painter.device()->devicePixelRatioF() : 1.0) * (scale > 0.01 ? scale : 1.0);
    const QSizeF size = area.size() + QSizeF(2 * reach, 2 * reach);
    QImage shade((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (shade.isNull())
        return;
    shade.setDevicePixelRatio(ratio);
    // A text in points comes out in the shadow at the size it has on the device.
    if (const QPaintDevice* device = painter.device()) {
        shade.setDotsPerMeterX(int(std::lround(device->logicalDpiX() / 0.0254)));
        shade.setDotsPerMeterY(int(std::lround(device->logicalDpiY() / 0.0254)));
    }
    shade.fill(Qt::transparent);
    {
        // The block ends this painter before blur() writes to the pixels directly.
        QPainter inner(&shade);
        inner.setRenderHint(QPainter::Antialiasing);
        inner.setRenderHint(QPainter::TextAntialiasing);
        draw(inner, QRectF(QPointF(reach, reach), area.size()), color);
    }
    blur(shade, std::max(1, int(std::lround(0.4 * radius * ratio))));
    painter.drawImage(area.topLeft() + offset - QPointF(reach, reach), shade);
}

} // namespace qelt
