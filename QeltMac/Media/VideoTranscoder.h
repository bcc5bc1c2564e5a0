#pragma once
// Re-encodes a video for sending: H.264 video scaled so that its short side is at most
// 720 (standard) or 360 (low) pixels, at most 30 frames per second, at the media rules'
// bit rate, and AAC sound at 96 kbit/s, in an MPEG-4 file. The picture's rotation is kept
// as the file's display matrix. Cancellable from any thread; reports its progress.
//
// Blocking: run() and probe() belong on a worker, never on the main thread.

#include "Media/MediaRules.h"

#include <QtCore/QString>
#include <QtGui/QImage>
#include <QCoro/QCoroTask>

#include <atomic>
#include <optional>

namespace qelt {

// A running export that can be asked to stop; it stops on its own time.
class VideoExportCancellable {
public:
    virtual ~VideoExportCancellable() = default;
    virtual void cancel() = 0;
};

class VideoTranscoder final : public VideoExportCancellable {
public:
    // True when it stopped because of cancel() (no output left behind); false when the
    // output was written completely. The output must not exist; it is created 0600.
    // Throws std::runtime_error when the source cannot be read or the output written
    // (nothing is left behind either).
    bool run(const QString& input, const QString& output, MediaRules::VideoQuality quality);
    void cancel() override { m_cancelled = true; }
    bool cancelled() const { return m_cancelled; }
    // The share of the source's duration encoded so far, 0 to 1.
    double fraction() const { return m_fraction; }

    // The video's facts, or none when the file has no readable video stream.
    static std::optional<MediaRules::VideoInfo> probe(const QString& path);
    // The first picture, turned as the player shows it, its larger side at most `side`
    // pixels; null when the file has no video that decodes.
    static QImage posterFrame(const QString& path, int side);
    // The same on the "video-poster" worker.
    static QCoro::Task<QImage> poster(QString path, int side);

private:
    std::atomic<bool> m_cancelled = false;
    std::atomic<double> m_fraction = 0;
};

} // namespace qelt
