#include "ChatFeed/FeedTileAnimations.h"

#include "ChatFeed/MacChatAnimation116.h"
#include "ChatFeed/MessageRow.h"

#include <QtCore/QTimer>
#include <QtGui/QBackingStore>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qelt {

namespace {

// What a tile's repaint covers: the tile alone on whole pixels; otherwise every pixel it
// touches and a pixel round it, where an antialiased edge may reach.
QRect tileRepaintArea(const QRectF& rect)
{
    const QRect aligned = rect.toAlignedRect();
    return QRectF(aligned) == rect ? aligned : aligned.adjusted(-1, -1, 1, 1);
}

// Whether a rectangle lies on whole device pixels through a painter's transform.
bool onWholeDevicePixels(const QTransform& t, const QRect& rect)
{
    if (t.type() > QTransform::TxScale)
        return false;
    const QRectF device = t.mapRect(QRectF(rect));
    const auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
    return whole(device.left()) && whole(device.top()) && whole(device.right()) && whole(device.bottom());
}

// The whole pixels inside a rectangle.
QRect wholePixelsIn(const QRectF& rect)
{
    const int left = int(std::ceil(rect.left() - 1e-6)), top = int(std::ceil(rect.top() - 1e-6));
    const int right = int(std::floor(rect.right() + 1e-6)), bottom = int(std::floor(rect.bottom() + 1e-6));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

} // namespace

FeedTileAnimations::FeedTileAnimations(Host& host, FeedAnimationSource* source, std::function<double()> clock,
                                       const FeedStyle& style, bool seeThrough, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_source(source)
    , m_clock(std::move(clock))
    , m_style(style)
    , m_seeThrough(seeThrough)
{
    m_animationTimer = new QTimer(this);
    m_animationTimer->setSingleShot(true);
    // At the frame's deadline, not up to 5 % either side of it.
    m_animationTimer->setTimerType(Qt::PreciseTimer);
    connect(m_animationTimer, &QTimer::timeout, this, &FeedTileAnimations::paintDueFrames);
}

FeedTileAnimations::~FeedTileAnimations() = default;

void FeedTileAnimations::beginPaint(const QRegion& area)
{
    m_paintArea = area;
    m_paintTime = m_clock();
}

void FeedTileAnimations::endPaint()
{
    m_paintTime.reset();
    scheduleAnimations();
}

void FeedTileAnimations::stop()
{
    m_stopped = true;
    m_animationTimer->stop();
    m_animationRects.clear();
    m_tileCaps.clear();
    m_paintedCaps.clear();
    m_paintedFrames.clear();
    m_animations.clear();
}

void FeedTileAnimations::paintDueFrames()
{
    // Only the tiles whose frame changed (or whose spinner turns) are painted again.
    QRegion due;
    std::vector<AnimationKey> keys;
    for (const auto& [key, rect] : m_animationRects) {
        const auto animation = m_animations.find(key);
        if (animation != m_animations.end() && animation->second->hasAnimation()) {
            const auto painted = m_paintedFrames.find(key);
            if (painted != m_paintedFrames.end() && painted->second == animation->second->frameKey())
                continue;
        }
        due += tileRepaintArea(rect);
        keys.push_back(key);
    }
    // Painted in this wake: a posted update would take the event loop round once more.
    // Where nothing else paints there, straight into the backing store: the window's
    // repaint would paint everything under and over the tiles again first.
    if (due.isEmpty())
        scheduleAnimations();
    else if (!paintTilesDirectly(keys, due))
        m_host.tileViewport()->repaint(due);
}

MacChatAnimation116* FeedTileAnimations::animationFor(const ChatMessage& m, std::size_t index)
{
    const Attachment& a = m.attachments[index];
    const AnimationKey key{m.id, index};
    auto found = m_animations.find(key);
    // An edit that changed the attachment starts over.
    if (found != m_animations.end() && !(found->second->attachment() == a)) {
        m_animations.erase(found);
        found = m_animations.end();
    }
    if (found == m_animations.end()) {
        // A child too, so that the view's animations can be found; the map deletes them.
        // One time for a whole paint: what decides that a tile covers its repaint and the
        // tile's paint see the same frame.
        auto made = std::make_unique<MacChatAnimation116>(
            *m_source, m, a,
            [this] { return m_paintTime ? *m_paintTime : m_clock(); }, this);
        connect(made.get(), &MacChatAnimation116::changed, this, [this, key] {
            const auto rect = m_animationRects.find(key);
            if (rect != m_animationRects.end())
                m_host.tileViewport()->update(tileRepaintArea(rect->second));
        });
        found = m_animations.emplace(key, std::move(made)).first;
    }
    return found->second.get();
}

void FeedTileAnimations::paintAnimations(QPainter& p, const MessageRowLayout& layout, const QPointF& origin,
                                   const QString& messageId, const std::optional<QRect>& cover)
{
    const std::vector<AttachmentTile>& tiles = layout.attachments().tiles();
    const ChatMessage* m = nullptr;
    for (std::size_t k = 0; k < tiles.size() && k < layout.attachmentRects().size(); ++k) {
        if (!tiles[k].animated)
            continue;
        if (!m && !(m = m_host.tileMessage(messageId)))
            return;
        if (tiles[k].index >= m->attachments.size())
            continue;
        MacChatAnimation116* animation = animationFor(*m, tiles[k].index);
        animation->setRunning(m_host.motionAllowed());
        const QRectF rect = layout.attachmentRects()[k].translated(origin);
        m_animationRects[AnimationKey{m->id, tiles[k].index}] = rect;
        // Another tile of the row is due: this one keeps its pixels and its frame.
        if (!m_paintArea.intersects(rect.toAlignedRect().adjusted(-1, -1, 1, 1)))
            continue;
        // A tile the paint was clipped from still shows its older frame.
        if (QRegion(rect.toAlignedRect()).subtracted(m_paintArea).isEmpty())
            m_paintedFrames[AnimationKey{m->id, tiles[k].index}] = animation->frameKey();
        else
            m_paintedFrames.erase(AnimationKey{m->id, tiles[k].index});
        const double phase = std::fmod(m_clock() * 12.5, 12.0);
        // Tiles due together make the paint's clip a region of several rectangles, through
        // which Qt blends a frame span by span at about three times the cost of a copy under
        // one rectangle: each tile is painted under its own part of the region. It paints
        // nothing outside its aligned rectangle, so the pixels are the same.
        const QRegion own = m_paintArea.rectCount() > 1 ? m_paintArea.intersected(rect.toAlignedRect()) : QRegion();
        const bool clipped = own.rectCount() == 1 && onWholeDevicePixels(p.deviceTransform(), own.boundingRect());
        if (clipped) {
            p.save();
            p.setClipRect(own.boundingRect(), Qt::IntersectClip);
        }
        const AnimationKey key{m->id, tiles[k].index};
        const std::array<QImage, 4>* caps = m_seeThrough ? seenCaps(p, key, rect)
                                                                 : capsFor(key, layout, k, rect, cover);
        if (!m_seeThrough) {
            // Kept for a frame deadline's paint straight into the backing store.
            const QPaintDevice* device = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
            if (caps && device && device == backingStoreDevice())
                m_paintedCaps[key] = PaintedCaps{device, p.deviceTransform().mapRect(rect).toAlignedRect(), {}, *caps};
            else if (device == backingStoreDevice())
                m_paintedCaps.erase(key);
        }
        animation->paint(p, rect, m_style, phase, caps);
        if (clipped)
            p.restore();
    }
}

const std::array<QImage, 4>* FeedTileAnimations::capsFor(const AnimationKey& key, const MessageRowLayout& layout,
                                                          std::size_t k, const QRectF& rect,
                                                          const std::optional<QRect>& cover)
{
    // Under a tile the row's opaque picture holds, the picture's own corners are what its
    // rounded shape leaves showing.
    if (!cover || !cover->contains(rect.toAlignedRect()))
        return nullptr;
    const QRectF inRow = layout.attachmentRects()[k];
    auto made = m_tileCaps.find(key);
    if (made == m_tileCaps.end() || made->second.picture != layout.pictureKey() || made->second.tile != inRow) {
        m_tileCaps.erase(key);
        made = m_tileCaps.end();
        if (const auto under = layout.pictureCorners(inRow, MacChatAnimation116::cornerRadius))
            made = m_tileCaps.emplace(key, TileCaps{layout.pictureKey(), inRow, MacChatAnimation116::cornerCaps(*under)})
                       .first;
    }
    return made != m_tileCaps.end() ? &made->second.caps : nullptr;
}

bool FeedTileAnimations::tilesCoverPaint(const QPainter& p, const MessageRowLayout& layout, const QPointF& origin,
                                   const QString& messageId, const std::optional<QRect>& cover, const QRect& rowArea)
{
    if (!cover)
        return false;
    QRegion left = m_paintArea.intersected(rowArea);
    if (left.isEmpty())
        return false;
    const std::vector<AttachmentTile>& tiles = layout.attachments().tiles();
    const ChatMessage* m = nullptr;
    for (std::size_t k = 0; k < tiles.size() && k < layout.attachmentRects().size() && !left.isEmpty(); ++k) {
        if (!tiles[k].animated)
            continue;
        if (!m && !(m = m_host.tileMessage(messageId)))
            return false;
        if (tiles[k].index >= m->attachments.size())
            continue;
        const AnimationKey key{m->id, tiles[k].index};
        const auto animation = m_animations.find(key);
        // One not made yet, or made for another attachment, is made again by its paint.
        if (animation == m_animations.end() || !(animation->second->attachment() == m->attachments[tiles[k].index]))
            continue;
        const QRectF rect = layout.attachmentRects()[k].translated(origin);
        if (animation->second->coversWhole(p.deviceTransform(), rect, capsFor(key, layout, k, rect, cover)))
            left -= wholePixelsIn(rect);
    }
    return left.isEmpty();
}

const QPaintDevice* FeedTileAnimations::backingStoreDevice() const
{
    QBackingStore* store = m_host.tileViewport()->window()->backingStore();
    return store ? store->paintDevice() : nullptr;
}

const std::array<QImage, 4>* FeedTileAnimations::seenCaps(const QPainter& p, const AnimationKey& key, const QRectF& rect)
{
    const QPaintDevice* device = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
    const bool store = device && device == backingStoreDevice();
    auto kept = m_paintedCaps.find(key);
    const auto forget = [&] {
        if (store && kept != m_paintedCaps.end())
            m_paintedCaps.erase(kept);
        return nullptr;
    };
    const QTransform t = p.deviceTransform();
    if (!device || device->devType() != QInternal::Image || t.type() > QTransform::TxScale || t.m11() != t.m22())
        return forget();
    const double r = MacChatAnimation116::cornerRadius;
    const std::array<QRectF, 4> corners{QRectF(rect.left(), rect.top(), r, r), QRectF(rect.right() - r, rect.top(), r, r),
                                        QRectF(rect.left(), rect.bottom() - r, r, r),
                                        QRectF(rect.right() - r, rect.bottom() - r, r, r)};
    QRegion squares;
    for (const QRectF& c : corners)
        squares += c.toAlignedRect();
    const QRect deviceRect = t.mapRect(rect).toAlignedRect();
    const bool valid = store && kept != m_paintedCaps.end() && kept->second.device == device
        && kept->second.deviceRect == deviceRect;
    // Corners this paint leaves alone keep what they show.
    if (!squares.intersects(m_paintArea) && valid)
        return &kept->second.caps;
    // What this paint has just painted under the corners is their backdrop there; what it
    // did not paint is clipped away, so it stands in as black. On whole device pixels and
    // opaque, or the tile blends over it.
    const QImage& image = *static_cast<const QImage*>(device);
    std::array<QImage, 4> under;
    for (std::size_t q = 0; q < 4; ++q) {
        const QRectF d = t.mapRect(corners[q]);
        const QRect whole = d.toRect();
        if (QRectF(whole) != d || !image.rect().contains(whole))
            return forget();
        under[q] = image.copy(whole).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // In device pixels, as the caps are.
        under[q].setDevicePixelRatio(1);
        const QRegion unpainted = QRegion(corners[q].toAlignedRect()).subtracted(m_paintArea);
        if (!unpainted.isEmpty()) {
            QPainter fill(&under[q]);
            fill.setTransform(t * QTransform::fromTranslate(-whole.left(), -whole.top()));
            for (const QRect& u : unpainted)
                fill.fillRect(u, Qt::black);
        }
        for (int y = 0; y < under[q].height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(under[q].constScanLine(y));
            QRgb every = 0xffffffff;
            for (int x = 0; x < under[q].width(); ++x)
                every &= line[x];
            if (qAlpha(every) != 255)
                return forget();
        }
    }
    // Kept for a frame deadline's paint only from a paint under all four in the backing store.
    if (store && squares.subtracted(m_paintArea).isEmpty()) {
        if (valid && kept->second.under == under)
            return &kept->second.caps;
        return &(m_paintedCaps[key] = PaintedCaps{device, deviceRect, under, MacChatAnimation116::cornerCaps(under)}).caps;
    }
    forget();
    m_renderCaps = MacChatAnimation116::cornerCaps(under);
    return &m_renderCaps;
}

bool FeedTileAnimations::paintTilesDirectly(const std::vector<AnimationKey>& due, const QRegion& area)
{
    QWidget* top = m_host.tileViewport()->window();
    QBackingStore* store = top->backingStore();
    QWindow* handle = top->windowHandle();
    const QWidget* viewport = m_host.tileViewport();
    if (m_stopped || !store || !handle || !handle->isExposed() || !viewport->isVisible() || !viewport->updatesEnabled()
        || top->testAttribute(Qt::WA_DontShowOnScreen) || m_host.paintedOver(area))
        return false;
    const QPaintDevice* device = store->paintDevice();
    if (!device)
        return false;
    const QPoint at = viewport->mapTo(top, QPoint());
    const double dpr = device->devicePixelRatioF();
    const QTransform transform = QTransform::fromScale(dpr, dpr).translate(at.x(), at.y());
    // Every tile checked before anything is painted: one that cannot be paints them all the
    // window's way.
    struct Tile {
        const AnimationKey* key;
        const MacChatAnimation116* animation;
        QRectF rect;
        const std::array<QImage, 4>* caps;
    };
    std::vector<Tile> tiles;
    m_paintTime = m_clock();
    for (const AnimationKey& key : due) {
        const auto animation = m_animations.find(key);
        const auto rect = m_animationRects.find(key);
        const auto kept = m_paintedCaps.find(key);
        if (animation == m_animations.end() || rect == m_animationRects.end() || kept == m_paintedCaps.end()
            || kept->second.device != device || kept->second.deviceRect != transform.mapRect(rect->second).toAlignedRect()
            || tileRepaintArea(rect->second) != rect->second.toAlignedRect()
            || !animation->second->coversWhole(transform, rect->second, &kept->second.caps)) {
            m_paintTime.reset();
            return false;
        }
        tiles.push_back({&key, animation->second.get(), rect->second, &kept->second.caps});
    }
    const QRegion inWindow = area.translated(at);
    store->beginPaint(inWindow);
    if (store->paintDevice() != device) {
        store->endPaint();
        m_paintTime.reset();
        return false;
    }
    {
        QPainter p(store->paintDevice());
        p.translate(at);
        for (const Tile& tile : tiles) {
            tile.animation->paint(p, tile.rect, m_style, 0, tile.caps);
            m_paintedFrames[*tile.key] = tile.animation->frameKey();
        }
    }
    store->endPaint();
    store->flush(inWindow, handle);
    m_paintTime.reset();
    scheduleAnimations();
    return true;
}

bool FeedTileAnimations::paintsTilesOnly() const
{
    QRegion tiles;
    for (const auto& [key, rect] : m_animationRects)
        tiles += tileRepaintArea(rect);
    return !m_paintArea.isEmpty() && m_paintArea.subtracted(tiles).isEmpty();
}

void FeedTileAnimations::scheduleAnimations()
{
    std::optional<double> next;
    for (const auto& [key, animation] : m_animations) {
        if (!m_animationRects.count(key))
            continue;
        std::optional<double> in = animation->nextChange();
        // A placeholder still loading turns its spinner.
        if (!in && !animation->hasAnimation() && !animation->failed())
            in = 0.08;
        if (in)
            next = next ? std::min(*next, *in) : *in;
    }
    if (!next || m_stopped) {
        m_animationTimer->stop();
        return;
    }
    // A screen shows a paint only at its next refresh: the first frame due is painted on the
    // refresh at or after its deadline, together with every frame due by then, in one wake
    // for them all. So no frame shows before its deadline, nor a refresh after it.
    const double now = m_clock();
    // A microsecond past the deadline, so that the clock's rounding cannot find the frame
    // not yet due at the wake.
    const double due = now + *next + 1e-6;
    const double refresh = refreshInterval();
    m_animationWake = std::max(due, std::ceil(due / refresh) * refresh);
    m_animationTimer->start(std::max(1, int(std::ceil((m_animationWake - now) * 1000))));
}

double FeedTileAnimations::refreshInterval() const
{
    const QScreen* screen = m_host.tileViewport()->screen();
    const double rate = screen ? screen->refreshRate() : 0;
    return 1 / (rate >= 1 ? rate : 60.0);
}

std::optional<double> FeedTileAnimations::animationWake() const
{
    if (!m_animationTimer->isActive())
        return std::nullopt;
    return m_animationWake;
}

void FeedTileAnimations::keepAnimationsOf(const QSet<QString>& visible)
{
    for (auto it = m_animations.begin(); it != m_animations.end();) {
        if (visible.contains(it->first.first)) {
            ++it;
            continue;
        }
        m_animationRects.erase(it->first);
        m_paintedFrames.erase(it->first);
        m_tileCaps.erase(it->first);
        m_paintedCaps.erase(it->first);
        it = m_animations.erase(it);
    }
}

} // namespace qelt
