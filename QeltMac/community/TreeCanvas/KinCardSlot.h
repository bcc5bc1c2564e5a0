#pragma once
// One reusable card of the living canvas (the bitmap it shows, sized and styled for a
// card mode, with the account ring) and the canvas's bitmap cache: bitmaps by render key
// and mode, each with the resolution bucket it was drawn at, 48 MiB of pixels at most.

#include "TreeCanvas/LivingTreeGeometry.h"

#include <QtCore/QCache>
#include <QtGui/QImage>

#include <optional>

namespace qelt {

class KinCardImageCache {
public:
    static constexpr int costLimit = 50331648; // 48 MiB

    struct Key {
        qint64 render = 0;
        LivingTreeGeometry::CardMode mode = LivingTreeGeometry::CardMode::full;
        friend bool operator==(const Key&, const Key&) = default;
        QString storageKey() const;
    };
    struct Entry {
        QImage image;
        double bucket = 0;
    };

    KinCardImageCache();
    const Entry* entry(const Key& key) const;
    // A sharper bitmap is never replaced by a blurrier one.
    void store(const QImage& image, const Key& key, double bucket);
    void removeAll() { m_cache.clear(); }
    qint64 totalCost() const { return m_cache.totalCost(); }
    int count() const { return int(m_cache.count()); }

private:
    QCache<QString, Entry> m_cache;
};

class KinCardSlot {
public:
    // Full and brief cards carry their shadow in the bitmap, in this margin (card points).
    static constexpr double shadowMargin = 4;

    std::optional<LivingTreeGeometry::CardMode> mode;
    bool isAccount = false;
    std::optional<KinCardImageCache::Key> shownKey;
    double shownBucket = 0;
    QImage image;
    bool hidden = false;
    double ringWidth = 0;

    // Changing the mode blanks the slot; the account flag alone keeps the bitmap.
    void configure(LivingTreeGeometry::CardMode mode, bool isAccount);
    void layoutRing(double width) { ringWidth = width; }
    void show(const QImage& bitmap, const KinCardImageCache::Key& key, double bucket);
    void clearImage();
    bool showsKey(const KinCardImageCache::Key& key) const { return shownKey && *shownKey == key; }

    // Card bounds in card points, and where the bitmap goes inside them (the shadow
    // margin around a full card, the ring's inset of a compact account badge).
    QSizeF bounds() const;
    QRectF bitmapRect() const;
    double ringCornerRadius() const;
    static constexpr double innerCornerRadius = 9;
};

} // namespace qelt
