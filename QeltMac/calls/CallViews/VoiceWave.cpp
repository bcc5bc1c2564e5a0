/*
 * Paints the wave, the dashed line and the muted mark. A visible wave subscribes to the shared
 * animation clock unless motion is reduced, and each paint asks `bars` for the heights at the
 * clock's present time. `setLevel` only moves the ends of a glide, which `displayedLevel`
 * interpolates, so both must use that same clock. The painted bars come from an image cache that
 * all waves share.
 */
#include "CallViews/VoiceWave.h"

#include "CallEngine/VoiceMeter.h"
#include "CallViews/CallAnimationClock.h"
#include "CallViews/CallViewColors.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/PaintCache.h"

#include <QtCore/QHash>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

namespace qelt {

VoiceWave::VoiceWave(double level, QColor color, QWidget* parent)
    : QWidget(parent), m_level(level), m_color(std::move(color))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The tile's one spoken label says who speaks; the bars add nothing to it.
    setAccessibleHidden(this);
    setFixedSize(frame);
    // A change of the setting may start or stop the subscription, and the repaint shows the new
    // look even if no frame follows.
    connect(&CallAnimationClock::current(), &CallAnimationClock::reduceMotionChanged, this, [this] {
        follow();
        update();
    });
}

double VoiceWave::displayedLevel(double now) const
{
    if (!m_from || !m_to)
        return m_level;
    // Clamped, so the level rests at the target once the glide is over. From 0.2 to 0.6, 0.1 s
    // after the change, p is 0.4 and the level 0.36.
    const double p = std::clamp((now - m_since) / glide, 0.0, 1.0);
    return *m_from + (*m_to - *m_from) * p;
}

void VoiceWave::setLevel(double level)
{
    if (level == m_level)
        return;
    const double now = CallAnimationClock::current().now();
    // The order matters. With no endpoints yet, `displayedLevel` returns `m_level`, so storing the
    // new level first makes both ends equal and the first change shows at once. In a later change
    // it still reads the old endpoints and start time, so the new glide begins where the bars
    // stand; those are replaced only afterwards.
    m_level = level;
    m_from = displayedLevel(now);
    m_to = level;
    m_since = now;
    // Under reduced motion the wave isn't subscribed to the clock, so it asks for its own repaint.
    if (CallAnimationClock::current().reduceMotion())
        update();
}

void VoiceWave::restart(double level)
{
    m_level = level;
    m_from.reset();
    m_to.reset();
    m_since = -1e300;
    update();
}

std::array<double, 5> VoiceWave::bars(double now) const
{
    const bool still = CallAnimationClock::current().reduceMotion();
    const double level = still ? m_level : displayedLevel(now);
    // The phase runs from 0 to 1 in each period, and each bar is 0.19 of a period ahead of the one
    // before, so they don't rise together. Taking the absolute sine gives two swings a period. At
    // 0.45 s the phase is 0.5, and bar 1 gets |sin(2π · 0.69)|, about 0.93.
    const double phase = std::fmod(now, swingPeriod) / swingPeriod;
    std::array<double, 5> out{};
    for (int i = 0; i < int(out.size()); ++i) {
        double whole = 0;
        const double swing = still ? 1.0 : std::abs(std::sin(2 * M_PI * std::modf(i * 0.19 + phase, &whole)));
        out[std::size_t(i)] = VoiceLevels::waveBar(i, level, swing);
    }
    return out;
}

void VoiceWave::setBackdrop(std::optional<QColor> backdrop)
{
    // A see-through colour would need what lies beneath after all.
    if (backdrop && backdrop->alpha() != 255)
        backdrop.reset();
    if (backdrop == m_backdrop)
        return;
    m_backdrop = backdrop;
    // The attribute tells Qt that the paint covers every pixel, which holds only because
    // `paintEvent` first fills the whole rectangle with the backdrop. Without a backdrop it must
    // be off, or stale pixels would show.
    setAttribute(Qt::WA_OpaquePaintEvent, m_backdrop.has_value());
    update();
}

namespace {

// The bars' images, shared by every wave: by colour, pixel ratio, place and height in
// quarter pixels (the wave's size is fixed). Main thread only.
QHash<quint64, QImage>& barImages()
{
    static QHash<quint64, QImage> images;
    return images;
}

} // namespace

void VoiceWave::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_backdrop)
        painter.fillRect(rect(), *m_backdrop);
    constexpr int n = int(VoiceLevels::waveShape.size());
    if (n == 0)
        return;
    const qreal dpr = devicePixelRatioF();
    // A bar is as wide as the gap between two, with half a gap at either end: five bars in 44 give
    // slots of 4.4, starting at 2.2, 11, 19.8 and so on.
    const double w = width(), h = height(), slot = w / (2 * n);
    const auto heights = bars(CallAnimationClock::current().now());
    QHash<quint64, QImage>& images = barImages();
    // Five places of 80 heights a colour: the bound only keeps old colours from piling up.
    if (images.size() > 4096)
        images.clear();
    for (int i = 0; i < n; ++i) {
        // A fraction of 0.5 at height 20 is 40 quarters, a bar of 10. One that rounds to nothing
        // is skipped.
        const int quarter = int(std::lround(heights[std::size_t(i)] * h * 4));
        if (quarter <= 0)
            continue;
        // Each bar is drawn once per quarter pixel of height and blitted at a whole pixel: an
        // antialiased fill goes to the raster engine's thread pool on every frame otherwise.
        const double x = 2 * i * slot + slot / 2;
        const double left = std::floor(x);
        // From the top: 32 bits of colour, 8 of pixel ratio in eighths (1.25 is 10), 8 of bar
        // index, 16 of height. Whatever else comes to change a bar's look must enter the key, or
        // waves would share wrong images.
        const quint64 key = (quint64(m_color.rgba()) << 32) | (quint64(std::lround(dpr * 8) & 0xff) << 24) |
                            (quint64(i & 0xff) << 16) | quint64(quarter & 0xffff);
        auto image = images.find(key);
        if (image == images.end()) {
            const double bar = quarter / 4.0;
            // The part of a pixel lost by flooring is drawn into the image: a bar at 2.2 is
            // blitted at 2 and starts 0.2 inside it.
            const double offset = x - left;
            const QColor color = m_color;
            image = images.insert(key, PaintCache::render(QSizeF(std::ceil(offset + slot), h), dpr,
                                                          [offset, bar, slot, h, color](QPainter& p) {
                                                              p.setRenderHint(QPainter::Antialiasing);
                                                              p.setPen(Qt::NoPen);
                                                              p.setBrush(color);
                                                              p.drawRoundedRect(
                                                                  QRectF(offset, (h - bar) / 2, slot, bar), slot / 2,
                                                                  slot / 2);
                                                          }));
        }
        painter.drawImage(QPointF(left, 0), *image);
    }
}

void VoiceWave::showEvent(QShowEvent*)
{
    follow();
}

void VoiceWave::hideEvent(QHideEvent*)
{
    CallAnimationClock::current().unsubscribe(this);
}

void VoiceWave::follow()
{
    CallAnimationClock& clock = CallAnimationClock::current();
    // The visibility test keeps a hidden wave from being subscribed when the reduced-motion
    // setting changes.
    if (isVisible() && !clock.reduceMotion())
        clock.subscribe(this);
    else
        clock.unsubscribe(this);
}

QuietLine::QuietLine(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleHidden(this);
    setFixedHeight(2);
}

void QuietLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QPen pen(CallViewColors::shared().quietLine, 2, Qt::CustomDashLine, Qt::FlatCap);
    // Qt counts dashes in pen widths: 2 on and 3.2 off at width 2.
    pen.setDashPattern({1.0, 1.6});
    painter.setPen(pen);
    // A pen of width 2 centred on y = 1 fills exactly the widget's two rows.
    painter.drawLine(QPointF(0, 1), QPointF(width(), 1));
}

MutedIcon::MutedIcon(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleHidden(this);
    setFixedSize(side, side);
}

void MutedIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(CallViewColors::shared().labelScrim);
    painter.drawEllipse(QRectF(rect()));
    const double box = KitIcons::boxFor(14);
    KitIcons::paint(painter, QStringLiteral("mic.slash.fill"),
                    QRectF((side - box) / 2, (side - box) / 2, box, box), Qt::white,
                    KitIcons::Weight::semibold);
}

} // namespace qelt
