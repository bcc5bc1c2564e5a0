#pragma once
// Synthetic video for the screenshot programs: a thread standing for the media's
// signalling thread, and tracks that each hold one drawn picture (a person before a
// coloured wall) and hand it to every view that takes them. A view draws a frame at the
// size it had when the frame came, so `settle()` hands the pictures over again once the
// views are laid out. Make it before the views: they let go of their tracks on its thread.

#include "CallMedia/CallScreenState.h"
#include "CallWebRTC/HandFedVideoTrack.h"
#include "CallWebRTC/VideoTrackView.h"
#include "CallWebRTC/WebRTCVideoTrack.h"

#include "api/video/i420_buffer.h"
#include "api/video/video_frame.h"
#include "rtc_base/thread.h"

#include <libyuv/convert.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QRadialGradient>

#include <memory>
#include <vector>

namespace qelt {

// One drawn picture, handed to each view as it takes the track and again on `deliver()`.
class ShotVideoTrack : public HandFedVideoTrack {
public:
    explicit ShotVideoTrack(webrtc::VideoFrame frame) : m_frame(std::move(frame)) {}
    void deliver() { HandFedVideoTrack::deliver(m_frame); }

protected:
    void sinkAdded(rtc::VideoSinkInterface<webrtc::VideoFrame>& sink) override { sink.OnFrame(m_frame); }

private:
    const webrtc::VideoFrame m_frame;
};

class ShotVideo {
public:
    ShotVideo() { m_thread->Start(); }
    ~ShotVideo() { m_thread->Stop(); }

    CallVideoViews* views() { return &m_views; }

    // A person before a wall of the given hue (0 to 359), 640 by 480.
    CallVideoTrack track(int hue)
    {
        QImage picture(640, 480, QImage::Format_RGB32);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient wall(0, 0, 0, 480);
        wall.setColorAt(0, QColor::fromHsv(hue, 60, 170));
        wall.setColorAt(1, QColor::fromHsv(hue, 80, 80));
        painter.fillRect(picture.rect(), wall);
        QRadialGradient lamp(QPointF(90, 60), 320);
        lamp.setColorAt(0, QColor(255, 246, 220, 120));
        lamp.setColorAt(1, QColor(255, 246, 220, 0));
        painter.fillRect(picture.rect(), lamp);
        // Neck, shoulders, face and hair, back to front.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(206, 160, 132));
        painter.drawRect(QRectF(292, 280, 56, 120));
        painter.setBrush(QColor::fromHsv((hue + 180) % 360, 90, 110));
        painter.drawEllipse(QRectF(130, 375, 380, 300));
        painter.setBrush(QColor(222, 176, 146));
        painter.drawEllipse(QRectF(262, 140, 116, 150));
        painter.setBrush(QColor::fromHsv(25, 140, 60 + hue % 50));
        painter.drawChord(QRectF(256, 128, 128, 110), 0, 180 * 16);
        painter.end();

        auto buffer = webrtc::I420Buffer::Create(picture.width(), picture.height());
        libyuv::ARGBToI420(picture.constBits(), int(picture.bytesPerLine()), buffer->MutableDataY(),
                           buffer->StrideY(), buffer->MutableDataU(), buffer->StrideU(), buffer->MutableDataV(),
                           buffer->StrideV(), picture.width(), picture.height());
        auto track = rtc::make_ref_counted<ShotVideoTrack>(
            webrtc::VideoFrame::Builder().set_video_frame_buffer(buffer).build());
        m_tracks.push_back(track);
        return callVideoTrack(track);
    }

    // Lets the views take their tracks, then hands every picture over again at the size
    // the views have now.
    void settle()
    {
        QCoreApplication::processEvents();
        m_thread->BlockingCall([] {});
        for (const auto& track : m_tracks)
            track->deliver();
        QCoreApplication::processEvents();
    }

private:
    std::unique_ptr<rtc::Thread> m_thread = rtc::Thread::Create();
    VideoTrackViews m_views{*m_thread};
    std::vector<rtc::scoped_refptr<ShotVideoTrack>> m_tracks;
};

} // namespace qelt
