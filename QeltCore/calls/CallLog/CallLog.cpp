#include "CallLog/CallLog.h"

#include "Dates/DartDateTime.h"
#include "Support/AppPaths.h"
#include "Values/Trimming.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QFuture>
#include <QtCore/QPromise>

#include <QCoro/QCoroFuture>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace qelt {

namespace {

using SteadyClock = std::chrono::steady_clock;

QByteArray nativePath(const QString& path) { return QFile::encodeName(path); }

bool writeAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// The bytes after the `pieces`-th line feed from the end (the whole file when it
// holds fewer), read backwards from the end in blocks, never the whole file.
// `found` says how many line feeds were passed.
std::optional<QByteArray> readTailBytes(const QByteArray& path, int pieces, int& found)
{
    found = 0;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    constexpr qint64 block = 64 * 1024;
    qint64 end = info.st_size;
    QByteArray tail;
    while (end > 0) {
        const qint64 start = std::max<qint64>(0, end - block);
        QByteArray chunk(end - start, Qt::Uninitialized);
        qint64 done = 0;
        while (done < chunk.size()) {
            const ssize_t n = ::pread(fd, chunk.data() + done, size_t(chunk.size() - done), start + done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ::close(fd);
                return std::nullopt;
            }
            done += n;
        }
        for (qsizetype i = chunk.size() - 1; i >= 0; --i) {
            if (chunk[i] == '\n' && ++found == pieces) {
                ::close(fd);
                return chunk.mid(i + 1) + tail;
            }
        }
        tail.prepend(chunk);
        end = start;
    }
    ::close(fd);
    return tail;
}

QString twoDigits(qint64 v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); }

} // namespace

class CallLog::Writer {
public:
    Writer(Directory directory, double flushDelay, std::optional<QTimeZone> timeZone, SystemLog systemLog,
           qint64 sizeLimit)
        : m_directory(std::move(directory)), m_flushDelay(flushDelay), m_timeZone(std::move(timeZone)),
          m_systemLog(std::move(systemLog)), m_sizeLimit(sizeLimit)
    {
    }

    bool timerArmed() const { return m_timerArmed; }
    SteadyClock::time_point deadline() const { return m_deadline; }

    // The lines in order, each request after the lines added before it.
    void takeLines(std::vector<Entry>& entries, std::vector<Request>& requests)
    {
        const QTimeZone zone = m_timeZone ? *m_timeZone : QTimeZone::systemTimeZone();
        auto request = requests.begin();
        for (size_t i = 0; i < entries.size(); ++i) {
            for (; request != requests.end() && request->at <= i; ++request)
                request->job(*this);
            const Entry& entry = entries[i];
            QString line = timestamp(entry.time, zone) + QLatin1Char(' ') + entry.text;
            if (m_systemLog)
                m_systemLog(line);
            m_buffer.push_back(std::move(line));
            if (!m_timerArmed) {
                m_timerArmed = true;
                const double delay = std::max(m_flushDelay, 0.0);
                m_deadline = SteadyClock::now()
                             + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(delay));
            }
        }
        for (; request != requests.end(); ++request)
            request->job(*this);
    }

    // Writes the buffered lines as one batch.
    void flush()
    {
        m_timerArmed = false;
        if (m_buffer.empty())
            return;
        openFileIfNeeded();
        if (!m_file) {
            if (m_buffer.size() > size_t(maxWaitingLines))
                m_buffer.clear();
            return;
        }
        QByteArray bytes;
        qsizetype total = 0;
        for (const QString& line : m_buffer)
            total += line.size() + 1;
        bytes.reserve(total * 3 / 2);
        for (const QString& line : m_buffer) {
            bytes += line.toUtf8();
            bytes += '\n';
        }
        m_buffer.clear();
        append(bytes);
    }

    void openFileIfNeeded()
    {
        if (m_file)
            return;
        const std::optional<QString> folder = m_directory ? m_directory() : std::nullopt;
        if (!folder || folder->isEmpty())
            return;
        const QString candidate = *folder + QLatin1Char('/') + fileName;
        const QByteArray native = nativePath(candidate);
        struct stat info {};
        if (::stat(native.constData(), &info) == 0) {
            if (qint64(info.st_size) > m_sizeLimit) {
                const int fd = ::open(native.constData(), O_WRONLY | O_CLOEXEC);
                if (fd < 0)
                    return;
                if (::ftruncate(fd, 0) != 0) {
                    ::close(fd);
                    return;
                }
                ::close(fd);
            }
        } else if (errno != ENOENT) {
            return;
        }
        m_file = candidate;
    }

    std::optional<QString> file() const { return m_file; }

    Snapshot readTail(int maxLines)
    {
        openFileIfNeeded();
        if (!m_file)
            return {};
        Snapshot snapshot{m_file, QString()};
        if (maxLines <= 0)
            return snapshot;
        int found = 0;
        const std::optional<QByteArray> current = readTailBytes(nativePath(*m_file), maxLines, found);
        if (!current)
            return snapshot;
        snapshot.tail = lastLines(QString::fromUtf8(*current), maxLines);
        return snapshot;
    }

private:
    void append(const QByteArray& bytes)
    {
        const QByteArray native = nativePath(*m_file);
        // The size limit is the opening's: while the process runs the file only grows.
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        if (writeAll(fd, bytes.constData(), bytes.size()))
            ::fsync(fd);
        ::close(fd);
    }

    Directory m_directory;
    double m_flushDelay;
    std::optional<QTimeZone> m_timeZone;
    SystemLog m_systemLog;
    qint64 m_sizeLimit;
    std::optional<QString> m_file;
    std::vector<QString> m_buffer;
    bool m_timerArmed = false;
    SteadyClock::time_point m_deadline;
};

QString CallLog::Snapshot::clipboardText() const
{
    if (!tail.isEmpty())
        return QStringLiteral("Файл: ") + path.value_or(QStringLiteral("—")) + QStringLiteral("\n\n") + tail;
    return path.value_or(QString());
}

CallLog::CallLog(Directory directory, Clock now, std::optional<QTimeZone> timeZone, double flushDelay,
                 SystemLog systemLog, qint64 sizeLimit)
    : m_now(std::move(now)),
      m_writer(std::make_unique<Writer>(std::move(directory), flushDelay, std::move(timeZone), std::move(systemLog),
                                        sizeLimit))
{
    // Not reserved ahead: the log lives for the session from the start's first call setup,
    // which writes a few lines; the two buffers, swapped at each batch, keep what bursts grow.
    m_thread = std::thread([this] { run(); });
}

CallLog::~CallLog() { end(); }

void CallLog::end()
{
    {
        std::lock_guard guard(m_mutex);
        m_ended = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

CallLog& CallLog::shared()
{
    static CallLog* const log = [] {
        auto* made = new CallLog(
            &CallLog::documentsDirectory, &Date::now, std::nullopt, 0.4,
            [](const QString& line) { ::syslog(LOG_USER | LOG_INFO, "calls: %s", line.toUtf8().constData()); });
        // A line written while the program's statics are torn down would format its time
        // with a time zone already gone.
        qAddPostRoutine([] { shared().end(); });
        return made;
    }();
    return *log;
}

std::optional<QString> CallLog::documentsDirectory()
{
    const QString folder = AppPaths::stateDirectory();
    if (folder.isEmpty() || !AppPaths::makePrivateDirectory(folder))
        return std::nullopt;
    return folder;
}

void CallLog::add(const QString& text)
{
    const Date time = m_now();
    bool wake = false;
    {
        std::lock_guard guard(m_mutex);
        if (m_ended)
            return;
        m_pending.push_back(Entry{time, text});
        // A burst runs through the queue a page every 128 lines, and the processor's own
        // prefetching stops at a page's end, so the first line on each page missed both
        // the TLB and the cache. Asked for 16 lines ahead: time enough for the walk and the
        // fetch, and few adds ask in vain for a page not yet mapped (a whole page ahead, a
        // burst into fresh memory had its slowest adds 2.5x slower).
        if (const size_t ahead = m_pending.size() + 512 / sizeof(Entry); ahead < m_pending.capacity())
            __builtin_prefetch(m_pending.data() + ahead, 1);
        wake = m_writerIdle;
        m_writerIdle = false;
    }
    if (wake)
        m_wake.notify_one();
}

void CallLog::post(std::function<void(Writer&)> job)
{
    {
        std::lock_guard guard(m_mutex);
        if (!m_ended) {
            m_requests.push_back(Request{m_pending.size(), std::move(job)});
            m_writerIdle = false;
            job = nullptr;
        }
    }
    if (job)
        job(*m_writer); // the writer has stopped: nothing else touches it now
    else
        m_wake.notify_one();
}

QCoro::Task<void> CallLog::flush()
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    post([promise](Writer& writer) {
        writer.flush();
        promise->finish();
    });
    co_await done;
}

QCoro::Task<std::optional<QString>> CallLog::path()
{
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    QFuture<std::optional<QString>> done = promise->future();
    promise->start();
    post([promise](Writer& writer) {
        writer.openFileIfNeeded();
        promise->addResult(writer.file());
        promise->finish();
    });
    co_return co_await done;
}

QCoro::Task<CallLog::Snapshot> CallLog::snapshot(int maxLines)
{
    auto promise = std::make_shared<QPromise<Snapshot>>();
    QFuture<Snapshot> done = promise->future();
    promise->start();
    post([promise, maxLines](Writer& writer) {
        writer.flush();
        promise->addResult(writer.readTail(maxLines));
        promise->finish();
    });
    co_return co_await done;
}

void CallLog::run()
{
    pthread_setname_np(pthread_self(), "qelt-calllog");
    std::vector<Entry> taken;
    std::vector<Request> requests;
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_writer->timerArmed()) {
            m_wake.wait_until(lock, m_writer->deadline(), [this] { return !m_requests.empty() || m_ended; });
        } else {
            m_writerIdle = true;
            m_wake.wait(lock, [this] { return !m_pending.empty() || !m_requests.empty() || m_ended; });
            m_writerIdle = false;
        }
        taken.swap(m_pending);
        requests.swap(m_requests);
        const bool ended = m_ended;
        lock.unlock();

        m_writer->takeLines(taken, requests);
        taken.clear();
        requests.clear();
        if (ended || (m_writer->timerArmed() && SteadyClock::now() >= m_writer->deadline()))
            m_writer->flush();
        if (ended)
            return;
        lock.lock();
    }
}

QString CallLog::timestamp(Date time, const QTimeZone& timeZone)
{
    const qint64 micro = DartDateTime::microseconds(time);
    const DartDateTime::Fields f = DartDateTime::civilFields(DartDateTime::wallMicroseconds(micro, timeZone));
    return twoDigits(f.hour) + QLatin1Char(':') + twoDigits(f.minute) + QLatin1Char(':') + twoDigits(f.second)
           + QLatin1Char('.') + QString::number(f.millisecond).rightJustified(3, QLatin1Char('0'));
}

QString CallLog::lastLines(const QString& text, int maxLines)
{
    if (maxLines <= 0)
        return {};
    const QStringList pieces = text.split(QLatin1Char('\n'));
    const qsizetype keep = std::min<qsizetype>(pieces.size(), maxLines);
    return trimmed(pieces.mid(pieces.size() - keep).join(QLatin1Char('\n')));
}

} // namespace qelt
