#include "ChatFeed/UploadRing.h"

#include "ChatsApi/UploadProgress.h"

#include <QtCore/QHash>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace qelt {

namespace {

// A kept track: its size, colour, backdrop and line, the screen's pixel ratio and where
// in a device pixel it starts, each length in eighths.
struct TrackLook {
    qint64 width, height;
    QRgb color;
    bool backdrop;
    qint64 line, ratio, x, y;
    friend bool operator==(const TrackLook&, const TrackLook&) = default;
};

size_t qHash(const TrackLook& k, size_t seed = 0)
{
    return qHashMulti(seed, k.width, k.height, k.color, k.backdrop, k.line, k.ratio, k.x, k.y);
}

} // namespace

double UploadRing::shownFraction(std::optional<double> fraction)
{
    return fraction ? std::clamp(*fraction, minimumArc, 1.0) : unknownArc;
}

double UploadRing::spinAngle(std::optional<double> fraction, qint64 msShown)
{
    if (fraction || msShown < 0)
        return 0;
    return double(msShown % turnMs) * 360.0 / turnMs;
}

QRectF UploadRing::circle(const QRectF& frame) const
{
    const double inset = (backdrop ? backdropInset : 0) + lineWidth / 2;
    return frame.adjusted(inset, inset, -inset, -inset);
}

double UploadRing::eased(double from, double to, qint64 msSinceChange)
{
    if (msSinceChange >= easeMs)
        return to;
    const double t = std::max(0.0, double(msSinceChange) / easeMs);
    const double k = 1 - (1 - t) * (1 - t) * (1 - t);
    return from + (to - from) * k;
}

void UploadRing::paintTrack(QPainter& p, const QRectF& frame) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (backdrop) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, int(std::lround(255 * backdropOpacity))));
        p.drawEllipse(frame);
    }
    QColor track = color;
    track.setAlphaF(float(color.alphaF() * trackOpacity));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(track, lineWidth, Qt::SolidLine, Qt::FlatCap));
    p.drawEllipse(circle(frame));
    p.restore();
}

void UploadRing::paint(QPainter& p, const QRectF& frame, std::optional<double> fraction, qint64 msShown) const
{
    // The disc and the track stay as they are while the arc moves: stroking a circle
    // costs far more than copying it, so each look is drawn once, at the frame's place
    // within a device pixel (to an eighth), and copied.
    const qreal ratio = p.device() ? p.device()->devicePixelRatio() : 1;
    if (p.transform().type() <= QTransform::TxTranslate && ratio >= 1 && frame.width() <= 256 && frame.height() <= 256) {
        const QPointF at = p.transform().map(frame.topLeft()) * ratio;
        const QPointF whole(std::floor(at.x()), std::floor(at.y()));
        const QPointF part(std::round((at.x() - whole.x()) * 8) / 8, std::round((at.y() - whole.y()) * 8) / 8);
        // Main thread only, as painting on screen is; a handful of looks at a time.
        static QHash<TrackLook, QImage> kept;
        const auto eighths = [](double v) { return qint64(std::llround(v * 8)); };
        const TrackLook look{eighths(frame.width()), eighths(frame.height()), color.rgba(), backdrop,
                             eighths(lineWidth),     eighths(ratio),         eighths(part.x()), eighths(part.y())};
        QImage track = kept.value(look);
        if (track.isNull()) {
            track = QImage((frame.size() * ratio + QSizeF(2, 2)).toSize(), QImage::Format_ARGB32_Premultiplied);
            track.setDevicePixelRatio(ratio);
            track.fill(Qt::transparent);
            QPainter into(&track);
            into.translate(part / ratio);
            paintTrack(into, QRectF(QPointF(0, 0), frame.size()));
            into.end();
            if (kept.size() >= 256)
                kept.clear();
            kept.insert(look, track);
        }
        p.save();
        p.resetTransform();
        p.drawImage(whole / ratio, track);
        p.restore();
    } else {
        paintTrack(p, frame);
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF c = circle(frame);
    QPen pen(color, lineWidth, Qt::SolidLine, Qt::RoundCap);
    p.setBrush(Qt::NoBrush);
    p.setPen(pen);
    // Qt counts angles counter-clockwise from three o'clock, in sixteenths of a degree.
    const double start = 90 - spinAngle(fraction, msShown);
    const double span = -shownFraction(fraction) * 360;
    p.drawArc(c, int(std::lround(start * 16)), int(std::lround(span * 16)));
    p.restore();
}

UploadRingProgress::UploadRingProgress(UploadProgress& progress, QString key, QObject* parent)
    : QObject(parent), m_key(std::move(key)), m_fraction(progress.fraction(m_key)), m_from(m_fraction.value_or(0))
{
    m_shown.start();
    m_changed.start();
    connect(&progress, &UploadProgress::changed, this, [this](const UploadProgress::Change& change) {
        if (change.key != m_key)
            return;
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
