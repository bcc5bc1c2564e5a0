#include "ChatFeed/MacChatAnimation116.h"

#include "ChatFeed/FeedStyle.h"
#include "ChatFeed/FeedText.h"
#include "ViewKit/KitIcons.h"

#include <QtCore/QHash>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qelt {

namespace {

bool carries(const std::optional<ChatMessage>& message, const Attachment& attachment)
{
    return message && std::find(message->attachments.begin(), message->attachments.end(), attachment)
        != message->attachments.end();
}

} // namespace

QSizeF MacChatAnimation116::displaySize(const Attachment& attachment)
{
    if (attachment.isLocalSticker116())
        return {stickerSide, stickerSide};
    if (attachment.width && attachment.height && *attachment.width >= 1 && *attachment.height >= 1) {
        const double aspect = std::clamp(double(*attachment.width) / double(*attachment.height), 0.5, 2.5);
        const double h = 300 / aspect;
        if (h > 380)
            return {std::round(std::max(aspect * 380, 150.0)), 380};
        return {300, std::round(std::max(h, 100.0))};
    }
    return {300, 225};
}

MacChatAnimation116::Frame MacChatAnimation116::frameAt(const QList<double>& delays, std::optional<int> repetitions,
                                                        double elapsed)
{
    double total = 0;
    for (double d : delays)
        total += std::max(0.0, d);
    if (delays.size() < 2 || !(total > 0))
        return {};
    if (repetitions && *repetitions < 1)
        return {};
    elapsed = std::max(0.0, elapsed);
    const double loops = std::floor(elapsed / total);
    if (repetitions && loops >= *repetitions)
        return {}; // played out: the first frame stays
    double at = elapsed - loops * total;
    for (int i = 0; i < delays.size(); ++i) {
        const double d = std::max(0.0, delays[i]);
        if (at < d)
            return {i, d - at};
        at -= d;
    }
    return {0, 0};
}

MacChatAnimation116::MacChatAnimation116(FeedAnimationSource& source, ChatMessage message, Attachment attachment,
                                         std::function<double()> clock, QObject* parent)
    : QObject(parent)
    , m_source(source)
    , m_message(std::move(message))
    , m_attachment(std::move(attachment))
    , m_sticker(m_attachment.isLocalSticker116())
    , m_clock(std::move(clock))
{
    // A sign-out empties the source's cache and leases: the frames go, the placeholder stays.
    connect(&m_source, &FeedAnimationSource::invalidated, this, [this] { drop(); });
    start();
}

MacChatAnimation116::~MacChatAnimation116()
{
    m_wanted->store(false);
    m_source.release(m_lease);
}

bool MacChatAnimation116::admitted() const
{
    return m_watch && m_carried;
}

void MacChatAnimation116::drop()
{
    const bool had = m_animation.has_value();
    m_animation.reset();
    m_held = {};
    m_wanted->store(false);
    m_source.release(m_lease);
    if (had)
        Q_EMIT changed();
}

QCoro::Task<void> MacChatAnimation116::start()
{
    QPointer<MacChatAnimation116> self(this);
    auto admitting = m_source.admission(m_message);
    const std::optional<ChatMessageAdmission121> base = co_await std::move(admitting);
    if (!self)
        co_return;
    if (!base) {
        m_failed = true;
        Q_EMIT changed();
        co_return;
    }
    // The database is asked once before anything is loaded; afterwards it is watched.
    auto asking = base->shouldAnimate(false);
    const std::optional<ChatMessage> first = co_await std::move(asking);
    if (!self)
        co_return;
    if (!carries(first, m_attachment)) {
        m_failed = true;
        Q_EMIT changed();
        co_return;
    }
    m_watch = std::make_unique<MacMessageAdmission121>(*base, false);
    // Read at each change rather than at each paint: a frame deadline asks several times.
    m_carried = carries(m_watch->admitted(), m_attachment);
    connect(m_watch.get(), &MacMessageAdmission121::settled, this, [this] { m_carriedKnown = true; });
    connect(m_watch.get(), &MacMessageAdmission121::changed, this, [this] {
        m_carried = carries(m_watch->admitted(), m_attachment);
        // No longer the stored message (deleted, hidden, cleared, edited): the frames go.
        if (m_animation && !admitted())
            drop();
        else
            Q_EMIT changed();
    });
    FeedAnimationSource* source = &m_source;
    const QUuid lease = m_lease;
    const std::shared_ptr<std::atomic<bool>> wanted = m_wanted;
    std::optional<FeedAnimation> loaded;
    try {
        auto loading = source->load(m_attachment, lease, [wanted] { return wanted->load(); });
        loaded = co_await std::move(loading);
    } catch (const std::exception&) {
        if (self && wanted->load()) {
            m_failed = true;
            Q_EMIT changed();
        }
        co_return;
    }
    // Gone, no longer wanted while it loaded, come for a sign-in that is over, or for a message
    // the database no longer holds as it was: the lease goes back, nothing is shown, nothing failed.
    if (!self || !wanted->load() || !loaded || (m_carriedKnown && !m_carried)) {
        source->release(lease);
        co_return;
    }
    m_animation = std::move(loaded);
    m_startedAt = m_clock();
    m_held = {};
    Q_EMIT changed();
}

void MacChatAnimation116::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    m_startedAt = m_clock();
    m_held = {};
    Q_EMIT changed();
}

MacChatAnimation116::Frame MacChatAnimation116::current() const
{
    const double elapsed = m_clock() - m_startedAt;
    if (elapsed >= m_held.from && elapsed < m_held.until) {
        Frame f = m_held.frame;
        if (f.nextIn)
            f.nextIn = m_held.until - elapsed;
        return f;
    }
    const Frame f = frameAt(m_animation->delays, m_animation->repetitions, elapsed);
    // Before playback began every time reads as its start: only later ones are held.
    if (elapsed >= 0)
        m_held = {elapsed, f.nextIn ? elapsed + *f.nextIn : std::numeric_limits<double>::infinity(), f};
    return f;
}

const QImage* MacChatAnimation116::shown() const
{
    if (!hasAnimation() || m_animation->frames.isEmpty())
        return nullptr;
    if (!m_running)
        return &m_animation->frames.front();
    const int index = current().index;
    return index < m_animation->frames.size() ? &m_animation->frames[index] : &m_animation->frames.front();
}

QImage MacChatAnimation116::frame() const
{
    const QImage* image = shown();
    return image ? *image : QImage();
}

qint64 MacChatAnimation116::frameKey() const
{
    const QImage* image = shown();
    return image ? image->cacheKey() : QImage().cacheKey();
}

std::optional<double> MacChatAnimation116::nextChange() const
{
    if (!hasAnimation() || !m_running || m_animation->frames.size() < 2)
        return std::nullopt;
    return current().nextIn;
}

namespace {

// Whether a tile can be painted in parts that meet exactly: on whole device pixels (a
// translation only, the edges between the parts on pixel boundaries), so that no seam of
// two half-covered pixels shows.
bool paintsByParts(const QTransform& t, const QRectF& rect)
{
    if (t.type() > QTransform::TxScale || t.m11() != t.m22() || t.m11() <= 0)
        return false;
    const double s = t.m11();
    const auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
    const QRectF device = t.mapRect(rect);
    return whole(device.left()) && whole(device.top()) && whole(device.right()) && whole(device.bottom())
        && whole(MacChatAnimation116::cornerRadius * s) && rect.width() > 2 * MacChatAnimation116::cornerRadius
        && rect.height() > 2 * MacChatAnimation116::cornerRadius;
}

// The "GIF" badge is the same on every tile: laid out and drawn once per font, colour
// scale and pixel ratio, then copied, so that a frame change shapes no text.
QPixmap badgePixmap(const QFont& caption, double dpr)
{
    // The last one asked for, found without making the font's key (never destroyed: a
    // font outliving the application must not be torn down after it).
    struct Last {
        QFont font;
        double ratio = 0;
        QPixmap pixmap;
    };
    static Last* const last = new Last;
    // A copy of the same font is found without comparing its families and sizes.
    if (!last->pixmap.isNull() && last->ratio == dpr && (last->font.isCopyOf(caption) || last->font == caption))
        return last->pixmap;
    static QHash<QString, QPixmap> made;
    QFont font = caption;
    font.setBold(true);
    const QString key = font.key() + QLatin1Char('@') + QString::number(dpr);
    if (const auto it = made.constFind(key); it != made.constEnd()) {
        *last = {caption, dpr, *it};
        return *it;
    }
    const QFontMetricsF metrics(font);
    const QSizeF text(metrics.horizontalAdvance(MacChatAnimation116::badgeText), metrics.height());
    const QSizeF size(text.width() + 8, text.height() + 8);
    QPixmap pixmap((size * dpr).toSize().expandedTo(QSize(1, 1)));
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(0, 0), size), 4, 4);
    p.fillPath(shape, QColor(0, 0, 0, 128));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter, MacChatAnimation116::badgeText);
    p.end();
    if (made.size() > 16)
        made.clear();
    made.insert(key, pixmap);
    *last = {caption, dpr, pixmap};
    return pixmap;
}

} // namespace

MacChatAnimation116::Corners MacChatAnimation116::cornerCaps(const Corners& under)
{
    Corners caps;
    for (int q = 0; q < 4; ++q) {
        QImage cap = under[std::size_t(q)].convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Drawn in device pixels: the caps are placed by their target squares.
        cap.setDevicePixelRatio(1);
        const double r = cap.width();
        QPainter c(&cap);
        c.setRenderHint(QPainter::Antialiasing);
        c.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        // The disc's centre is the square's corner inside the tile.
        const QPointF centre(q % 2 == 0 ? r : 0, q < 2 ? r : 0);
        QPainterPath disc;
        disc.addEllipse(centre, r, r);
        c.fillPath(disc, Qt::black);
        c.end();
        caps[std::size_t(q)] = cap;
    }
    return caps;
}

bool MacChatAnimation116::opaque(const QImage& frame) const
{
    if (!frame.hasAlphaChannel())
        return true;
    const auto known = m_opaque.constFind(frame.cacheKey());
    if (known != m_opaque.constEnd())
        return *known;
    const QImage argb = frame.format() == QImage::Format_ARGB32 || frame.format() == QImage::Format_ARGB32_Premultiplied
                            ? frame
                            : frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    bool all = true;
    const int width = argb.width(), height = argb.height();
    for (int y = 0; y < height && all; ++y) {
        // A line's pixels ANDed together keep a full alpha only if each of them has it: one
        // step a pixel, without a branch.
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        QRgb every = 0xffffffff;
        for (int x = 0; x < width; ++x)
            every &= line[x];
        all = qAlpha(every) == 255;
    }
    // Bounded for an animation of very many frames.
    if (m_opaque.size() > 512)
        m_opaque.clear();
    m_opaque.insert(frame.cacheKey(), all);
    return all;
}

bool MacChatAnimation116::copiesWhole(const QTransform& device, const QRectF& rect, const QImage& shown,
                                      const Corners* caps) const
{
    if (!caps || !paintsByParts(device, rect))
        return false;
    const double scale = device.m11();
    const int side = int(std::lround(cornerRadius * scale));
    return std::abs(shown.width() - rect.width() * scale) < 0.5 && std::abs(shown.height() - rect.height() * scale) < 0.5
        && std::all_of(caps->begin(), caps->end(),
                       [side](const QImage& cap) { return cap.width() == side && cap.height() == side; })
        && opaque(shown);
}

bool MacChatAnimation116::coversWhole(const QTransform& device, const QRectF& rect, const Corners* caps) const
{
    const QImage shown = frame();
    return !shown.isNull() && copiesWhole(device, rect, shown, caps);
}

void MacChatAnimation116::paintCopied(QPainter& p, const QRectF& rect, const QImage& shown, const Corners& caps,
                                      const FeedStyle& style) const
{
    // Pixel for pixel onto whole device pixels, so without the smoothing hint: with it Qt
    // fills the copy through its sampling spans and hands tall ones to its painting
    // threads, which costs this thread more than the plain copy it does without.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The frame as it is, then what stays of the backdrop at its corners: four small
    // copies instead of four rounded fills.
    p.drawImage(rect, shown);
    const double r = cornerRadius;
    const QSizeF corner(r, r);
    p.drawImage(QRectF(rect.topLeft(), corner), caps[0]);
    p.drawImage(QRectF(QPointF(rect.right() - r, rect.top()), corner), caps[1]);
    p.drawImage(QRectF(QPointF(rect.left(), rect.bottom() - r), corner), caps[2]);
    p.drawImage(QRectF(QPointF(rect.right() - r, rect.bottom() - r), corner), caps[3]);
    paintBadge(p, rect, style);
    p.restore();
}

void MacChatAnimation116::paint(QPainter& p, const QRectF& rect, const FeedStyle& style, double spinnerPhase,
                                const Corners* caps) const
{
    const QImage shown = frame();
    if (!shown.isNull() && copiesWhole(p.deviceTransform(), rect, shown, caps)) {
        paintCopied(p, rect, shown, *caps, style);
        return;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!shown.isNull()) {
        // Kept in proportion inside the tile, its corners rounded: the frame fills the
        // rounded shape as its texture, which costs far less than a clip path over it.
        const QSizeF fit = QSizeF(shown.size()).scaled(rect.size(), Qt::KeepAspectRatio);
        const QRectF target(rect.center() - QPointF(fit.width() / 2, fit.height() / 2), fit);
        QTransform place;
        place.translate(target.left(), target.top());
        place.scale(target.width() / shown.width(), target.height() / shown.height());
        QBrush texture(shown);
        texture.setTransform(place);
        // A frame of another shape than its tile leaves bands: only its own part is filled.
        const bool fills = std::abs(target.width() - rect.width()) < 0.5 && std::abs(target.height() - rect.height()) < 0.5;
        if (fills && paintsByParts(p.deviceTransform(), rect)) {
            // Most of the tile is three rectangles of the frame (the same texture, so the
            // same pixels); only the four corners are filled as rounded shapes, which costs
            // a path's rasterising over four small squares rather than over the whole tile.
            // A frame already at the tile's size in pixels is copied as it is (the same
            // pixels, without a fill's spans). Without corner caps or over a frame that is
            // not opaque everywhere, that is the way.
            const double r = cornerRadius;
            const double scale = p.deviceTransform().m11();
            const bool asIs = std::abs(shown.width() - rect.width() * scale) < 0.5
                && std::abs(shown.height() - rect.height() * scale) < 0.5;
            const auto part = [&](const QRectF& area) {
                if (asIs)
                    p.drawImage(area, shown, QRectF((area.topLeft() - rect.topLeft()) * scale, area.size() * scale));
                else
                    p.fillRect(area, texture);
            };
            part(QRectF(rect.left() + r, rect.top(), rect.width() - 2 * r, r));
            part(QRectF(rect.left(), rect.top() + r, rect.width(), rect.height() - 2 * r));
            part(QRectF(rect.left() + r, rect.bottom() - r, rect.width() - 2 * r, r));
            // One fill per corner: a path is rasterised over its whole bounding box.
            const QRectF arc(0, 0, 2 * r, 2 * r);
            const auto corner = [&](QPointF inner, QPointF arcAt, double start) {
                QPainterPath quarter;
                quarter.moveTo(inner);
                quarter.arcTo(arc.translated(arcAt), start, 90);
                quarter.closeSubpath();
                p.fillPath(quarter, texture);
            };
            corner({rect.left() + r, rect.top() + r}, rect.topLeft(), 90);
            corner({rect.right() - r, rect.top() + r}, {rect.right() - 2 * r, rect.top()}, 0);
            corner({rect.left() + r, rect.bottom() - r}, {rect.left(), rect.bottom() - 2 * r}, 180);
            corner({rect.right() - r, rect.bottom() - r}, {rect.right() - 2 * r, rect.bottom() - 2 * r}, 270);
            paintBadge(p, rect, style);
            p.restore();
            return;
        }
        QPainterPath tile;
        tile.addRoundedRect(rect, cornerRadius, cornerRadius);
        if (!fills) {
            QPainterPath inside;
            inside.addRect(target);
            tile = tile.intersected(inside);
        }
        p.fillPath(tile, texture);
    } else {
        QPainterPath clip;
        clip.addRoundedRect(rect, cornerRadius, cornerRadius);
        p.setClipPath(clip);
        p.fillRect(rect, QColor(128, 128, 128, int(std::lround(255 * 0.12))));
        // The warning mark is set in no font: body text's size, at the text scale. The
        // spinner is a small control and keeps its size.
        const double side = m_failed ? KitIcons::boxForFont(style.body) : 18;
        const QRectF mark(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        if (m_failed)
            KitIcons::paint(p, QStringLiteral("exclamationmark.triangle"), mark, style.colors.textSecondary);
        else
            FeedGlyphs::spinner(p, mark, style.colors.textSecondary, int(spinnerPhase));
        p.setClipping(false);
    }
    paintBadge(p, rect, style);
    p.restore();
}

void MacChatAnimation116::paintBadge(QPainter& p, const QRectF& rect, const FeedStyle& style) const
{
    if (m_sticker)
        return;
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QPixmap badge = badgePixmap(style.caption, dpr);
    const QSizeF size = badge.deviceIndependentSize();
    const QPointF at(rect.left() + 6, rect.bottom() - 6 - size.height());
    // Its pixels onto whole device pixels one to one are copied the same with or without
    // smoothing; without, Qt copies them on this thread.
    const QTransform& t = p.deviceTransform();
    const QPointF device = t.map(at);
    const auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
    const bool oneToOne = t.type() <= QTransform::TxScale && t.m11() == t.m22() && std::abs(t.m11() - dpr) < 1e-9
        && whole(device.x()) && whole(device.y());
    const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
    if (oneToOne && smooth)
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawPixmap(at, badge);
    if (oneToOne && smooth)
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

} // namespace qelt
