#pragma once
// The call diagnostics journal "calls.log": any thread adds a line without waiting;
// one writer thread stamps the lines, hands them to the system log and appends them
// to the file in batches. Readers can wait until everything added so far is on disk
// and then take the end of the file.

#include "Values/Date.h"

#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <QCoro/QCoroTask>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace qelt {

class CallLog {
public:
    // A file above this size is emptied when the writer first opens it; while the
    // process runs it is not cut again.
    static constexpr qint64 maxBytes = 524288;
    static inline const QString fileName = QStringLiteral("calls.log");
    static constexpr int diagnosticsTailLines = 300;
    // Lines kept in memory while the folder cannot be resolved; a batch that finds
    // more drops them all.
    static constexpr int maxWaitingLines = 500;

    struct Snapshot {
        std::optional<QString> path;
        QString tail;

        bool canCopy() const { return path.has_value() || !tail.isEmpty(); }
        QString clipboardText() const;

        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };

    // The log folder, or none when it cannot be had now (asked again later).
    using Directory = std::function<std::optional<QString>()>;
    using Clock = std::function<Date()>;
    // Receives every finished line, on the writer's thread.
    using SystemLog = std::function<void(const QString& line)>;

    // No zone: the system's zone, read again for every batch, so a change of the
    // system setting shows in the next lines. No file is touched here.
    CallLog(Directory directory, Clock now, std::optional<QTimeZone> timeZone, double flushDelay,
            SystemLog systemLog = {}, qint64 sizeLimit = maxBytes);
    // Writes what is still waiting, then stops the writer.
    ~CallLog();
    // The same, ahead of the destructor: later lines are dropped. The shared log ends so
    // when the application object goes, before the library statics its writer uses.
    void end();
    CallLog(const CallLog&) = delete;
    CallLog& operator=(const CallLog&) = delete;

    // The process-wide log in stateDirectory(), flushed every 0.4 s, lines also
    // going to syslog. Never destroyed; ended with the application object.
    static CallLog& shared();
    // $XDG_STATE_HOME/qelt, made private (0700) when missing; none when it cannot be made.
    static std::optional<QString> documentsDirectory();

    // Never waits for the disk, the system log or the writer.
    void add(const QString& text);

    // Each returns on the calling thread's event loop once the writer has handled
    // everything added before the call.
    QCoro::Task<void> flush();
    QCoro::Task<std::optional<QString>> path();
    QCoro::Task<Snapshot> snapshot(int maxLines);

    // "HH:mm:ss.zzz" of the time's wall clock in the zone; milliseconds cut.
    static QString timestamp(Date time, const QTimeZone& timeZone);
    // The last max(maxLines, 0) pieces of the text split at U+000A, trimmed.
    static QString lastLines(const QString& text, int maxLines);

private:
    class Writer;
    // Kept small: a burst of adds writes fresh memory, a page every 128 lines.
    struct Entry {
        Date time;
        QString text;
    };
    // A flush or read, run once the writer has taken the first `at` pending lines.
    struct Request {
        size_t at;
        std::function<void(Writer&)> job;
    };

    void post(std::function<void(Writer&)> job);
    void run();

    Clock m_now;
    std::unique_ptr<Writer> m_writer;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Entry> m_pending;
    std::vector<Request> m_requests;
    bool m_writerIdle = false; // waiting for work with nothing buffered
    bool m_ended = false;
    std::thread m_thread;
};

} // namespace qelt
