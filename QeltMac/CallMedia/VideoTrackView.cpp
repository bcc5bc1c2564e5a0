#include "CallMedia/VideoTrackView.h"

#include "api/media_stream_interface.h"
#include "api/video/i420_buffer.h"
#include "api/video/video_frame.h"
#include "api/video/video_sink_interface.h"
#include "common_video/include/video_frame_buffer_pool.h"
#include "rtc_base/thread.h"

#include <libyuv/convert_argb.h>
#include <libyuv/rotate.h>
#include <libyuv/scale.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRegion>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

namespace qelt {

QRectF videoTrackRect(QSizeF frame, QSizeF bounds, bool fill)
{
    if (frame.width() <= 0 || frame.height() <= 0 || bounds.width() <= 0 || bounds.height() <= 0)
        return QRectF(QPointF(0, 0), bounds);
    const double sx = bounds.width() / frame.width();
    const double sy = bounds.height() / frame.height();
    const double scale = fill ? std::max(sx, sy) : std::min(sx, sy);
    const QSizeF size = frame * scale;
    return QRectF(QPointF((bounds.width() - size.width()) / 2, (bounds.height() - size.height()) / 2), size);
}

// The renderer: on the delivering thread it scales each frame to the drawn size and
// converts it once; the view takes the latest when it paints.
class VideoFrameSlot final : public rtc::VideoSinkInterface<webrtc::VideoFrame> {
public:
    explicit VideoFrameSlot(VideoTrackView* view) : m_view(view) {}

    void OnFrame(const webrtc::VideoFrame& frame) override
    {
        const auto source = frame.video_frame_buffer()->ToI420();
        if (!source)
            return;
        QSize frameSize(frame.width(), frame.height());
        if (frame.rotation() == webrtc::kVideoRotation_90 || frame.rotation() == webrtc::kVideoRotation_270)
            frameSize.transpose();
        QSize bounds;
        double ratio;
        bool fill;
        {
            std::lock_guard lock(m_mutex);
            bounds = m_bounds;
            ratio = m_ratio;
            fill = m_fill;
        }
        QImage image;
        if (!bounds.isEmpty()) {
            const QRectF target = videoTrackRect(frameSize, QSizeF(bounds) * ratio, fill);
            const int w = std::max(2, int(std::lround(target.width())));
            const int h = std::max(2, int(std::lround(target.height())));
            rtc::scoped_refptr<webrtc::I420BufferInterface> scaled = source;
            if (frame.rotation() != webrtc::kVideoRotation_0)
                scaled = rotated(*source, frame.rotation());
            // Exactly half the frame (720p into a 360p tile): the frame's own chroma is already
            // at the picture's size, so only the luma is scaled and the colours are read whole.
            const bool half = scaled->width() == 2 * w && scaled->height() == 2 * h;
            if (half) {
                m_luma.resize(std::size_t(w) * std::size_t(h));
                libyuv::ScalePlane(scaled->DataY(), scaled->StrideY(), scaled->width(), scaled->height(),
                                   m_luma.data(), w, w, h, libyuv::kFilterBox);
            } else if (scaled->width() != w || scaled->height() != h) {
                // Reused while the size holds; a buffer someone still holds is never handed out.
                auto buffer = m_scaledPool.CreateI420Buffer(w, h);
                if (!buffer)
                    buffer = webrtc::I420Buffer::Create(w, h);
                scalePlane(scaled->DataY(), scaled->StrideY(), scaled->width(), scaled->height(),
                           buffer->MutableDataY(), buffer->StrideY(), w, h);
                scalePlane(scaled->DataU(), scaled->StrideU(), scaled->ChromaWidth(), scaled->ChromaHeight(),
                           buffer->MutableDataU(), buffer->StrideU(), buffer->ChromaWidth(), buffer->ChromaHeight());
                scalePlane(scaled->DataV(), scaled->StrideV(), scaled->ChromaWidth(), scaled->ChromaHeight(),
                           buffer->MutableDataV(), buffer->StrideV(), buffer->ChromaWidth(), buffer->ChromaHeight());
                scaled = buffer;
            }
            // The picture not held by a painter any more is written again: no allocation per frame.
            {
                std::lock_guard lock(m_mutex);
                if (m_spare.width() == w && m_spare.height() == h && m_spare.isDetached())
                    image = std::move(m_spare);
                m_spare = QImage();
            }
            if (image.isNull())
                image = QImage(w, h, QImage::Format_RGB32);
            if (half)
                libyuv::I444ToARGB(m_luma.data(), w, scaled->DataU(), scaled->StrideU(), scaled->DataV(),
                                   scaled->StrideV(), image.bits(), int(image.bytesPerLine()), w, h);
            else
                libyuv::I420ToARGB(scaled->DataY(), scaled->StrideY(), scaled->DataU(), scaled->StrideU(),
                                   scaled->DataV(), scaled->StrideV(), image.bits(), int(image.bytesPerLine()), w, h);
            image.setDevicePixelRatio(ratio);
        }
        {
            std::lock_guard lock(m_mutex);
            // The latest wins: an older picture not yet drawn is dropped, or kept for reuse.
            m_spare = std::move(m_image);
            m_image = std::move(image);
            m_frameSize = frameSize;
        }
        if (!m_posted.exchange(true)) {
            QMetaObject::invokeMethod(
                qApp, [view = m_view, this] {
                    if (!view)
                        return;
                    m_posted = false;
                    QSize size;
                    {
                        std::lock_guard lock(m_mutex);
                        size = m_frameSize;
                    }
                    view->frameArrived(size);
                },
                Qt::QueuedConnection);
        }
    }

    // Scaled as the library does it (a box, linear below twice the size), except that a plane at
    // least twice the target is box-halved first, while it is: the library's box at ratios other
    // than 2 and 4 sums column by column, several times slower than its halving.
    void scalePlane(const uint8_t* source, int stride, int width, int height, uint8_t* target, int targetStride,
                    int w, int h)
    {
        for (std::vector<uint8_t>* halved : {&m_halved[0], &m_halved[1]}) {
            const bool inOnePass = (width == 2 * w && height == 2 * h) || (width == 4 * w && height == 4 * h);
            if (inOnePass || width < 2 * w || height < 2 * h || width % 2 || height % 2)
                break;
            halved->resize(std::size_t(width / 2) * std::size_t(height / 2));
            libyuv::ScalePlane(source, stride, width, height, halved->data(), width / 2, width / 2, height / 2,
                               libyuv::kFilterBox);
            source = halved->data();
            width /= 2;
            height /= 2;
            stride = width;
        }
        libyuv::ScalePlane(source, stride, width, height, target, targetStride, w, h, libyuv::kFilterBox);
    }

    // Turned upright into a reused buffer (the library's own turn allocates one per frame).
    rtc::scoped_refptr<webrtc::I420BufferInterface> rotated(const webrtc::I420BufferInterface& source,
                                                            webrtc::VideoRotation rotation)
    {
        const bool quarter = rotation == webrtc::kVideoRotation_90 || rotation == webrtc::kVideoRotation_270;
        const int w = quarter ? source.height() : source.width();
        const int h = quarter ? source.width() : source.height();
        auto buffer = m_rotatedPool.CreateI420Buffer(w, h);
        if (!buffer)
            buffer = webrtc::I420Buffer::Create(w, h);
        libyuv::I420Rotate(source.DataY(), source.StrideY(), source.DataU(), source.StrideU(), source.DataV(),
                           source.StrideV(), buffer->MutableDataY(), buffer->StrideY(), buffer->MutableDataU(),
                           buffer->StrideU(), buffer->MutableDataV(), buffer->StrideV(), source.width(),
                           source.height(), static_cast<libyuv::RotationMode>(rotation));
        return buffer;
    }

    void setTarget(QSize bounds, double ratio, bool fill)
    {
        std::lock_guard lock(m_mutex);
        m_bounds = bounds;
        m_ratio = ratio;
        m_fill = fill;
    }

    QImage take()
    {
        std::lock_guard lock(m_mutex);
        return m_image;
    }

    // A drawn picture may be written again once the painter let it go.
    void drawn(QImage&& image)
    {
        std::lock_guard lock(m_mutex);
        if (m_image.constBits() == image.constBits())
            return;
        if (m_spare.isNull())
            m_spare = std::move(image);
    }

    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_image = QImage();
        m_spare = QImage();
        m_frameSize = QSize();
    }

private:
    // Made on the main thread, read there.
    const QPointer<VideoTrackView> m_view;
    std::mutex m_mutex;
    QSize m_bounds;
    double m_ratio = 1;
    bool m_fill = true;
    QImage m_image, m_spare;
    QSize m_frameSize;
    // The delivering thread's alone.
    webrtc::VideoFrameBufferPool m_scaledPool{false, 2};
    webrtc::VideoFrameBufferPool m_rotatedPool{false, 2};
    std::vector<uint8_t> m_luma;
    std::vector<uint8_t> m_halved[2];
    std::atomic<bool> m_posted{false};
};

VideoTrackView::VideoTrackView(rtc::Thread& thread, QWidget* parent)
    : QWidget(parent), m_thread(thread), m_slot(std::make_shared<VideoFrameSlot>(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QString());
    updateTarget();
}

VideoTrackView::~VideoTrackView()
{
    setTrack(nullptr);
}

void VideoTrackView::setTrack(const rtc::scoped_refptr<webrtc::VideoTrackInterface>& track)
{
    if (track == m_track)
        return;
    // The old renderer goes before the new one comes; the slot lives until both ran.
    if (m_track) {
        m_thread.PostTask([track = m_track, slot = m_slot] { track->RemoveSink(slot.get()); });
    }
    m_track = track;
    m_slot->clear();
    m_frameSize = QSize();
    if (m_track) {
        m_thread.PostTask(
            [track = m_track, slot = m_slot] { track->AddOrUpdateSink(slot.get(), rtc::VideoSinkWants()); });
    }
    update();
}

rtc::VideoSinkInterface<webrtc::VideoFrame>& VideoTrackView::sink()
{
    return *m_slot;
}

void VideoTrackView::setFill(bool fill)
{
    if (fill == m_fill)
        return;
    m_fill = fill;
    updateTarget();
    update();
}

void VideoTrackView::frameArrived(QSize frameSize)
{
    m_frameSize = frameSize;
    ++m_reports;
    update();
}

void VideoTrackView::updateTarget()
{
    m_slot->setTarget(size(), devicePixelRatioF(), m_fill);
}

void VideoTrackView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateTarget();
}

void VideoTrackView::setMirror(bool mirror)
{
    if (std::exchange(m_mirror, mirror) != mirror)
        update();
}

void VideoTrackView::setCornerRadius(double radius)
{
    radius = std::max(0.0, radius);
    if (std::exchange(m_cornerRadius, radius) == radius)
        return;
    setAttribute(Qt::WA_OpaquePaintEvent, radius == 0);
    update();
}

QRectF VideoTrackView::placed(const QImage& image)
{
    const QRectF target = videoTrackRect(m_frameSize, QSizeF(size()), m_fill);
    const QSizeF picture = image.deviceIndependentSize();
    // A picture made for an older size (a resize not yet told) is stretched over the target
    // once; the next one fits.
    if (std::abs(picture.width() - target.width()) > 1 || std::abs(picture.height() - target.height()) > 1) {
        updateTarget();
        return target;
    }
    // Converted at the drawn size, give or take the rounding of a pixel: drawn as it is, centred
    // where the target is and on whole device pixels, so that nothing is resampled.
    const double ratio = image.devicePixelRatio();
    const QPointF corner = (target.center() - QPointF(picture.width(), picture.height()) / 2) * ratio;
    return QRectF(QPointF(std::round(corner.x()), std::round(corner.y())) / ratio, picture);
}

void VideoTrackView::paintShaped(QPainter& painter, QImage image)
{
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_mirror) {
        painter.translate(width(), 0);
        painter.scale(-1, 1);
    }
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    painter.setPen(Qt::NoPen);
    if (image.isNull()) {
        painter.fillPath(shape, Qt::black);
        return;
    }
    const QRectF target = placed(image);
    if (!target.contains(QRectF(rect())))
        painter.fillPath(shape, Qt::black);
    // The picture as the brush of the rounded shape: its edge is antialiased.
    QImage texture = image;
    texture.setDevicePixelRatio(1);
    QBrush brush(texture);
    brush.setTransform(QTransform(target.width() / texture.width(), 0, 0, target.height() / texture.height(),
                                  target.x(), target.y()));
    QPainterPath picture;
    picture.addRect(target);
    painter.fillPath(m_cornerRadius > 0 ? shape.intersected(picture) : picture, brush);
    m_lastPicture = image.size();
    ++m_painted;
    painter.end();
    m_slot->drawn(std::move(image));
}

void VideoTrackView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Without a track the slot holds nothing (setTrack clears it) unless fed directly.
    QImage image = m_slot->take();
    if (m_mirror || m_cornerRadius > 0) {
        paintShaped(painter, std::move(image));
        return;
    }
    if (image.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    const QRectF target = placed(image);
    // Only the bars are filled, where there are any; the picture covers the rest.
    if (!target.contains(QRectF(rect()))) {
        const QRegion bars = QRegion(rect()) - QRegion(target.toAlignedRect());
        for (const QRect& bar : bars)
            painter.fillRect(bar, Qt::black);
    }
    // At its own size on whole pixels the painter copies rows; a picture of an older size is
    // stretched, once.
    if (target.size() == image.deviceIndependentSize())
        painter.drawImage(target.topLeft(), image);
    else
        painter.drawImage(target, image);
    m_lastPicture = image.size();
    ++m_painted;
    painter.end();
    m_slot->drawn(std::move(image));
}

} // namespace qelt
