#include "ViewKit/PaintCache.h"

#include <QtCore/QCache>
#include <QtGui/QImage>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>

#include <cmath>
#include <memory>

namespace qelt::PaintCache {

qreal pixelRatio(const QPainter& painter)
{
    if (const QPaintEngine* engine = painter.paintEngine(); engine && engine->paintDevice())
        return engine->paintDevice()->devicePixelRatioF();
    return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}

void draw(QPainter& painter, const QPointF& at, const QString& key, const QSizeF& size,
          const std::function<void(QPainter&)>& paint)
{
    if (size.isEmpty())
        return;
    // Cost in KiB: at most 8 MiB of drawings.
    static QCache<QString, QImage> images(8 * 1024);
    const qreal dpr = pixelRatio(painter);
    const QString fullKey = key + QStringLiteral("|%1").arg(dpr);
    if (const QImage* image = images.object(fullKey)) {
        painter.drawImage(at, *image);
        return;
    }
    auto image = std::make_unique<QImage>(render(size, dpr, paint));
    painter.drawImage(at, *image);
    const qsizetype cost = std::max<qsizetype>(1, image->sizeInBytes() / 1024);
    images.insert(fullKey, image.release(), cost);
}

QImage render(const QSizeF& size, qreal dpr, const std::function<void(QPainter&)>& paint)
{
    const QSize pixels(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        paint(p);
    }
    return image;
}

} // namespace qelt::PaintCache
