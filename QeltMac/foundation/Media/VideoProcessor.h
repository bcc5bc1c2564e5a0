#pragma once
// Prepares picked videos for sending, one at a time for the whole application: measures
// the video, compresses it when the media rules ask for it (the standard pass, then the
// low one), and answers what to send. A preparation is a job the chat shows (progress per
// pass, cancel); while it runs the computer does not go to sleep. Main thread only.

#include "Media/VideoCompressionPolicy.h"
#include "Media/VideoTranscoder.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace qelt {

class SerialQueue;

struct ChatVideoInfo {
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<qint64> durationMs;
    friend bool operator==(const ChatVideoInfo&, const ChatVideoInfo&) = default;
};

// One running preparation, as the chat shows it.
class VideoPreparationJob final : public QObject {
    Q_OBJECT
public:
    explicit VideoPreparationJob(QString owner, QObject* parent = nullptr);

    const QString& owner() const { return m_owner; }
    VideoCompressionPass pass() const { return m_pass; }
    void setPass(VideoCompressionPass pass);
    // Percent of the current pass, 0 to 100; back to 0 when a pass starts.
    double progress() const { return m_progress; }
    // Held within 0...100 (not a number: 0); published only when it changes.
    void setProgress(double percent);
    bool isCancelled() const { return m_cancelled; }
    // Once: marks the job and stops the work that runs now, if any.
    void cancel();
    // The cancellable work of the pass that runs now; none between passes.
    std::shared_ptr<VideoExportCancellable> running() const { return m_running; }
    void setRunning(std::shared_ptr<VideoExportCancellable> running) { m_running = std::move(running); }

Q_SIGNALS:
    void progressChanged();
    void passChanged();
    // The preparation is over, whatever its outcome.
    void ended();

private:
    QString m_owner;
    VideoCompressionPass m_pass = VideoCompressionPass::standard;
    double m_progress = 0;
    bool m_cancelled = false;
    std::shared_ptr<VideoExportCancellable> m_running;
};

// Keeps the computer from sleeping while it is held: begun with a reason, ended once.
// One released without end() only drops its hold.
class BackgroundTask {
public:
    // Starts a hold with the reason and gives the call that ends it.
    using Begin = std::function<std::function<void()>(const QString& reason)>;
    // logind's sleep and idle lock; nothing where logind does not answer.
    static Begin systemSleepLock();

    BackgroundTask(const QString& reason, const Begin& begin);
    ~BackgroundTask();
    void end();

private:
    std::function<void()> m_activity;
};

// The platform's own export of one pass, the fallback when the transcoder fails.
class VideoExportSession : public VideoExportCancellable {
public:
    enum class Status { completed, cancelled, failed };
    // 0 to 1.
    virtual double progress() const = 0;
    // Writes the pass into `output`; resumes once, on the main thread.
    virtual QCoro::Task<Status> run(QUrl output) = 0;
    // The session's own error, for a failed export; empty when it gave none.
    virtual QString error() const = 0;
};

// What a pass encodes with: the application's transcoder, and the platform's export
// session where there is one (none on Linux: the pass then fails as unavailable).
struct VideoPassEncoders {
    std::function<std::shared_ptr<VideoPassEncoder>()> makeTranscoder;
    std::function<std::shared_ptr<VideoExportSession>(QUrl source, VideoCompressionPass pass)> makeExportSession;
    static VideoPassEncoders system();
};

class VideoProcessor final : public QObject {
    Q_OBJECT
public:
    static constexpr int progressIntervalMs = 100;

    // A pass that failed; `what()` says how.
    struct Failure : std::runtime_error {
        enum class Kind { exportUnavailable, exportFailed, exportError, transcoder };
        Kind kind;
        Failure(Kind kind, const std::string& what) : std::runtime_error(what), kind(kind) {}
    };

    // Whose preparation a turned-away request met.
    enum class Busy { sameOwner, otherOwner };
    // The outcome of a preparation.
    struct Outcome {
        enum class Kind { ready, tooLarge, busy, cancelled };
        Kind kind = Kind::cancelled;
        // ready: the file to send and whether it is a new, compressed one (then the caller's).
        QUrl url;
        bool compressed = false;
        // ready: its size, absent only for an unchanged source whose size cannot be read;
        // tooLarge: the size that stays over the limit.
        std::optional<qint64> bytes;
        // busy: whose preparation runs.
        Busy busy = Busy::otherOwner;
        friend bool operator==(const Outcome&, const Outcome&) = default;
    };
    static inline const QString activityReason = QStringLiteral("Подготовка видео к отправке");

    // One pass: encodes `source` into a new file, keeping the job's pass, progress and
    // running work current. Throws when the pass fails.
    using Exporter = std::function<QCoro::Task<VideoCompressionPolicy::PassResult>(
        QUrl source, VideoCompressionPass pass, QPointer<VideoPreparationJob> job)>;
    using Probe = std::function<QCoro::Task<std::optional<MediaRules::VideoInfo>>(QUrl file)>;
    using SizeOf = VideoCompressionPolicy::SizeOf;

    static VideoProcessor& shared();
    // Without them: the system's passes, the transcoder's probe, the disk's sizes and
    // logind's sleep lock.
    explicit VideoProcessor(Exporter exporter = {}, Probe probe = {}, SizeOf sizeOf = {},
                            BackgroundTask::Begin activity = {}, QObject* parent = nullptr);

    // A video that needs no work is answered ready at once, even while another runs;
    // otherwise busy while another preparation runs (the same owner's or another's).
    // `onStart` gets the new job once, before its first pass.
    QCoro::Task<VideoProcessor::Outcome> prepare(QUrl url, qint64 limit, QString owner,
                                          std::function<void(VideoPreparationJob*)> onStart);
    VideoPreparationJob* currentJob() const { return m_currentJob; }
    bool busy() const { return m_currentJob != nullptr; }

    // The pass: the transcoder, and when it fails without a cancel, the export session.
    static QCoro::Task<VideoCompressionPolicy::PassResult> runPass(QUrl source, VideoCompressionPass pass,
                                                                   QPointer<VideoPreparationJob> job,
                                                                   VideoPassEncoders encoders);
    static QCoro::Task<VideoCompressionPolicy::PassResult> transcodePass(QUrl source, VideoCompressionPass pass,
                                                                         QPointer<VideoPreparationJob> job,
                                                                         std::shared_ptr<VideoPassEncoder> transcoder);
    static QCoro::Task<VideoCompressionPolicy::PassResult> exportPass(QUrl source, VideoCompressionPass pass,
                                                                      QPointer<VideoPreparationJob> job,
                                                                      std::shared_ptr<VideoExportSession> session);

    static QCoro::Task<std::optional<MediaRules::VideoInfo>> probeOnWorker(QUrl file);
    static QCoro::Task<std::optional<qint64>> sizeOnWorker(QUrl file);
    static SerialQueue& worker();

Q_SIGNALS:
    void currentJobChanged();

private:
    void finish(BackgroundTask& activity);

    Exporter m_exporter;
    Probe m_probe;
    SizeOf m_sizeOf;
    BackgroundTask::Begin m_activity;
    QPointer<VideoPreparationJob> m_currentJob;
};

} // namespace qelt
