/*
 * Keeps rendered card bitmaps in a cost-limited cache and in reusable slots that remember which
 * key and resolution bucket they show. The cache finds an entry by render key and mode together,
 * while the bucket is kept as a value, so one card in one mode has a single entry. A slot works
 * out its bitmap and ring geometry from its mode, so configure() has to run before those
 * rectangles are used.
 */
#include "TreeCanvas/KinCardSlot.h"

namespace qelt {

using LivingTreeGeometry::CardMode;

QString KinCardImageCache::Key::storageKey() const
{
    return QString::number(render) + u'|' + QString::number(LivingTreeGeometry::rawValue(mode));
}

KinCardImageCache::KinCardImageCache() : m_cache(costLimit) {}

const KinCardImageCache::Entry* KinCardImageCache::entry(const Key& key) const
{
    return m_cache.object(key.storageKey());
}

void KinCardImageCache::store(const QImage& image, const Key& key, double bucket)
{
    const QString text = key.storageKey();
    // Only a strictly sharper entry blocks the store: held at 1.5, a new 1.5 replaces it and a 1.0
    // is dropped.
    if (const Entry* held = m_cache.object(text); held && held->bucket > bucket)
        return;
    const qsizetype cost = qsizetype(image.bytesPerLine()) * image.height();
    // QCache deletes an object at once when its cost exceeds the limit, so an oversized bitmap is
    // counted as exactly the limit.
    m_cache.insert(text, new Entry{image, bucket}, std::min<qsizetype>(cost, costLimit));
}

void KinCardSlot::configure(CardMode newMode, bool account)
{
    if (mode && *mode == newMode && isAccount == account)
        return;
    const bool modeChanged = !mode || *mode != newMode;
    mode = newMode;
    isAccount = account;
    if (modeChanged)
        clearImage();
}

void KinCardSlot::show(const QImage& bitmap, const KinCardImageCache::Key& key, double bucket)
{
    image = bitmap;
    shownKey = key;
    shownBucket = bucket;
}

void KinCardSlot::clearImage()
{
    image = QImage();
    shownKey.reset();
    shownBucket = 0;
}

QSizeF KinCardSlot::bounds() const
{
    return LivingTreeGeometry::cardSize(mode.value_or(CardMode::full));
}

QRectF KinCardSlot::bitmapRect() const
{
    const QSizeF size = bounds();
    if (mode == CardMode::compact) {
        const double inset = isAccount ? ringWidth : 0;
        return QRectF(inset, inset, size.width() - 2 * inset, size.height() - 2 * inset);
    }
    return QRectF(-shadowMargin, -shadowMargin, size.width() + 2 * shadowMargin, size.height() + 2 * shadowMargin);
}

double KinCardSlot::ringCornerRadius() const
{
    return mode == CardMode::compact ? 10 : 12;
}

} // namespace qelt
