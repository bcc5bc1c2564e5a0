#include "CallWebRTC/VideoTrackView.h"

#include "CallWebRTC/WebRTCVideoTrack.h"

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
#include <QtGui/QPaintEngine>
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

// A frame scaled to the size it is drawn at, not yet converted: its planes, which the
// painter converts straight into where the picture goes. Either the luma halved beside
// the frame's own chroma (of the picture's size), or a whole I420 picture.
struct VideoPicture {
    int width = 0, height = 0;
    double ratio = 1;
    quint64 serial = 0; // new with every fill, as a reused picture is filled again
    bool fullChroma = false;
    std::vector<uint8_t> luma; // the halved luma, when it is the picture's own
    rtc::scoped_refptr<webrtc::I420BufferInterface> planes;
    const uint8_t *y = nullptr, *u = nullptr, *v = nullptr;
    int strideY = 0, strideU = 0, strideV = 0;

    QSize size() const { return {width, height}; }
    // Whether a part may start at `at`: a chroma sample of an I420 picture covers two by two.
    bool startsAt(QPoint at) const { return fullChroma || (at.x() % 2 == 0 && at.y() % 2 == 0); }
    // The part of the picture, in its pixels, converted into 32-bit pixels at `out`.
    void convert(QRect part, uchar* out, qsizetype bytesPerLine) const
    {
        const int cx = fullChroma ? part.x() : part.x() / 2;
        const int cy = fullChroma ? part.y() : part.y() / 2;
        const uint8_t* py = y + qsizetype(part.y()) * strideY + part.x();
        const uint8_t* pu = u + qsizetype(cy) * strideU + cx;
        const uint8_t* pv = v + qsizetype(cy) * strideV + cx;
        if (fullChroma)
            libyuv::I444ToARGB(py, strideY, pu, strideU, pv, strideV, out, int(bytesPerLine), part.width(),
                               part.height());
        else
            libyuv::I420ToARGB(py, strideY, pu, strideU, pv, strideV, out, int(bytesPerLine), part.width(),
                               part.height());
    }
};

// The renderer: on the delivering thread it scales each frame to the drawn size; the view
// takes the latest when it paints and converts it there, into the window's own pixels.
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
        std::shared_ptr<VideoPicture> picture;
        if (!bounds.isEmpty()) {
            const QRectF target = videoTrackRect(frameSize, QSizeF(bounds) * ratio, fill);
            const int w = std::max(2, int(std::lround(target.width())));
            const int h = std::max(2, int(std::lround(target.height())));
            rtc::scoped_refptr<webrtc::I420BufferInterface> scaled = source;
            if (frame.rotation() != webrtc::kVideoRotation_0)
                scaled = rotated(*source, frame.rotation());
            // A picture no painter holds any more is filled again: no allocation per frame.
            {
                std::lock_guard lock(m_mutex);
                if (m_spare && m_spare.use_count() == 1)
                    picture = std::move(m_spare);
                m_spare.reset();
            }
            if (!picture)
                picture = std::make_shared<VideoPicture>();
            static std::atomic<quint64> serials{0};
            picture->serial = ++serials;
            picture->width = w;
            picture->height = h;
            picture->ratio = ratio;
            // Exactly half the frame (720p into a 360p tile): the frame's own chroma is already
            // at the picture's size, so only the luma is scaled and the colours are read whole.
            picture->fullChroma = scaled->width() == 2 * w && scaled->height() == 2 * h;
            if (picture->fullChroma) {
                picture->luma.resize(std::size_t(w) * std::size_t(h));
                libyuv::ScalePlane(scaled->DataY(), scaled->StrideY(), scaled->width(), scaled->height(),
                                   picture->luma.data(), w, w, h, libyuv::kFilterBox);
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
            picture->planes = scaled;
            picture->y = picture->fullChroma ? picture->luma.data() : scaled->DataY();
            picture->strideY = picture->fullChroma ? w : scaled->StrideY();
            picture->u = scaled->DataU();
            picture->strideU = scaled->StrideU();
            picture->v = scaled->DataV();
            picture->strideV = scaled->StrideV();
        }
        {
            std::lock_guard lock(m_mutex);
            // The latest wins: an older picture not yet drawn is dropped, or kept for reuse.
            m_spare = std::move(m_picture);
            m_picture = std::move(picture);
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

    std::shared_ptr<const VideoPicture> take()
    {
        std::lock_guard lock(m_mutex);
        return m_picture;
    }

    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_picture.reset();
        m_spare.reset();
        m_frameSize = QSize();
    }

private:
    // Made on the main thread, read there.
    const QPointer<VideoTrackView> m_view;
    std::mutex m_mutex;
    QSize m_bounds;
    double m_ratio = 1;
    bool m_fill = true;
    std::shared_ptr<VideoPicture> m_picture, m_spare;
    QSize m_frameSize;
    // The delivering thread's alone.
    webrtc::VideoFrameBufferPool m_scaledPool{false, 3};
    webrtc::VideoFrameBufferPool m_rotatedPool{false, 3};
    std::vector<uint8_t> m_halved[2];
    std::atomic<bool> m_posted{false};
};

VideoTrackView::VideoTrackView(rtc::Thread& thread, QWidget* parent)
    : CallVideoView(parent), m_thread(thread), m_slot(std::make_shared<VideoFrameSlot>(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    updateTarget();
}

VideoTrackView::~VideoTrackView()
{
    setTrack(nullptr);
}

void VideoTrackView::setTrack(const CallVideoTrack& track)
{
    if (track == m_track)
        return;
    // The old renderer goes before the new one comes; the slot lives until both ran.
    if (m_track) {
        m_thread.PostTask([track = webRTCVideoTrack(m_track), slot = m_slot] { track->RemoveSink(slot.get()); });
    }
    m_track = track;
    m_slot->clear();
    m_convertedSerial = 0;
    m_frameSize = QSize();
    if (m_track) {
        m_thread.PostTask(
            [track = webRTCVideoTrack(m_track), slot = m_slot] { track->AddOrUpdateSink(slot.get(), rtc::VideoSinkWants()); });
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

QRectF VideoTrackView::placed(const VideoPicture& picture)
{
    const QRectF target = videoTrackRect(m_frameSize, QSizeF(size()), m_fill);
    const QSizeF shown = QSizeF(picture.size()) / picture.ratio;
    // A picture made for an older size (a resize not yet told) is stretched over the target
    // once; the next one fits.
    if (std::abs(shown.width() - target.width()) > 1 || std::abs(shown.height() - target.height()) > 1) {
        updateTarget();
        return target;
    }
    // Made at the drawn size, give or take the rounding of a pixel: drawn as it is, centred
    // where the target is and on whole device pixels, so that nothing is resampled.
    const double ratio = picture.ratio;
    const QPointF corner = (target.center() - QPointF(shown.width(), shown.height()) / 2) * ratio;
    return QRectF(QPointF(std::round(corner.x()), std::round(corner.y())) / ratio, shown);
}

QImage VideoTrackView::converted(const std::shared_ptr<const VideoPicture>& picture)
{
    if (m_convertedSerial != picture->serial || m_converted.size() != picture->size()) {
        if (m_converted.size() != picture->size() || !m_converted.isDetached())
            m_converted = QImage(picture->size(), QImage::Format_RGB32);
        picture->convert(QRect(QPoint(0, 0), picture->size()), m_converted.bits(), m_converted.bytesPerLine());
        m_converted.setDevicePixelRatio(picture->ratio);
        m_convertedSerial = picture->serial;
    }
    return m_converted;
}

bool VideoTrackView::paintInPlace(QPainter& painter, const VideoPicture& picture, const QRectF& target)
{
    // Only where the painter would copy the pixels unchanged: the window's own 32-bit store,
    // no clip but the view's, no turn or stretch, the picture on whole device pixels.
    QPaintEngine* engine = painter.paintEngine();
    if (m_mirror || painter.hasClipping() || !engine || engine->type() != QPaintEngine::Raster)
        return false;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return false;
    auto* store = static_cast<QImage*>(device);
    const QImage::Format format = store->format();
    if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32
         && format != QImage::Format_ARGB32_Premultiplied)
        || !store->isDetached())
        return false;
    const QTransform transform = painter.deviceTransform();
    const double ratio = picture.ratio;
    const auto whole = [](double d) { return std::abs(d - std::round(d)) < 1e-6; };
    if (transform.type() > QTransform::TxScale || std::abs(transform.m11() - ratio) > 1e-9
        || std::abs(transform.m22() - ratio) > 1e-9 || !whole(transform.dx()) || !whole(transform.dy()))
        return false;
    const QRectF viewArea = transform.mapRect(QRectF(rect()));
    const QRectF pictureArea = transform.mapRect(target);
    if (!whole(viewArea.x()) || !whole(viewArea.y()) || !whole(viewArea.width()) || !whole(viewArea.height())
        || !whole(pictureArea.x()) || !whole(pictureArea.y()) || std::lround(pictureArea.width()) != picture.width
        || std::lround(pictureArea.height()) != picture.height)
        return false;
    const QRect view = viewArea.toRect();
    const QRect placedAt(pictureArea.topLeft().toPoint(), picture.size());
    const QRegion systemClip = engine->systemClip();
    if (!store->rect().contains(view) || (!systemClip.isEmpty() && !(QRegion(view) - systemClip).isEmpty()))
        return false;
    const QRect shown = view & placedAt;
    if (shown.isEmpty())
        return false;
    // The parts written directly, in device pixels; with rounded corners, the view less
    // its four corner squares, which are painted through the rounded shape.
    QList<QRect> parts;
    QList<QRect> corners;
    if (m_cornerRadius > 0) {
        if (shown != view)
            return false;
        int side = int(std::ceil(m_cornerRadius * ratio));
        side += side % 2;
        if (2 * side > view.width() || 2 * side > view.height())
            return false;
        const int l = view.left(), t = view.top(), r = view.right() + 1, b = view.bottom() + 1;
        corners = {QRect(l, t, side, side), QRect(r - side, t, side, side), QRect(l, b - side, side, side),
                   QRect(r - side, b - side, side, side)};
        parts = {QRect(QPoint(l + side, t), QPoint(r - side - 1, t + side - 1)),
                 QRect(QPoint(l, t + side), QPoint(r - 1, b - side - 1)),
                 QRect(QPoint(l + side, b - side), QPoint(r - side - 1, b - 1))};
    } else {
        parts = {shown};
    }
    for (const QList<QRect>* list : {&parts, &corners})
        for (const QRect& part : *list)
            if (!picture.startsAt(part.topLeft() - placedAt.topLeft()))
                return false;
    uchar* bits = store->bits();
    const qsizetype line = store->bytesPerLine();
    for (const QRect& part : std::as_const(parts))
        if (!part.isEmpty())
            picture.convert(part.translated(-placedAt.topLeft()), bits + part.y() * line + part.x() * 4, line);
    if (!corners.isEmpty()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QTransform back = transform.inverted();
        // The corners' shapes stay while the view's size, radius and scale do: cutting a
        // path costs more than painting it.
        const CornerKey key{size(), m_cornerRadius, ratio};
        if (!(m_cornerKey == key)) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
            for (int i = 0; i < 4; ++i) {
                QPainterPath square;
                square.addRect(back.mapRect(QRectF(corners[i])));
                m_cornerShapes[i] = shape.intersected(square);
            }
            m_cornerKey = key;
        }
        for (int i = 0; i < 4; ++i) {
            const QRect& corner = corners[i];
            QImage& piece = m_cornerPieces[i];
            if (piece.size() != corner.size() || !piece.isDetached())
                piece = QImage(corner.size(), QImage::Format_ARGB32_Premultiplied);
            picture.convert(corner.translated(-placedAt.topLeft()), piece.bits(), piece.bytesPerLine());
            const QRectF area = back.mapRect(QRectF(corner));
            QBrush brush(piece);
            brush.setTransform(QTransform(1 / ratio, 0, 0, 1 / ratio, area.x(), area.y()));
            painter.fillPath(m_cornerShapes[i], brush);
        }
    }
    ++m_inPlace;
    return true;
}

void VideoTrackView::paintShaped(QPainter& painter, const std::shared_ptr<const VideoPicture>& picture)
{
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_mirror) {
        painter.translate(width(), 0);
        painter.scale(-1, 1);
    }
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    painter.setPen(Qt::NoPen);
    if (!picture) {
        painter.fillPath(shape, Qt::black);
        return;
    }
    const QRectF target = placed(*picture);
    if (!target.contains(QRectF(rect())))
        painter.fillPath(shape, Qt::black);
    if (!paintInPlace(painter, *picture, target)) {
        // The picture as the brush of the rounded shape: its edge is antialiased.
        QImage texture = converted(picture);
        texture.setDevicePixelRatio(1);
        QBrush brush(texture);
        brush.setTransform(QTransform(target.width() / texture.width(), 0, 0, target.height() / texture.height(),
                                      target.x(), target.y()));
        QPainterPath area;
        area.addRect(target);
        painter.fillPath(m_cornerRadius > 0 ? shape.intersected(area) : area, brush);
    }
    m_lastPicture = picture->size();
    ++m_painted;
}

void VideoTrackView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Without a track the slot holds nothing (setTrack clears it) unless fed directly.
    const std::shared_ptr<const VideoPicture> picture = m_slot->take();
    if (m_mirror || m_cornerRadius > 0) {
        paintShaped(painter, picture);
        return;
    }
    if (!picture) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    const QRectF target = placed(*picture);
    // Only the bars are filled, where there are any; the picture covers the rest.
    if (!target.contains(QRectF(rect()))) {
        const QRegion bars = QRegion(rect()) - QRegion(target.toAlignedRect());
        for (const QRect& bar : bars)
            painter.fillRect(bar, Qt::black);
    }
    // At its own size on whole pixels the painter would copy rows: the picture is converted
    // into the store instead. Elsewhere it is converted once and drawn; one of an older
    // size is stretched, once.
    if (!paintInPlace(painter, *picture, target)) {
        const QImage image = converted(picture);
        if (target.size() == image.deviceIndependentSize())
            painter.drawImage(target.topLeft(), image);
        else
            painter.drawImage(target, image);
    }
    m_lastPicture = picture->size();
    ++m_painted;
}

CallVideoView* VideoTrackViews::makeView(QWidget* parent) { return new VideoTrackView(m_thread, parent); }

} // namespace qelt
