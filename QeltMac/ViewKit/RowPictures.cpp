/*
 * Paints the icons and round avatars of list rows from stored renderings. paintAvatar tries the
 * photo first: photo() answers from its store, or starts a load and returns a null image, and the
 * row shows a coloured disc with a symbol or initials meanwhile. When the load answers, the
 * picture is cut round, stored and announced by photoArrived, so that a listener can repaint.
 */
#include "ViewKit/RowPictures.h"

#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

namespace qelt {

// Photos stay, as they do not depend on the palette; the avatar looks do, and would keep their old
// colours.
void RowPictures::invalidate()
{
    m_icons.clear();
    m_avatars.clear();
}

void RowPictures::paintIcon(QPainter& p, const QString& symbol, const QRectF& box, const QColor& color) const
{
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Colour and pixel ratio are in the key, so a new theme or a denser screen draws a fresh
    // image.
    const QString key = symbol + u'|' + QString::number(box.width(), 'f', 2) + u'|' + QString::number(color.rgba())
        + u'|' + QString::number(dpr);
    auto found = m_icons.constFind(key);
    if (found == m_icons.constEnd()) {
        QImage image(QSize(int(std::ceil(box.width() * dpr)), int(std::ceil(box.height() * dpr))),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(dpr);
        QPainter ip(&image);
        KitIcons::paint(ip, symbol, QRectF(QPointF(0, 0), box.size()), color);
        ip.end();
        found = m_icons.insert(key, image);
    }
    p.drawImage(box.topLeft(), *found);
}

QImage RowPictures::photo(const std::optional<QString>& address, double radius, double dpr) const
{
    const std::optional<QUrl> url = UserAvatar::photoURL(address);
    KitImageSource* source = KitImageSource::current();
    if (!url || !source)
        return {};
    const QString key = url->toString();
    if (const auto found = m_photos.constFind(key); found != m_photos.constEnd())
        return *found;
    // Asked but not stored: still loading, or failed. Neither starts a second load, so a broken
    // address is not fetched at every repaint.
    if (m_photosAsked.contains(key))
        return {};
    // A long list scrolled end to end asks for every photo once; past the bound the
    // oldest are forgotten and asked again when shown.
    if (m_photosAsked.size() >= kPhotoLimit) {
        // Both go together: a key left among the asked without its image would not load again.
        m_photosAsked.clear();
        m_photos.clear();
    }
    m_photosAsked.insert(key);
    QPointer<const RowPictures> self(this);
    const int side = int(std::ceil(2 * radius * dpr));
    source->load(*url, const_cast<RowPictures*>(this), [self, key, side, dpr](const QImage& image) {
        // An answer for a key forgotten meanwhile is dropped, which keeps the stored images within
        // the bound on asked keys.
        if (!self || image.isNull() || !self->m_photosAsked.contains(key))
            return;
        // Cut round once, at the size the rows paint it.
        QImage round(side, side, QImage::Format_ARGB32_Premultiplied);
        round.fill(Qt::transparent);
        QPainter rp(&round);
        rp.setRenderHint(QPainter::Antialiasing);
        rp.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addEllipse(QRectF(0, 0, side, side));
        rp.setClipPath(clip);
        // Covers the whole circle, the longer side spilling evenly: 200x100 with side 80 becomes
        // 160x80, drawn at x = -40.
        const QSizeF cover = QSizeF(image.size()).scaled(QSizeF(side, side), Qt::KeepAspectRatioByExpanding);
        rp.drawImage(QRectF((side - cover.width()) / 2, (side - cover.height()) / 2, cover.width(), cover.height()),
                     image);
        rp.end();
        // Set after painting, since the drawing above counts in device pixels.
        round.setDevicePixelRatio(dpr);
        auto* delegate = const_cast<RowPictures*>(self.data());
        delegate->m_photos.insert(key, round);
        Q_EMIT delegate->photoArrived();
    });
    return {};
}

void RowPictures::paintAvatar(QPainter& p, const QRectF& frame, const UserAvatarInput& input,
                                  const QString& key) const
{
    const double r = input.radius;
    const QRectF circle(frame.center().x() - r, frame.center().y() - r, 2 * r, 2 * r);
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    if (const QImage round = photo(input.url, r, dpr); !round.isNull()) {
        p.drawImage(circle, round);
        return;
    }
    // The look is kept under the caller's key: a changed input with the same key shows only after
    // invalidate().
    auto found = m_avatars.constFind(key);
    if (found == m_avatars.constEnd())
        found = m_avatars.insert(key, UserAvatar::look(input, ViewTheme::current().colors().palette));
    const AvatarLook& look = *found;
    p.setPen(Qt::NoPen);
    p.setBrush(look.disc);
    p.drawEllipse(circle);
    if (look.symbol) {
        const double side = KitIcons::boxFor(look.glyphSize);
        paintIcon(p, *look.symbol,
                  QRectF(circle.center().x() - side / 2, circle.center().y() - side / 2, side, side), look.glyph);
        return;
    }
    p.setFont(KitFonts::font(look.glyphSize, QFont::Bold));
    p.setPen(look.glyph);
    p.drawText(circle, Qt::AlignCenter, look.initials);
}

} // namespace qelt
