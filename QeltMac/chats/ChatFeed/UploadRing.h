#pragma once
// The progress of an upload as a circular arc from twelve o'clock, laid over what is
// being sent; a quarter arc turns once a second while the progress is unknown. The
// host decides when the upload is over and stops drawing the ring.

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtGui/QColor>

#include <optional>

class QPainter;

namespace qelt {

class UploadProgress;

struct UploadRing {
    QString key; // the upload key: the identifier of the message being sent
    QColor color;
    bool backdrop = false; // a dark disc behind, the ring 4 further in
    double lineWidth = 2;

    static constexpr double unknownArc = 0.25, minimumArc = 0.03, trackOpacity = 0.3, backdropOpacity = 0.35,
                            backdropInset = 4;
    static constexpr int turnMs = 1000, easeMs = 200;

    // A quarter while unknown; a started upload shows at least 3%.
    static double shownFraction(std::optional<double> fraction);
    // The extra turn in degrees: a full turn a second while unknown, none once known.
    static double spinAngle(std::optional<double> fraction, qint64 msShown);
    // The circle the track and arc are stroked on, so the stroke stays inside `frame`.
    QRectF circle(const QRectF& frame) const;
    // An ease-out of 0.2 seconds from the fraction shown before a change to the new one.
    static double eased(double from, double to, qint64 msSinceChange);

    // `fraction` as shown now (eased), `msShown` since the ring appeared.
    void paint(QPainter& painter, const QRectF& frame, std::optional<double> fraction, qint64 msShown) const;
    // What does not move: the backdrop, if any, and the faint full circle.
    void paintTrack(QPainter& painter, const QRectF& frame) const;
};

// What a shown ring knows of its key: the fraction at the time it appeared, then every
// change of that key only, on the main thread. A cleared entry is unknown again.
class UploadRingProgress : public QObject {
    Q_OBJECT

public:
    UploadRingProgress(UploadProgress& progress, QString key, QObject* parent = nullptr);

    std::optional<double> fraction() const { return m_fraction; }
    // The fraction to draw now, eased from the one shown before the last change.
    std::optional<double> shown() const;
    qint64 msShown() const { return m_shown.elapsed(); }
    // Turning (no progress known) or still easing towards the last change.
    bool isMoving() const;

Q_SIGNALS:
    void changed();

private:
    QString m_key;
    std::optional<double> m_fraction;
    double m_from = 0;
    QElapsedTimer m_shown;
    QElapsedTimer m_changed;
};

} // namespace qelt
