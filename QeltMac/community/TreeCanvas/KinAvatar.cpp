/*
 * Draws a person's picture, either a photo cropped to a circle or rounded square or a grey figure,
 * and offers a widget that fetches the photo itself. The helpers build on one another:
 * drawPlaceholder makes the figure from vector paths, placeholderImage rasterises it into a cache
 * shared by all callers, and paint picks between a given photo and that raster. KinAvatarView asks
 * for the photo on construction and when the address changes, and until one arrives its paintEvent
 * falls back to paint. m_loading ties a late answer to the address it was asked for.
 */
#include "TreeCanvas/KinAvatar.h"

#include "Shell/HiddenAccessible.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/UserAvatar.h"

#include <QtCore/QCache>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

namespace qelt {

QColor KinAvatar::colorFromArgb(quint32 v)
{
    // Alpha sits in the top byte but is QColor's last argument: 0xffcfcfcf gives 207, 207, 207 at
    // alpha 255.
    return QColor(int((v >> 16) & 0xff), int((v >> 8) & 0xff), int(v & 0xff), int(v >> 24));
}

QString KinAvatar::placeholderKey(const QString& gender, double size, bool square)
{
    // Tenths keep the key free of floating-point noise: 17.5 gives 175, and sizes that round to
    // the same tenth share one image.
    const qint64 k = std::llround(size * 10); // halves away from zero
    return gender + u'|' + QString::number(k) + u'|' + (square ? QStringLiteral("true") : QStringLiteral("false"));
}

QImage KinAvatar::placeholderImage(const QString& gender, double size, bool square)
{
    static QCache<QString, QImage> cache(256 * 1024 * 1024);
    const QString key = placeholderKey(gender, size, square);
    if (const QImage* hit = cache.object(key))
        return *hit;
    // Rounded up so that a fractional size is not cut off: 17.2 points need 34.4 pixels and get
    // 35.
    const int p = int(std::ceil(size * 2));
    if (!(p > 0))
        return {};
    QImage image(p, p, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is copied into the cache and returned.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.scale(2, 2);
        drawPlaceholder(painter, QRectF(0, 0, size, size), gender, square);
    }
    // Set only after painting: a ratio of 2 during it would add Qt's own scaling to the explicit
    // scale(2, 2).
    image.setDevicePixelRatio(2);
    // The cost is in bytes, matching the cache's limit, and is capped to fit QCache's int. The
    // cache owns the heap copy and may delete it at once if it is too large, so the local image is
    // what gets returned.
    cache.insert(key, new QImage(image), int(std::min<qsizetype>(image.sizeInBytes(), INT_MAX)));
    return image;
}

void KinAvatar::drawPlaceholder(QPainter& painter, const QRectF& rect, const QString& gender, bool square)
{
    const double w = rect.width();
    if (!(w > 0))
        return;
    painter.save();
    painter.translate(rect.topLeft());
    // From here the tile is the unit square, so every coordinate below is a fraction of the width;
    // the rectangle's height plays no part.
    painter.scale(w, w);
    painter.setPen(Qt::NoPen);
    const QColor tile = colorFromArgb(tileGrey);
    const QColor figure = colorFromArgb(figureGrey);
    QPainterPath tilePath;
    if (square)
        tilePath.addRoundedRect(QRectF(0, 0, 1, 1), squareCorner, squareCorner);
    else
        tilePath.addEllipse(QRectF(0, 0, 1, 1));
    painter.fillPath(tilePath, tile);
    // The shoulders run down to 1.06, past the tile, and this clip trims them to its outline.
    // Intersecting keeps a clip the caller has already set.
    painter.setClipPath(tilePath, Qt::IntersectClip);
    const auto fill = [&](QPainterPath path, const QColor& color) {
        path.setFillRule(Qt::WindingFill);
        path.closeSubpath();
        painter.fillPath(path, color);
    };
    const auto circle = [](QPointF c, double r) {
        QPainterPath path;
        path.addEllipse(c, r, r);
        return path;
    };
    // Later shapes cover earlier ones, so the order matters: the neckline, in the tile's colour,
    // looks cut out of the shoulders only because it is filled after them. The match is exact, and
    // any other text, even an empty one, gets the plain figure of the last branch.
    if (gender == QLatin1String("female")) {
        QPainterPath hair(QPointF(0.25, 0.95));
        hair.cubicTo(QPointF(0.17, 0.55), QPointF(0.22, 0.18), QPointF(0.5, 0.18));
        hair.cubicTo(QPointF(0.78, 0.18), QPointF(0.83, 0.55), QPointF(0.75, 0.95));
        hair.cubicTo(QPointF(0.66, 0.82), QPointF(0.34, 0.82), QPointF(0.25, 0.95));
        fill(hair, figure);
        QPainterPath shoulders(QPointF(0.14, 1.06));
        shoulders.cubicTo(QPointF(0.14, 0.8), QPointF(0.3, 0.66), QPointF(0.5, 0.66));
        shoulders.cubicTo(QPointF(0.7, 0.66), QPointF(0.86, 0.8), QPointF(0.86, 1.06));
        fill(shoulders, figure);
        QPainterPath neckline(QPointF(0.5, 0.67));
        neckline.lineTo(0.42, 0.8);
        neckline.quadTo(QPointF(0.5, 0.86), QPointF(0.58, 0.8));
        fill(neckline, tile);
        fill(circle(QPointF(0.5, 0.4), 0.145), figure);
    } else if (gender == QLatin1String("male")) {
        // 1 - 0.9 mirrors the right edge at 0.9 about the middle, x = 0.5.
        QPainterPath shoulders(QPointF(1 - 0.9, 1.06));
        shoulders.cubicTo(QPointF(1 - 0.9, 0.76), QPointF(0.3, 0.62), QPointF(0.5, 0.62));
        shoulders.cubicTo(QPointF(0.7, 0.62), QPointF(0.9, 0.76), QPointF(0.9, 1.06));
        fill(shoulders, figure);
        QPainterPath collar;
        collar.addPolygon(QPolygonF({{0.5, 0.63}, {0.385, 0.8}, {0.5, 0.865}, {0.615, 0.8}}));
        fill(collar, tile);
        QPainterPath tie;
        tie.addPolygon(QPolygonF({{0.5, 0.705}, {0.463, 0.76}, {0.487, 0.895}, {0.513, 0.895}, {0.537, 0.76}}));
        fill(tie, figure);
        fill(circle(QPointF(0.5, 0.7), 0.028), figure);
        fill(circle(QPointF(0.5, 0.375), 0.155), figure);
    } else {
        QPainterPath shoulders(QPointF(1 - 0.89, 1.06));
        shoulders.cubicTo(QPointF(1 - 0.89, 0.77), QPointF(0.3, 0.63), QPointF(0.5, 0.63));
        shoulders.cubicTo(QPointF(0.7, 0.63), QPointF(0.89, 0.77), QPointF(0.89, 1.06));
        fill(shoulders, figure);
        fill(circle(QPointF(0.5, 0.375), 0.155), figure);
    }
    painter.restore();
}

QRectF KinAvatar::aspectFillRect(QSizeF image, const QRectF& rect)
{
    // The larger ratio covers both sides: 200 × 100 into 50 × 50 takes 0.5, not 0.25, and gives
    // 100 × 50 with 25 hanging over left and right. Both image sides must be above zero, which
    // drawAspectFill checks first.
    const double s = std::max(rect.width() / image.width(), rect.height() / image.height());
    const QSizeF drawn(image.width() * s, image.height() * s);
    return QRectF(rect.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
}

void KinAvatar::drawAspectFill(QPainter& painter, const QImage& image, const QRectF& rect)
{
    const QSizeF size = image.deviceIndependentSize();
    if (!(size.width() > 0) || !(size.height() > 0))
        return;
    painter.drawImage(aspectFillRect(size, rect), image);
}

void KinAvatar::paint(QPainter& painter, const QRectF& box, const QImage& photo) const
{
    const double side = std::min(box.width(), box.height());
    if (!(side > 0))
        return;
    // A box that is not square gets the largest centred square: 60 × 40 leaves 10 free at the left
    // and right.
    const QRectF frame(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    QPainterPath clip;
    // Half the side as the radius turns the rounded rectangle into a circle.
    const double r = side * (square ? squareCorner : 0.5);
    clip.addRoundedRect(frame, r, r);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipPath(clip, Qt::IntersectClip);
    if (!photo.isNull() && photo.width() > 0 && photo.height() > 0)
        drawAspectFill(painter, photo, frame);
    else
        painter.drawImage(frame, placeholderImage(gender, side, square));
    painter.restore();
}

KinAvatarView::KinAvatarView(KinAvatar avatar, QWidget* parent) : QWidget(parent), m_avatar(std::move(avatar))
{
    // The card or row that holds it speaks for the person.
    setAccessibleElement(this, [](QWidget* w) -> QAccessibleInterface* { return new HiddenAccessible(w); });
    // The widget takes whole points, while painting uses the exact size: 33.5 makes a widget of
    // 34.
    setFixedSize(int(std::ceil(m_avatar.size)), int(std::ceil(m_avatar.size)));
    load();
}

void KinAvatarView::setAvatar(KinAvatar avatar)
{
    // Compared before the move below overwrites the old address.
    const bool same = avatar.avatarUrl == m_avatar.avatarUrl;
    m_avatar = std::move(avatar);
    setFixedSize(int(std::ceil(m_avatar.size)), int(std::ceil(m_avatar.size)));
    if (!same) {
        // Dropped at once, so that the former person's photo is not shown under the new address
        // while loading.
        m_photo = QImage();
        load();
    }
    update();
}

void KinAvatarView::load()
{
    // Each early return here leaves m_photo empty, so the placeholder stays.
    KitImageSource* source = KitImageSource::current();
    if (!source || !m_avatar.avatarUrl || m_avatar.avatarUrl->isEmpty())
        return;
    const std::optional<QString> address = source->address(*m_avatar.avatarUrl);
    const QUrl url = address ? QUrl(*address) : QUrl();
    if (!url.isValid() || url.scheme().isEmpty())
        return;
    const QString wanted = *m_avatar.avatarUrl;
    // Set before the request, so that even an answer delivered during the call would match.
    m_loading = wanted;
    source->load(url, this, [self = QPointer<KinAvatarView>(this), wanted](const QImage& image) {
        // The widget may be gone by now, or a newer load may have replaced this one; a failed load
        // comes as a null image and keeps the placeholder.
        if (!self || self->m_loading != wanted || image.isNull())
            return;
        self->m_photo = image;
        self->update();
    });
}

void KinAvatarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The photo fills the square: cropped to its middle, not stretched.
    if (!m_photo.isNull()) {
        const double side = m_avatar.size;
        QPainterPath clip;
        const double r = side * (m_avatar.square ? KinAvatar::squareCorner : 0.5);
        clip.addRoundedRect(QRectF(0, 0, side, side), r, r);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setClipPath(clip);
        KinAvatar::drawAspectFill(painter, m_photo, QRectF(0, 0, side, side));
        return;
    }
    // The empty image makes paint choose the placeholder.
    m_avatar.paint(painter, QRectF(0, 0, m_avatar.size, m_avatar.size), QImage());
}

} // namespace qelt
