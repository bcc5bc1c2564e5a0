#pragma once
// Where a player or a camera hands its frames, as pictures: a video surface shows what
// comes. Main thread.

#include <QtCore/QObject>
#include <QtGui/QImage>

namespace qelt {

class VideoSink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void setVideoFrame(const QImage& frame)
    {
        m_frame = frame;
        Q_EMIT videoFrameChanged(m_frame);
    }
    const QImage& videoFrame() const { return m_frame; }

Q_SIGNALS:
    void videoFrameChanged(const QImage& frame);

private:
    QImage m_frame;
};

} // namespace qelt
