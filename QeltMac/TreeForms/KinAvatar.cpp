/*
 * Draws a person's picture, as a widget of its own or through static helpers into another painter.
 * The widget starts with the placeholder and repaints when the photo it asked for arrives; its
 * painting goes through the same paint() that painted rows can call. Placeholders are drawn as
 * vector shapes in a unit square, rendered once per gender, size and shape, and kept in a cache
 * shared by the whole process. That cache has no lock, so the calls that reach it must stay on one
 * thread.
 */
#include "TreeForms/KinAvatar.h"

#include "ViewKit/HiddenAccessible.h"
#include "ViewKit/UserAvatar.h"

#include <QtCore/QCache>
#include <QtCore/QPointer>
#include <QtGui/QAccessible>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

namespace qelt {

namespace {

// Qt offers every object to the installed factories by class name. Null for anything but this
// class lets it go on to the next factory; without that check other widgets would be hidden too.
QAccessibleInterface* hiddenAvatarFactory(const QString& key, QObject* object)
{
    if (key == QLatin1String("qelt::KinAvatar"))
        if (auto* w = qobject_cast<KinAvatar*>(object))
            return new HiddenAccessible(w);
    return nullptr;
}

// The outline at the origin with side w, where the corner radius is a fraction of the side, so the
// shape looks the same at any size.
QPainterPath tile(double w, bool square)
{
    QPainterPath path;
    if (square)
        path.addRoundedRect(QRectF(0, 0, w, w), KinAvatar::squareCorner * w, KinAvatar::squareCorner * w);
    else
        path.addEllipse(QRectF(0, 0, w, w));
    return path;
}

QPainterPath circle(double cx, double cy, double r)
{
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy), r, r);
    return path;
}

QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

// Shoulders from the left to the right edge, below the tile.
QPainterPath shoulders(double edge, double top, double control)
{
    // Coordinates are fractions of the tile with y downwards, mirrored about x = 0.5: an edge of
    // 0.9 gives feet at 0.1 and 0.9. The feet stand at 1.06, beyond the tile, so that the tile's
    // clip cuts the figure off without a gap at the bottom.
    QPainterPath path;
    path.moveTo(1 - edge, 1.06);
    path.cubicTo(1 - edge, control, 0.3, top, 0.5, top);
    path.cubicTo(0.7, top, edge, control, edge, 1.06);
    path.closeSubpath();
    return path;
}

} // namespace

// A negative size counts as 0. The widget's side is rounded up to a whole number, 51.2 to 52,
// while the painting keeps the exact size.
KinAvatar::KinAvatar(QString gender, std::optional<QString> avatarUrl, double size, bool square, QWidget* parent)
    : QWidget(parent), m_gender(std::move(gender)), m_size(std::max(0.0, size)), m_square(square)
{
    // A static initialiser runs once, so the first avatar installs the factory and later ones do
    // not add it again.
    static const bool installed = (QAccessible::installFactory(hiddenAvatarFactory), true);
    Q_UNUSED(installed);
    const int side = int(std::ceil(m_size));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Without a usable address or an image source nothing is requested, and the placeholder stays
    // for good.
    if (const auto url = UserAvatar::photoURL(avatarUrl); url && KitImageSource::current()) {
        // The answer may come after the widget is gone; the guarded pointer is null by then and
        // the callback returns.
        QPointer<KinAvatar> self(this);
        // A failed photo leaves the placeholder; the replacement is not animated.
        KitImageSource::current()->load(*url, this, [self](const QImage& image) {
            if (!self || image.isNull())
                return;
            self->m_photo = image;
            self->update();
        });
    }
}

QSize KinAvatar::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return {side, side};
}

QColor KinAvatar::colorFromArgb(quint32 argb)
{
    // The top byte is the alpha, so 0x80FF0000 is red at 128 of 255, and a value written without
    // its top byte is fully transparent.
    return QColor::fromRgb(int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF), int(argb >> 24));
}

QString KinAvatar::placeholderKey(const QString& gender, double size, bool square)
{
    // Tenths make sizes that hardly differ share one bitmap: 52 and 52.04 both give 520.
    const long tenths = std::lround(size * 10);
    return gender + QLatin1Char('|') + QString::number(tenths) + QLatin1Char('|')
        + (square ? QStringLiteral("true") : QStringLiteral("false"));
}

QImage KinAvatar::placeholderImage(const QString& gender, double size, bool square)
{
    // The limit is in bytes, since each image is entered at its byte count; the least recently
    // used ones go first.
    static QCache<QString, QImage> cache(64 * 1024 * 1024);
    const QString key = placeholderKey(gender, size, square);
    if (const QImage* hit = cache.object(key))
        return *hit;
    // Rounded up so that a fractional size is not cut: 26.3 needs 52.6 and gets 53 pixels.
    const int pixels = int(std::ceil(size * 2));
    if (pixels <= 0)
        return {};
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A failed render is not kept: the next ask tries again.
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
    // The cache owns the copy and may delete it at once if it exceeds the whole limit, so the
    // function returns its own image and not the cached one.
    cache.insert(key, new QImage(image), int(std::min<qint64>(image.sizeInBytes(), INT_MAX)));
    return image;
}

void KinAvatar::drawPlaceholder(QPainter& painter, const QRectF& box, const QString& gender, bool square)
{
    const double w = box.width();
    // Written as a negation so that a NaN width is turned away as well as 0 and negative ones.
    if (!(w > 0))
        return;
    const QColor tileColor = colorFromArgb(tileGrey);
    const QColor figure = colorFromArgb(figureGrey);
    painter.save();
    painter.translate(box.topLeft());
    // From here one unit is the full width, and all the coordinates below are fractions of it.
    painter.scale(w, w);
    painter.setPen(Qt::NoPen);
    const QPainterPath shape = tile(1, square);
    painter.fillPath(shape, tileColor);
    painter.setClipPath(shape, Qt::IntersectClip);
    const auto fill = [&](QPainterPath path, const QColor& color) {
        // With the winding rule, parts of an outline that overlap in the same direction stay
        // filled; the default odd-even rule would leave holes there.
        path.setFillRule(Qt::WindingFill);
        painter.fillPath(path, color);
    };
    if (gender == QLatin1String("female")) {
        QPainterPath hair;
        hair.moveTo(0.25, 0.95);
        hair.cubicTo(0.17, 0.55, 0.22, 0.18, 0.5, 0.18);
        hair.cubicTo(0.78, 0.18, 0.83, 0.55, 0.75, 0.95);
        hair.cubicTo(0.66, 0.82, 0.34, 0.82, 0.25, 0.95);
        hair.closeSubpath();
        fill(hair, figure);
        QPainterPath body;
        body.moveTo(0.14, 1.06);
        body.cubicTo(0.14, 0.8, 0.3, 0.66, 0.5, 0.66);
        body.cubicTo(0.7, 0.66, 0.86, 0.8, 0.86, 1.06);
        body.closeSubpath();
        fill(body, figure);
        QPainterPath neckline;
        neckline.moveTo(0.5, 0.67);
        neckline.lineTo(0.42, 0.8);
        neckline.quadTo(0.5, 0.86, 0.58, 0.8);
        neckline.closeSubpath();
        // Painted in the tile's colour, the neckline looks cut out of the body, so it must follow
        // the body.
        fill(neckline, tileColor);
        fill(circle(0.5, 0.4, 0.145), figure);
    } else if (gender == QLatin1String("male")) {
        fill(shoulders(0.9, 0.62, 0.76), figure);
        // The order matters here too: the opening is painted over the shoulders in the tile's
        // colour, and the narrow strip and the dot then go on top of it.
        fill(polygon({{0.5, 0.63}, {0.385, 0.8}, {0.5, 0.865}, {0.615, 0.8}}), tileColor);
        fill(polygon({{0.5, 0.705}, {0.463, 0.76}, {0.487, 0.895}, {0.513, 0.895}, {0.537, 0.76}}), figure);
        fill(circle(0.5, 0.7, 0.028), figure);
        fill(circle(0.5, 0.375, 0.155), figure);
    } else {
        // Reached by any other text, the empty one included. The comparison is exact, so "Female"
        // with a capital ends here as well.
        fill(shoulders(0.89, 0.63, 0.77), figure);
        fill(circle(0.5, 0.375, 0.155), figure);
    }
    painter.restore();
}

void KinAvatar::drawAspectFill(QPainter& painter, const QImage& image, const QRectF& box)
{
    const double iw = image.width();
    const double ih = image.height();
    if (!(iw > 0) || !(ih > 0))
        return;
    // The larger ratio covers the box: a 400 x 200 image in a 100 x 100 box takes 0.5, not 0.25,
    // and is drawn 200 x 100 with 50 over on each side. The caller has to set a clip.
    const double s = std::max(box.width() / iw, box.height() / ih);
    const QSizeF drawn(iw * s, ih * s);
    painter.drawImage(QRectF(box.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), image);
}

void KinAvatar::paint(QPainter& painter, const QRectF& box, const QString& gender, const QImage& photo, bool square)
{
    if (box.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Half the width as radius turns a square box into a circle.
    const double r = (square ? squareCorner : 0.5) * box.width();
    QPainterPath clip;
    clip.addRoundedRect(box, r, r);
    painter.setClipPath(clip, Qt::IntersectClip);
    if (!photo.isNull())
        drawAspectFill(painter, photo, box);
    else
        painter.drawImage(box, placeholderImage(gender, box.width(), square));
    painter.restore();
}

void KinAvatar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(0, 0, m_size, m_size), m_gender, m_photo, m_square);
}

} // namespace qelt
