#pragma once
// One video track, local or remote, drawn with its aspect kept: filling the view (parts
// cropped) or fitting into it (black bars). Frames are scaled on the thread that delivers
// them, to the size they are drawn at; the view keeps one pending picture, the latest, and
// converts it straight into the window's pixels when it paints. Clicks pass through to what
// lies beneath. Main thread.

#include "CallMedia/CallVideoView.h"

#include "api/scoped_refptr.h"
#include "api/video/video_sink_interface.h"

#include <QtCore/QRectF>
#include <QtGui/QImage>
#include <QtGui/QPainterPath>
#include <QtWidgets/QWidget>

#include <memory>

class QPainter;

namespace rtc {
class Thread;
}
namespace webrtc {
class VideoFrame;
class VideoTrackInterface;
} // namespace webrtc

namespace qelt {

class VideoFrameSlot;
struct VideoPicture;

// Where the picture goes: scaled by the larger ratio to fill, the smaller to fit, and
// centred; the whole bounds before the first frame or in an empty view.
QRectF videoTrackRect(QSizeF frame, QSizeF bounds, bool fill);

class VideoTrackView final : public CallVideoView {
public:
    // The track's sinks are changed on `thread`, the engine's signalling thread.
    explicit VideoTrackView(rtc::Thread& thread, QWidget* parent = nullptr);
    ~VideoTrackView() override;

    // The same track again changes nothing; none leaves the view black.
    void setTrack(const CallVideoTrack& track) override;
    void setFill(bool fill) override;
    bool fill() const { return m_fill; }
    // Drawn flipped left to right (a local camera, as a mirror shows it).
    void setMirror(bool mirror) override;
    bool mirror() const { return m_mirror; }
    // Rounded corners, antialiased (a mask would not be); what lies beneath shows in them.
    void setCornerRadius(double radius) override;
    double cornerRadius() const { return m_cornerRadius; }
    // The size of the frames shown, 0x0 before the first.
    QSize frameSize() const { return m_frameSize; }
    // Frames drawn, and the times new frames were told to the view, for tests.
    int paintedFrames() const { return m_painted; }
    int frameReports() const { return m_reports; }
    // Frames converted straight into the painter's store, for tests.
    int framesInPlace() const { return m_inPlace; }
    // The renderer, for a source that is no track (a local preview, a benchmark).
    rtc::VideoSinkInterface<webrtc::VideoFrame>& sink();
    // The pixel size of the picture drawn last.
    QSize lastPictureSize() const { return m_lastPicture; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class VideoFrameSlot;
    void frameArrived(QSize frameSize);
    // Where `picture` is drawn in the view; asks for pictures of the drawn size when it is not.
    QRectF placed(const VideoPicture& picture);
    void paintShaped(QPainter& painter, const std::shared_ptr<const VideoPicture>& picture);
    // Converts the picture into the painter's store where that is a plain copy; false elsewhere.
    bool paintInPlace(QPainter& painter, const VideoPicture& picture, const QRectF& target);
    // The picture converted once, for the painters that blend, turn or stretch it.
    QImage converted(const std::shared_ptr<const VideoPicture>& picture);
    void updateTarget();

    rtc::Thread& m_thread;
    std::shared_ptr<VideoFrameSlot> m_slot;
    CallVideoTrack m_track;
    bool m_fill = true;
    bool m_mirror = false;
    double m_cornerRadius = 0;
    QSize m_frameSize;
    int m_painted = 0;
    int m_reports = 0;
    int m_inPlace = 0;
    QSize m_lastPicture;
    quint64 m_convertedSerial = 0;
    // The rounded corners painted through their shapes, the view's corners in turn.
    struct CornerKey {
        QSize size;
        double radius = 0, ratio = 0;
        bool operator==(const CornerKey&) const = default;
    };
    CornerKey m_cornerKey;
    QPainterPath m_cornerShapes[4];
    QImage m_cornerPieces[4];
    QImage m_converted;
};

// The views of the tracks whose sinks change on one thread.
class VideoTrackViews final : public CallVideoViews {
public:
    explicit VideoTrackViews(rtc::Thread& thread) : m_thread(thread) {}
    CallVideoView* makeView(QWidget* parent = nullptr) override;

private:
    rtc::Thread& m_thread;
};

} // namespace qelt
