#pragma once
// Video frames painted by the widget itself (a QVideoSink feeds it), so that a video can
// be clipped to rounded corners and have controls drawn over it, which an embedded
// native video window cannot. One surface serves the viewer, the camera preview and the
// camera's review.

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

class QVideoFrame;
class QVideoSink;

namespace qelt {

class VideoSurface : public QWidget {
    Q_OBJECT
public:
    enum class Fit { aspectFit, aspectFill };

    explicit VideoSurface(QWidget* parent = nullptr);

    // Hand this to a QMediaPlayer or a QMediaCaptureSession.
    QVideoSink* sink() const { return m_sink; }
    void setFit(Fit fit);
    void setCornerRadius(qreal radius);
    // The last frame shown; null before the first and after clear().
    const QImage& frame() const { return m_frame; }
    void clear();

    // A video frame holding the picture, as a camera or a decoder would hand it over.
    static QVideoFrame frameOf(const QImage& image);
    // Where a frame of `frameSize` lies in `area`.
    static QRectF frameRect(QSizeF frameSize, QSizeF area, Fit fit);

Q_SIGNALS:
    void frameShown();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void show(const QVideoFrame& frame);

    QVideoSink* m_sink;
    QImage m_frame;
    Fit m_fit = Fit::aspectFit;
    qreal m_radius = 0;
};

} // namespace qelt
