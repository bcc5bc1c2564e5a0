/*
 * Paints the icons and avatars of list rows from kept pictures, so that a repaint mostly copies
 * images. `paintAvatar` sends a bare avatar through `plainAvatar`, which gives the round photo or
 * a drawn disc, and a decorated one through `paintDecorated`, which keeps glow, circle and ring as
 * one picture and lays the sparkles over it. The const paint methods fill the caches as they go.
 * The looks of discs take their colours from the theme's palette, which the avatar keys built here
 * leave out, so `invalidate` has to run when the palette changes.
 */
#include "ViewKit/RowPictures.h"

#include "ViewKit/KitIcons.h"
#include "ViewKit/PaintCache.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>

#include <cmath>

namespace qelt {

RowPictures::RowPictures(QObject* parent) : QObject(parent)
{
    connect(&m_photos, &RoundPhotos::arrived, this, &RowPictures::photoArrived);
}

void RowPictures::invalidate()
{
    // The round photos and the sparkle pictures stay: the former are cut from loaded images, the
    // latter depend on radius, screen and phase.
    m_icons.clear();
    m_avatars.clear();
    m_drawnAvatars.clear();
    m_decoratedAvatars.clear();
}

void RowPictures::paintIcon(QPainter& p, const QString& symbol, const QRectF& box, const QColor& color,
                            KitIcons::Weight weight) const
{
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Everything that changes the pixels goes into the key, the colour with its alpha. Of the box
    // only the width is used, which settles the size for square boxes such as `paintLook` passes.
    const QString key = symbol + u'|' + QString::number(box.width(), 'f', 2) + u'|' + QString::number(color.rgba())
        + u'|' + QString::number(dpr) + u'|' + QString::number(int(weight));
    auto found = m_icons.constFind(key);
    if (found == m_icons.constEnd()) {
        // Rounded up so that no part of the icon is cut: a box 16.25 wide at a ratio of 2 needs
        // 32.5 pixels and gets 33.
        QImage image(QSize(int(std::ceil(box.width() * dpr)), int(std::ceil(box.height() * dpr))),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(dpr);
        QPainter ip(&image);
        KitIcons::paint(ip, symbol, QRectF(QPointF(0, 0), box.size()), color, weight);
        ip.end();
        found = m_icons.insert(key, image);
    }
    p.drawImage(box.topLeft(), *found);
}

const AvatarLook& RowPictures::lookOf(const UserAvatarInput& input, const QString& key) const
{
    // Whatever the screen: dpr 0.
    const AvatarKey lookKey{key, input.radius, 0};
    auto found = m_avatars.constFind(lookKey);
    if (found == m_avatars.constEnd())
        found = m_avatars.insert(lookKey, UserAvatar::look(input, ViewTheme::current().colors().palette));
    // The reference points into `m_avatars`, so it is to be used before the next look is added or
    // the cache is cleared.
    return *found;
}

void RowPictures::paintAvatar(QPainter& p, const QRectF& frame, const UserAvatarInput& input, const QString& key,
                              const AvatarDecorationLook& decoration) const
{
    const double r = input.radius;
    // The circle takes its size from the input's radius; the frame only gives its centre.
    const QRectF circle(frame.center().x() - r, frame.center().y() - r, 2 * r, 2 * r);
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    if (!decoration.isBare()) {
        paintDecorated(p, circle, input, key, decoration, dpr);
        return;
    }
    drawPlain(p, circle, plainAvatar(input, key, dpr));
}

RowPictures::PlainAvatar RowPictures::plainAvatar(const UserAvatarInput& input, const QString& key, double dpr) const
{
    const double r = input.radius;
    // The first call for an address also starts its loading. Until the photo arrives, or if it
    // never does, the image is null and the disc below stands in.
    if (QImage round = m_photos.photo(input.url, r, dpr); !round.isNull())
        return {std::move(round), true};
    // The disc with its initials or symbol is drawn once per look, size and screen.
    AvatarKey drawnKey{key, r, dpr};
    auto drawn = m_drawnAvatars.constFind(drawnKey);
    if (drawn == m_drawnAvatars.constEnd()) {
        // Bounded: the rows on screen and those just scrolled past.
        if (m_drawnAvatars.size() >= kDrawnAvatarLimit)
            m_drawnAvatars.clear();
        // The look's reference stays good while it is painted, since `paintLook` adds only to the
        // icon cache.
        const AvatarLook& look = lookOf(input, key);
        QImage image(QSize(int(std::ceil(2 * r * dpr)), int(std::ceil(2 * r * dpr))),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(dpr);
        QPainter ip(&image);
        ip.setRenderHint(QPainter::Antialiasing);
        paintLook(ip, QRectF(0, 0, 2 * r, 2 * r), look);
        ip.end();
        drawn = m_drawnAvatars.insert(std::move(drawnKey), image);
    }
    return {*drawn, false};
}

void RowPictures::drawPlain(QPainter& p, const QRectF& circle, const PlainAvatar& avatar)
{
    // A photo is kept at the size first asked for its address, so it is scaled into this circle. A
    // disc was drawn for this very radius and screen and goes in unscaled: at radius 10.2 and
    // ratio 1 it is 21 pixels wide, and fitting it into 20.4 would blur it.
    if (avatar.fitted)
        p.drawImage(circle, avatar.image);
    else
        p.drawImage(circle.topLeft(), avatar.image);
}

void RowPictures::paintDecorated(QPainter& p, const QRectF& circle, const UserAvatarInput& input, const QString& key,
                                 const AvatarDecorationLook& decoration, double dpr) const
{
    const double r = input.radius;
    // Half the side of the picture: the circle plus the room its decoration needs on each side.
    const double half = r + AvatarDecorationPainter::outset;
    const QPointF centre = circle.center();
    const QImage round = m_photos.photo(input.url, r, dpr);
    // The glow, the circle and the ring in one picture per look, photo, size, screen and
    // theme (the ring's and the glow's system colours have a dark variant).
    DecoratedKey drawnKey{{key, r, dpr},
                          int(decoration.glow) + 2 * int(decoration.ring) + 8 * int(decoration.ringGlow)
                              + 16 * int(ViewTheme::current().colors().palette.isDark()),
                          round.isNull() ? 0 : round.cacheKey()};
    // The packed number gives `ring` two bits, so its values 0 to 3 do not run into the flags:
    // glow 1, ring 2, no ring glow and a dark theme make 1 + 4 + 16 = 21. The photo's cache key is
    // 0 while there is none, so an arriving photo leads to a new picture instead of the one with
    // initials.
    auto drawn = m_decoratedAvatars.constFind(drawnKey);
    if (drawn == m_decoratedAvatars.constEnd()) {
        if (m_decoratedAvatars.size() >= kDecoratedAvatarLimit)
            m_decoratedAvatars.clear();
        const QImage image = PaintCache::render(QSizeF(2 * half, 2 * half), dpr, [&](QPainter& ip) {
            ip.setRenderHint(QPainter::Antialiasing);
            const QPointF c(half, half);
            // The order is the layering: the glow lies under the photo or disc, and the ring over
            // its edge.
            AvatarDecorationPainter::paintBehind(ip, c, r, decoration);
            const QRectF box(half - r, half - r, 2 * r, 2 * r);
            if (!round.isNull())
                ip.drawImage(box, round);
            else
                paintLook(ip, box, lookOf(input, key));
            AvatarDecorationPainter::paintFront(ip, c, r, decoration, std::nullopt);
        });
        drawn = m_decoratedAvatars.insert(std::move(drawnKey), image);
    }
    // The sparkles are not in the key and go on top as a picture of their own, so a new phase
    // leaves the composed avatar as it is. Both pictures have the same side and share one corner.
    p.drawImage(centre - QPointF(half, half), *drawn);
    if (decoration.sparkles)
        p.drawImage(centre - QPointF(half, half), sparklesAt(r, dpr, SparkleClock::shared().phase()));
}

// Drawn once per phase for a whole list of rows, and set where each disc was set.
const QImage& RowPictures::sparklesAt(double radius, double dpr, double phase) const
{
    // A new entry starts with a null image and is drawn at once. Each radius and screen keeps only
    // its latest phase, so the entries do not grow as the animation runs.
    Sparkles& sparkles = m_sparkles[{radius, dpr}];
    if (sparkles.image.isNull() || sparkles.phase != phase) {
        const double half = radius + AvatarDecorationPainter::outset;
        sparkles.image = PaintCache::render(QSizeF(2 * half, 2 * half), dpr, [&](QPainter& ip) {
            AvatarDecorationPainter::paintSparkles(ip, QPointF(half, half), radius, phase);
        });
        sparkles.phase = phase;
    }
    return sparkles.image;
}

void RowPictures::paintLook(QPainter& p, const QRectF& circle, const AvatarLook& look) const
{
    p.setPen(Qt::NoPen);
    p.setBrush(look.disc);
    p.drawEllipse(circle);
    // A look with a symbol never shows its initials. The symbol goes through the icon cache, at
    // the pixel ratio of the picture being drawn.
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
