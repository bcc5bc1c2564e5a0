/*
 * Draws a round upload indicator and follows one upload's fraction, so that its arc glides between
 * reported values. UploadRingProgress listens to UploadProgress, keeps the fraction for its own
 * key and lets shown() ease towards it through UploadRing::eased(). paint() turns a fraction into
 * arc length, or spins a fixed arc when there is none.
 */
#include "ChatFeed/UploadRing.h"

#include "ChatsApi/UploadProgress.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace qelt {

double UploadRing::shownFraction(std::optional<double> fraction)
{
    return fraction ? std::clamp(*fraction, minimumArc, 1.0) : unknownArc;
}

double UploadRing::spinAngle(std::optional<double> fraction, qint64 msShown)
{
    if (fraction || msShown < 0)
        return 0;
    // The remainder is taken before scaling, so the angle stays below 360: a quarter of turnMs
    // into a turn gives 90 degrees.
    return double(msShown % turnMs) * 360.0 / turnMs;
}

QRectF UploadRing::circle(const QRectF& frame) const
{
    // A stroke is centred on its path; half the line width keeps its outer edge inside the frame.
    const double inset = (backdrop ? backdropInset : 0) + lineWidth / 2;
    return frame.adjusted(inset, inset, -inset, -inset);
}

double UploadRing::eased(double from, double to, qint64 msSinceChange)
{
    if (msSinceChange >= easeMs)
        return to;
    const double t = std::max(0.0, double(msSinceChange) / easeMs);
    // Cubic ease-out: at half of easeMs t is 0.5 and k is 1 - 0.125 = 0.875, so a move from 0 to
    // 0.4 shows 0.35.
    const double k = 1 - (1 - t) * (1 - t) * (1 - t);
    return from + (to - from) * k;
}

void UploadRing::paint(QPainter& p, const QRectF& frame, std::optional<double> fraction, qint64 msShown) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (backdrop) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, int(std::lround(255 * backdropOpacity))));
        p.drawEllipse(frame);
    }
    const QRectF c = circle(frame);
    QColor track = color;
    track.setAlphaF(float(color.alphaF() * trackOpacity));
    QPen pen(track, lineWidth, Qt::SolidLine, Qt::FlatCap);
    p.setBrush(Qt::NoBrush);
    p.setPen(pen);
    p.drawEllipse(c);
    pen.setColor(color);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Qt counts angles counter-clockwise from three o'clock, in sixteenths of a degree.
    const double start = 90 - spinAngle(fraction, msShown);
    const double span = -shownFraction(fraction) * 360;
    p.drawArc(c, int(std::lround(start * 16)), int(std::lround(span * 16)));
    p.restore();
}

UploadRingProgress::UploadRingProgress(UploadProgress& progress, QString key, QObject* parent)
    : QObject(parent), m_key(std::move(key)), m_fraction(progress.value(m_key)), m_from(m_fraction.value_or(0))
{
    m_shown.start();
    m_changed.start();
    connect(&progress, &UploadProgress::changed, this, [this](const UploadProgress::Change& change) {
        if (change.key != m_key)
            return;
        // Read before m_fraction and the clock change, so that a report during a glide goes on
        // from the value on screen.
        m_from = shown().value_or(0);
        m_fraction = change.fraction;
        m_changed.restart();
        Q_EMIT changed();
    });
}

bool UploadRingProgress::isMoving() const
{
    return !m_fraction || (m_from != *m_fraction && m_changed.elapsed() < UploadRing::easeMs);
}

std::optional<double> UploadRingProgress::shown() const
{
    if (!m_fraction)
        return std::nullopt;
    return UploadRing::eased(m_from, *m_fraction, m_changed.elapsed());
}

} // namespace qelt
