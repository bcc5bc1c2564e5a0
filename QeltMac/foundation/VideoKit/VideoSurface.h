#pragma once
// Video frames painted by the widget itself (a video sink feeds it), so that a video can
// be clipped to rounded corners and have controls drawn over it, which an embedded
// native video window cannot. One surface serves the viewer, the camera preview and the
// camera's review.

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

namespace qelt {

class VideoSink;

class VideoSurface : public QWidget {
    Q_OBJECT
public:
    enum class Fit { aspectFit, aspectFill };

    explicit VideoSurface(QWidget* parent = nullptr);

    // Hand this to a media player or a camera.
    VideoSink* sink() const { return m_sink; }
    void setFit(Fit fit);
    void setCornerRadius(qreal radius);
    // The last frame shown; null before the first and after clear().
    const QImage& frame() const { return m_frame; }
    void clear();

    // Where a frame of `frameSize` lies in `area`.
    static QRectF frameRect(QSizeF frameSize, QSizeF area, Fit fit);

Q_SIGNALS:
    void frameShown();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void show(const QImage& frame);

    VideoSink* m_sink;
    QImage m_frame;
    Fit m_fit = Fit::aspectFit;
    qreal m_radius = 0;
};

} // namespace qelt
