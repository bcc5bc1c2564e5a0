#pragma once
// The client of the server's "/runtime/" calls: it follows the signed-in account,
// holds the features the server grants this build and the buffered timing samples,
// and moves chat and status files to the resumable upload service in 256 KiB chunks,
// keeping what the server acknowledged in a record file so that an interrupted
// upload resumes where it stopped.
//
// Main thread; file work (hashing, chunk reads, the record files) runs on its own
// worker. Every step of an upload re-checks the account and its generation after each
// await, so nothing of a former sign-in is sent or stored.
//
// The spool is a private folder (0700, files 0600 written atomically, never followed
// through a link). Without one there is no resumable path: uploads go in one request.
// A record found there is used only when it describes exactly the file asked for.

#include "Api/APIRequest.h"
#include "Api/CancelToken.h"
#include "Api/RuntimeSample071.h"
#include "Api/RuntimeUploader071.h"
#include "Values/JSONValue.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QPromise>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QCoro/QCoroTask>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace qelt {

class APIClient;
class SerialQueue;

struct RuntimeFlags071 {
    bool uploads = false;
    bool diagnostics = false;

    // The "/runtime/features" answer; any deviation from its format gives both off.
    static RuntimeFlags071 fromJSON(const JSONValue& json);
    friend bool operator==(const RuntimeFlags071&, const RuntimeFlags071&) = default;
};

class RuntimeClient071 final : public QObject, public RuntimeSampleRecorder071, public RuntimeUploader071 {
    Q_OBJECT
public:
    static constexpr qint64 chunkSize = 262144;
    // The most a chunk's multipart body file is read into memory for sending.
    static constexpr qint64 chunkBodyLimit = chunkSize + 4096;
    static constexpr qint64 hashLimit = 31457280;   // 30 MiB
    static constexpr qint64 chatLimit = 26214400;   // 25 MiB
    static constexpr qint64 statusLimit = 31457280;
    // Records are a few hundred bytes; anything larger in the spool is not one.
    static constexpr qint64 maxRecordBytes = 65536;
    static constexpr int maxSamples = 100;
    static constexpr int batchSize = 20;
    // Between the starts of two diagnostics flushes.
    static constexpr double flushSpacing = 60;

    struct Ports {
        std::function<std::optional<QString>()> owner;
        std::function<quint64()> ownershipRevision;
        // The answer's JSON (null when it is not JSON); APIError otherwise.
        std::function<QCoro::Task<JSONValue>(APIRequest)> request;
        // Under the signed-in session only; CancellationError without one.
        std::function<QCoro::Task<JSONValue>(APIRequest)> optional;
        // One multipart request of the whole file, under the caller's request session.
        std::function<QCoro::Task<JSONValue>(QString path, QString file, std::optional<QString> fileName,
                                             std::optional<QString> mime, APIRequest::Progress progress,
                                             TaskContext ctx)>
            legacy;
        // One chunk post of an upload; `request` when unset. `bodyBytes`: the body file's
        // bytes when they were read already beside it (else the file is read).
        std::function<QCoro::Task<JSONValue>(APIRequest request, std::optional<QByteArray> bodyBytes)> chunk;
        // Waits that many seconds on the event loop (QCoro::sleepFor when unset); the
        // pending diagnostics flush waits here.
        std::function<QCoro::Task<void>(double seconds)> wait;
    };

    struct Record {
        QString clientKey;
        QString account;
        QString path;
        QString name;
        QString mime;
        qint64 size = 0;
        QString sha256;
        QString purpose;
        std::optional<QString> id;
        qint64 offset = 0;
        std::optional<JSONValue> result;

        JSONValue toJSON() const;
        static std::optional<Record> fromJSON(const JSONValue& json);
        friend bool operator==(const Record&, const Record&) = default;
    };

    // directory: the private spool, none for no resumable uploads; now: monotonic seconds.
    RuntimeClient071(Ports ports, std::optional<QString> directory, qint64 build, std::function<double()> now,
                     QObject* parent = nullptr);
    ~RuntimeClient071() override;

    // Ports over the API client; attached to its runtime hooks by the caller.
    static Ports livePorts(APIClient& api);

    void setAccount(std::optional<QString> account);
    void logout();
    bool logout(quint64 expectedOwnershipRevision);
    bool isCurrent(const QString& owner, qint64 generation) const;
    // CancellationError when cancelled or no longer current.
    void ensureCurrent(const QString& owner, qint64 generation, const CancelToken& cancel) const;

    const RuntimeFlags071& flags() const { return m_flags; }
    // The build the features are asked for (0: none is asked) and the upload records' folder.
    qint64 build() const { return m_build; }
    const std::optional<QString>& directory() const { return m_directory; }
    const std::optional<QString>& account() const { return m_account; }
    qint64 generation() const { return m_generation; }
    QCoro::Task<RuntimeFlags071> refreshFeatures();

    // Keeps a sample of the bound account and sign-in while diagnostics are on (the
    // oldest goes beyond 100) and schedules a flush; anything else is dropped silently.
    void record(const RuntimeSample071& sample, const std::optional<QString>& owner,
                std::optional<quint64> ownershipRevision) override;
    const std::deque<RuntimeSample071>& bufferedSamples() const { return m_samples; }
    bool isFlushPending() const { return m_flushTask.has_value(); }
    // Sends the oldest 20 samples to "/runtime/diagnostics" for the sign-in of that
    // generation; the batch is gone whatever the answer. The next flush, when samples
    // remain, starts 60 seconds after this one started.
    QCoro::Task<void> flush(qint64 generation);

    // Chat and status media: resumable when the server allows it (or a record of the
    // file is left), else one request. Result: the server's object with its "url".
    QCoro::Task<JSONValue> upload(QString path, QString file, std::optional<QString> fileName,
                                  std::optional<QString> mime, APIRequest::Progress progress,
                                  TaskContext ctx) override;
    // One pass over a record; the restart after the server forgot the upload included.
    QCoro::Task<JSONValue> resumeUpload(Record record, QString key, qint64 generation, APIRequest::Progress progress,
                                        bool retried, CancelToken cancel);

    // SHA-256 of the compact JSON array of the texts, lower-case hex.
    static QString recordKey(const QStringList& parts);
    // Size and lower-case hex SHA-256; APIError 413 beyond 30 MiB. Blocking.
    static std::pair<qint64, QString> hashFile(const QString& path, const CancelToken& cancel = CancelToken());
    // Exactly `length` bytes at `offset` (pread); "upload file changed" when fewer. Blocking.
    static QByteArray readChunk(const QString& path, qint64 offset, qint64 length);
    // Checks a state answer and takes its id, offset and result into the record.
    static void applySessionAnswer(const JSONValue& answer, Record& record);
    static bool isValidUploadID(const QString& id);
    // Deletes the file; failures are ignored.
    static void removeTemporaryFile(const QString& path);

    // The spool, blocking (for the worker and for tests).
    std::optional<QString> recordPath(const QString& key) const;
    void saveUploadRecordNow(const Record& record, const QString& key) const;
    void pruneRecords(const std::optional<QString>& keeping) const;
    void removeRecordsOfNow(const QString& account) const;
    // Blocks until the spool work queued so far has run.
    void drainFiles() const;

Q_SIGNALS:
    void samplesChanged();

private:
    struct Flight {
        CancelToken cancel;
        std::shared_ptr<QPromise<void>> done;
        std::optional<JSONValue> value;
        std::exception_ptr error;
    };

    QCoro::Task<JSONValue> uploadOnce(QString path, QString file, std::optional<QString> fileName,
                                      std::optional<QString> mime, APIRequest::Progress progress, TaskContext ctx,
                                      bool* joinedCancelled);
    QCoro::Task<JSONValue> legacyUpload(QString path, QString file, std::optional<QString> fileName, QString mime,
                                        APIRequest::Progress progress, QString owner, qint64 generation,
                                        TaskContext ctx);
    static QCoro::Task<void> runFlight(QPointer<RuntimeClient071> self, std::shared_ptr<Flight> flight, Record record,
                                       QString key, qint64 generation, APIRequest::Progress progress);
    QCoro::Task<void> abandonUpload(QString key, QString owner, qint64 generation);
    QCoro::Task<JSONValue> send(APIRequest request);
    // The create request of a record; "runtime build unavailable" without a build.
    QCoro::Task<JSONValue> createUpload(Record record);
    // Stores the record on the worker, then runs `afterwards` there (also when the store failed).
    QCoro::Task<void> saveUploadRecord(Record record, QString key, std::function<void()> afterwards = {});
    void sample(RuntimeSample071::Outcome outcome, double startedAt, const QString& owner);
    void cancelAll();
    // Starts the delayed flush unless one is pending.
    void scheduleFlush();
    void cancelFlush();
    static QCoro::Task<void> runFlush(QPointer<RuntimeClient071> self, std::function<QCoro::Task<void>(double)> wait,
                                      double delay, qint64 generation, CancelToken cancel);

    Ports m_ports;
    std::optional<QString> m_directory;
    qint64 m_build = 0;
    std::function<double()> m_now;
    std::unique_ptr<SerialQueue> m_files;
    // Chunk reads and their body files, apart from the record files.
    std::unique_ptr<SerialQueue> m_reads;

    std::optional<QString> m_account;
    qint64 m_generation = 0;
    quint64 m_accountRevision = 0;
    RuntimeFlags071 m_flags;
    // The running features fetch, which later callers join; its result stays with it.
    struct FeatureFetch {
        std::shared_ptr<QPromise<void>> done;
        std::optional<RuntimeFlags071> result;
    };
    std::shared_ptr<FeatureFetch> m_featureFetch;
    std::map<QString, std::shared_ptr<Flight>> m_uploads;
    std::deque<RuntimeSample071> m_samples;
    // The pending flush (its cancellation) and the start of the last one on the `now` clock.
    std::optional<CancelToken> m_flushTask;
    std::optional<double> m_lastFlush;
};

} // namespace qelt
