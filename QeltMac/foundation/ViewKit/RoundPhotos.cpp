#include "ViewKit/RoundPhotos.h"

#include "ViewKit/UserAvatar.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

namespace qelt {

QImage RoundPhotos::photo(const std::optional<QString>& address, double radius, double dpr)
{
    const std::optional<QUrl> url = UserAvatar::photoURL(address);
    KitImageSource* source = KitImageSource::current();
    if (!url || !source)
        return {};
    const QString key = url->toString();
    if (const auto found = m_photos.constFind(key); found != m_photos.constEnd())
        return *found;
    if (m_asked.contains(key))
        return {};
    // A long list scrolled end to end asks for every photo once; past the bound the
    // oldest are forgotten and asked again when shown.
    if (m_asked.size() >= limit) {
        m_asked.clear();
        m_photos.clear();
    }
    m_asked.insert(key);
    QPointer<RoundPhotos> self(this);
    const int side = int(std::ceil(2 * radius * dpr));
    source->load(*url, this, [self, key, side, dpr](const QImage& image) {
        if (!self || image.isNull() || !self->m_asked.contains(key))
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
        const QSizeF cover = QSizeF(image.size()).scaled(QSizeF(side, side), Qt::KeepAspectRatioByExpanding);
        rp.drawImage(QRectF((side - cover.width()) / 2, (side - cover.height()) / 2, cover.width(), cover.height()),
                     image);
        rp.end();
        round.setDevicePixelRatio(dpr);
        self->m_photos.insert(key, round);
        Q_EMIT self->arrived();
    });
    return {};
}

} // namespace qelt
