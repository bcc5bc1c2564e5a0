#pragma once
// Prepares picked videos for sending, one at a time for the whole application: measures
// the video, compresses it when the media rules ask for it (the standard pass, then the
// low one, each a re-encoding on the "video-transcode" worker), and answers what to send.
// A preparation is a job the chat shows (progress per pass, cancel). Main thread only.

#include "Media/VideoCompressionPolicy.h"
#include "Media/VideoTranscoder.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class SerialQueue;

struct ChatVideoInfo {
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<qint64> durationMs;
    friend bool operator==(const ChatVideoInfo&, const ChatVideoInfo&) = default;
};

// The outcome of a preparation.
struct VideoPreparation {
    enum class Kind { ready, tooLarge, busySameOwner, busyOtherOwner, cancelled };
    Kind kind = Kind::cancelled;
    // ready: the file to send and whether it is a new, compressed one.
    QUrl url;
    bool compressed = false;
    // ready: its size; tooLarge: the size that stays over the limit.
    qint64 bytes = 0;
};

// One running preparation, as the chat shows it.
class VideoPreparationJob final : public QObject {
    Q_OBJECT
public:
    explicit VideoPreparationJob(QString owner, QObject* parent = nullptr);

    const QString& owner() const { return m_owner; }
    int pass() const { return m_pass; }
    void setPass(int pass);
    // Percent of the current pass, 0 to 100; back to 0 when a pass starts.
    double progress() const { return m_progress; }
    void setProgress(double percent);
    bool isCancelled() const { return m_cancelled; }
    void setCancelled() { m_cancelled = true; }
    // The export running now, if any.
    std::shared_ptr<VideoExportCancellable> running() const { return m_running; }
    void setRunning(std::shared_ptr<VideoExportCancellable> running) { m_running = std::move(running); }

Q_SIGNALS:
    void progressChanged();
    void passChanged();

private:
    QString m_owner;
    int m_pass = 0;
    double m_progress = 0;
    bool m_cancelled = false;
    std::shared_ptr<VideoExportCancellable> m_running;
};

class VideoProcessor final : public QObject {
    Q_OBJECT
public:
    // One pass: encodes `source` into a new file, keeping the job's progress and its
    // running export current. Throws when the pass fails.
    using PassRunner = std::function<QCoro::Task<VideoCompressionPolicy::PassResult>(
        QUrl source, VideoCompressionPass pass, QPointer<VideoPreparationJob> job)>;
    using Probe = std::function<QCoro::Task<std::optional<MediaRules::VideoInfo>>(QUrl file)>;

    static VideoProcessor& shared();
    // Without a runner or probe, the transcoder's.
    explicit VideoProcessor(PassRunner runner = {}, Probe probe = {}, QObject* parent = nullptr);

    // Busy while another preparation runs (the same owner's or another's). `show` gets
    // the job while it runs and null when it ends, whatever the outcome.
    QCoro::Task<VideoPreparation> prepare(QUrl url, qint64 limit, QString owner,
                                          std::function<void(VideoPreparationJob*)> show);
    bool busy() const { return m_owner.has_value(); }

    // The transcoder's pass: a new "video_<uuid>.mp4" in the temporary media folder.
    static QCoro::Task<VideoCompressionPolicy::PassResult> transcodePass(QUrl source, VideoCompressionPass pass,
                                                                         QPointer<VideoPreparationJob> job);
    static QCoro::Task<std::optional<MediaRules::VideoInfo>> probeOnWorker(QUrl file);
    static SerialQueue& worker();

private:
    PassRunner m_runner;
    Probe m_probe;
    std::optional<QString> m_owner;
};

} // namespace qelt
