#pragma once
// Re-encodes a video for sending: H.264 video scaled so that its short side is at most
// 720 (standard) or 360 (low) pixels, at most 30 frames per second, at the media rules'
// bit rate, and AAC sound at 96 kbit/s, in an MPEG-4 file. A turned picture (a phone held
// upright) is written upright. Cancellable from any thread; reports its progress.
//
// transcode(), probe() and posterFrame() block: they belong on a worker, never on the main
// thread; run() does the work on a "qelt.video.transcode" thread of its own.

#include "Media/CodecModule.h"
#include "Media/MediaRules.h"
#include "Media/VideoCompressionPolicy.h"

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QCoro/QCoroTask>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <optional>

namespace qelt {

// One re-encoding of a video for one compression pass.
class VideoPassEncoder : public VideoExportCancellable {
public:
    // True when it stopped because of cancel() (no output left behind); false when the
    // output was written completely. Throws when it fails. Resumes on the caller's thread.
    virtual QCoro::Task<bool> run(QUrl input, QUrl output, MediaRules::VideoQuality quality) = 0;
    // The share of the source encoded so far, 0 to 1.
    virtual double fraction() const = 0;
};

class VideoTranscoder final : public VideoPassEncoder {
public:
    using Error = VideoCodecError;
    using Failure = VideoCodecError::Failure;

    // transcode() on a thread of its own.
    QCoro::Task<bool> run(QUrl input, QUrl output, MediaRules::VideoQuality quality) override;
    // True when it stopped because of cancel() (no output left behind); false when the
    // output was written completely. An item already at `output` is removed first; the
    // new file is created 0600. Throws an Error, or std::runtime_error from the codecs,
    // when the source cannot be read or the output written (nothing is left behind).
    bool transcode(const QString& input, const QString& output, MediaRules::VideoQuality quality);
    // Any thread, any time, also before run(); never waits for the work.
    void cancel() override { m_cancelled = true; }
    bool cancelled() const { return m_cancelled; }
    double fraction() const override { return m_fraction; }

    // The whole frame rate the output is written at: the nominal rate held to 30 (30 when
    // absent or not above 0), and at least 1 so that a time-lapse still has a time base
    // and key frames every two seconds.
    static int wholeFrameRate(std::optional<double> nominal)
    {
        const double fps = MediaRules::effectiveFPS(nominal && *nominal > 0 ? nominal : std::nullopt);
        return std::max(1, int(std::lround(fps)));
    }

    // The sound's channel count: the stream's, or where the file gives none (0) the first
    // decoded frame's; none when neither has one.
    static std::optional<int> sourceChannels(int streamCount, std::optional<int> firstFrameCount)
    {
        if (streamCount > 0)
            return streamCount;
        if (firstFrameCount && *firstFrameCount > 0)
            return firstFrameCount;
        return std::nullopt;
    }
    // The AAC track's channels: a mono source stays mono, any other count and an unknown one
    // give stereo.
    static int outputChannels(std::optional<int> source) { return source && *source <= 1 ? 1 : 2; }

    // The video's facts, or none when the file has no readable video stream.
    static std::optional<MediaRules::VideoInfo> probe(const QString& path);
    // Whether the file plays as a video: the container reads, its duration is above zero and
    // it has a video track (not a cover picture) this build can decode. False without the
    // codec module.
    static bool isPlayable(const QString& path);
    // The first picture, turned as the player shows it, its larger side at most `side`
    // pixels; null when the file has no video that decodes.
    static QImage posterFrame(const QString& path, int side);
    // The same on the "video-poster" worker.
    static QCoro::Task<QImage> videoThumbnail(QString path, int side);

private:
    std::atomic<bool> m_cancelled = false;
    std::atomic<double> m_fraction = 0;
};

} // namespace qelt
