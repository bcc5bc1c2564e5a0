#include "CallLog/CallLog.h"

#include "Harness/TestTask.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace qelt {

using test::runTask;

namespace {

constexpr double kNever = 3600; // a flush delay no test waits for

QString readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

Date at(qint64 micro) { return Date{micro}; }

class CallLogTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString logPath() const { return dir.path() + QStringLiteral("/calls.log"); }
    CallLog::Directory folder() const
    {
        return [p = dir.path()]() -> std::optional<QString> { return p; };
    }
};

} // namespace

TEST(CallLogTimestamp, FormatsTheWallClockOfTheZone)
{
    const QTimeZone plus3(3 * 3600);
    const QTimeZone utc = QTimeZone::utc();
    struct Case {
        qint64 micro;
        const QTimeZone* zone;
        const char* text;
    } cases[] = {
        {1500, &plus3, "03:00:00.001"},             // milliseconds are cut, not rounded
        {999, &utc, "00:00:00.000"},
        {((9 * 60 + 5) * 60 + 3) * 1000000LL + 7999, &utc, "09:05:03.007"},
        {-1, &utc, "23:59:59.999"},                 // before 1970: floor, never negative fields
        {86399999999, &plus3, "02:59:59.999"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CallLog::timestamp(at(c.micro), *c.zone), QString::fromUtf8(c.text)) << c.micro;
}

TEST(CallLogSnapshot, ClipboardTextAndCopyability)
{
    struct Case {
        std::optional<QString> path;
        QString tail;
        bool canCopy;
        QString clipboard;
    } cases[] = {
        {QStringLiteral("/s/calls.log"), QStringLiteral("a\nb"), true, QStringLiteral("Файл: /s/calls.log\n\na\nb")},
        {std::nullopt, QStringLiteral("a"), true, QStringLiteral("Файл: —\n\na")},
        {QStringLiteral("/s/calls.log"), QString(), true, QStringLiteral("/s/calls.log")},
        {std::nullopt, QString(), false, QString()},
    };
    for (const Case& c : cases) {
        const CallLog::Snapshot s{c.path, c.tail};
        EXPECT_EQ(s.canCopy(), c.canCopy);
        EXPECT_EQ(s.clipboardText(), c.clipboard);
    }
}

TEST(CallLogText, LastLinesKeepsPiecesAfterTheFinalLineFeed)
{
    QString text;
    for (int i = 1; i <= 1000; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    const QString tail = CallLog::lastLines(text, 300);
    const QStringList lines = tail.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 299); // the empty piece after the last line feed counts
    EXPECT_EQ(lines.first(), QStringLiteral("line 702"));
    EXPECT_EQ(lines.last(), QStringLiteral("line 1000"));
    EXPECT_EQ(CallLog::lastLines(text, 0), QString());
    EXPECT_EQ(CallLog::lastLines(text, -3), QString());
    EXPECT_EQ(CallLog::lastLines(QStringLiteral("\n\na\n\nb\n\n"), 10), QStringLiteral("a\n\nb"));
}

// A text is written unchanged: one that holds a line feed spans two lines of the file.
TEST_F(CallLogTest, LinesAddedBeforeAFlushAreInTheFileAsOneBatch)
{
    QStringList systemLines;
    std::mutex systemLock;
    CallLog log(folder(), [] { return at(1500); }, QTimeZone(3 * 3600), kNever,
                [&](const QString& line) {
                    std::lock_guard guard(systemLock);
                    systemLines << line;
                });
    log.add(QStringLiteral("one"));
    log.add(QStringLiteral("two"));
    log.add(QStringLiteral("three\nand on"));
    EXPECT_FALSE(QFile::exists(logPath())); // nothing before the batch
    runTask(log.flush());
    const QString expected = QStringLiteral("03:00:00.001 one\n03:00:00.001 two\n03:00:00.001 three\nand on\n");
    EXPECT_EQ(readAll(logPath()), expected);
    std::lock_guard guard(systemLock);
    EXPECT_EQ(systemLines.join(QLatin1Char('\n')) + QLatin1Char('\n'), expected);
}

TEST_F(CallLogTest, AReadTakenAmongLinesSeesThoseBeforeItAndNoneAfter)
{
    // The writer holds on the first line, so that the rest reach it as one batch.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> first{true};
    CallLog log(folder(), [] { return at(0); }, QTimeZone::utc(), kNever, [&](const QString&) {
        if (first.exchange(false))
            released.wait();
    });
    log.add(QStringLiteral("zero"));
    log.add(QStringLiteral("one"));
    QCoro::Task<CallLog::Snapshot> snapshot = log.snapshot(10);
    log.add(QStringLiteral("two"));
    release.set_value();
    EXPECT_EQ(runTask(std::move(snapshot)).tail, QStringLiteral("00:00:00.000 zero\n00:00:00.000 one"));
    runTask(log.flush());
    EXPECT_EQ(readAll(logPath()), QStringLiteral("00:00:00.000 zero\n00:00:00.000 one\n00:00:00.000 two\n"));
}

TEST_F(CallLogTest, TheDelayWritesABatchWithoutAFlush)
{
    CallLog log(folder(), [] { return at(0); }, QTimeZone::utc(), 0.02);
    log.add(QStringLiteral("late"));
    // The file is made before its line is written: the wait is for the line.
    for (int i = 0; i < 500 && !readAll(logPath()).endsWith(QLatin1Char('\n')); ++i)
        QThread::msleep(10);
    EXPECT_EQ(readAll(logPath()), QStringLiteral("00:00:00.000 late\n"));
}

TEST_F(CallLogTest, ReleasingTheLogWritesWhatIsWaiting)
{
    {
        CallLog log(folder(), [] { return at(0); }, QTimeZone::utc(), kNever);
        log.add(QStringLiteral("last words"));
    }
    EXPECT_EQ(readAll(logPath()), QStringLiteral("00:00:00.000 last words\n"));
}

TEST_F(CallLogTest, AnEndedLogHasWrittenWhatWasWaitingAndTakesNoMoreLines)
{
    CallLog log(folder(), [] { return at(0); }, QTimeZone::utc(), kNever);
    log.add(QStringLiteral("last words"));
    log.end();
    EXPECT_EQ(readAll(logPath()), QStringLiteral("00:00:00.000 last words\n"));
    // Its writer is gone: nothing more is formatted or written, and the log still answers.
    log.add(QStringLiteral("too late"));
    log.end();
    EXPECT_EQ(runTask(log.snapshot(10)).tail, QStringLiteral("00:00:00.000 last words"));
    EXPECT_EQ(readAll(logPath()), QStringLiteral("00:00:00.000 last words\n"));
}

TEST_F(CallLogTest, AFileAboveTheLimitIsEmptiedWhenFirstOpened)
{
    for (const qint64 size : {CallLog::maxBytes, CallLog::maxBytes + 1}) {
        writeFile(logPath(), QByteArray(size, 'x'));
        CallLog log(folder(), [] { return at(0); }, QTimeZone::utc(), kNever);
        EXPECT_TRUE(runTask(log.path()).has_value());
        EXPECT_EQ(QFile(logPath()).size(), size == CallLog::maxBytes ? size : 0) << size;
    }
}

// The limit is applied when the file is first opened: a file that grows past it during a
// run keeps every line, and only the next run's log empties it.
TEST_F(CallLogTest, AFileThatGrowsPastTheLimitIsCutOnlyByTheNextRun)
{
    const qint64 limit = 4096;
    {
        CallLog log(folder(), [] { return at(0); }, QTimeZone::utc(), kNever, {}, limit);
        const QString text(100, QLatin1Char('y'));
        for (int i = 0; i < 100; ++i)
            log.add(QStringLiteral("%1 ").arg(i) + text);
        runTask(log.flush());
        EXPECT_GT(QFile(logPath()).size(), limit);
        const QStringList lines = runTask(log.snapshot(300)).tail.split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 100);
        EXPECT_TRUE(lines.first().startsWith(QStringLiteral("00:00:00.000 0 ")));
    }
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/calls.log.1")));
    CallLog next(folder(), [] { return at(0); }, QTimeZone::utc(), kNever, {}, limit);
    EXPECT_TRUE(runTask(next.path()).has_value());
    EXPECT_EQ(QFile(logPath()).size(), 0);
}

TEST_F(CallLogTest, SnapshotTailOfALongFile)
{
    QByteArray content;
    for (int i = 1; i <= 1000; ++i)
        content += "line " + QByteArray::number(i) + '\n';
    writeFile(logPath(), content);
    CallLog log(folder(), [] { return at(0); }, QTimeZone::utc(), kNever);
    const CallLog::Snapshot snapshot = runTask(log.snapshot(CallLog::diagnosticsTailLines));
    EXPECT_EQ(snapshot.path, logPath());
    const QStringList lines = snapshot.tail.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 299);
    EXPECT_EQ(lines.first(), QStringLiteral("line 702"));
    EXPECT_EQ(runTask(log.snapshot(0)).tail, QString());
}

TEST_F(CallLogTest, AKnownFolderWithNothingWrittenGivesThePathAlone)
{
    CallLog log(folder(), [] { return at(0); }, QTimeZone::utc(), kNever);
    const CallLog::Snapshot snapshot = runTask(log.snapshot(300));
    EXPECT_EQ(snapshot, (CallLog::Snapshot{logPath(), QString()}));
    EXPECT_TRUE(snapshot.canCopy());
    EXPECT_EQ(snapshot.clipboardText(), logPath());
}

TEST_F(CallLogTest, AMissingFolderKeepsUpTo500LinesAndDropsMore)
{
    std::atomic<bool> available{false};
    std::atomic<int> systemLines{0};
    CallLog log([&, p = dir.path()]() -> std::optional<QString> {
                    if (available)
                        return p;
                    return std::nullopt;
                },
                [] { return at(0); }, QTimeZone::utc(), kNever, [&](const QString&) { ++systemLines; });
    for (int i = 0; i < 500; ++i)
        log.add(QStringLiteral("kept %1").arg(i));
    runTask(log.flush());
    const CallLog::Snapshot none = runTask(log.snapshot(10));
    EXPECT_FALSE(none.canCopy());
    EXPECT_EQ(none.clipboardText(), QString());
    EXPECT_EQ(runTask(log.path()), std::nullopt);

    available = true;
    runTask(log.flush());
    EXPECT_EQ(readAll(logPath()).count(QLatin1Char('\n')), 500);

    // A second log over the same folder that fails again: 501 waiting lines go.
    available = false;
    QFile::remove(logPath());
    {
        CallLog again([&, p = dir.path()]() -> std::optional<QString> {
                          if (available)
                              return p;
                          return std::nullopt;
                      },
                      [] { return at(0); }, QTimeZone::utc(), kNever);
        for (int i = 0; i < 501; ++i)
            again.add(QStringLiteral("dropped %1").arg(i));
        runTask(again.flush());
        available = true;
        again.add(QStringLiteral("after"));
        runTask(again.flush());
    }
    EXPECT_EQ(readAll(logPath()), QStringLiteral("00:00:00.000 after\n"));
    EXPECT_EQ(systemLines.load(), 500); // the system log had every line
}

// Eight threads add 10,000 lines each while the writer is held inside its first
// disk step: every add returns all the same, and once the writer is let go every
// line is in the file, each thread's in the order it added them.
TEST_F(CallLogTest, EightThreadsLoseNoLineAndNeverWaitForTheWriter)
{
    constexpr int kThreads = 8;
    constexpr int kLines = 10000;
    std::mutex gateLock;
    std::condition_variable gateOpened;
    bool open = false;
    std::atomic<bool> writerHeld{false};
    CallLog log(
        [&, p = dir.path()]() -> std::optional<QString> {
            std::unique_lock lock(gateLock);
            writerHeld = true;
            gateOpened.wait(lock, [&] { return open; });
            return p;
        },
        [] { return at(0); }, QTimeZone::utc(), 0, {}, 64 * 1024 * 1024);
    log.add(QStringLiteral("first"));
    while (!writerHeld)
        std::this_thread::yield();

    std::atomic<int> finished{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i)
                log.add(QStringLiteral("t%1 %2").arg(t).arg(i));
            ++finished;
        });
    for (int i = 0; i < 6000 && finished < kThreads; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int finishedWhileHeld = finished;
    {
        std::lock_guard guard(gateLock);
        open = true;
    }
    gateOpened.notify_all();
    for (auto& w : writers)
        w.join();
    EXPECT_EQ(finishedWhileHeld, kThreads);

    runTask(log.flush(), std::chrono::seconds(60));
    const QStringList lines = readAll(logPath()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), kThreads * kLines + 1);
    EXPECT_EQ(lines.first(), QStringLiteral("00:00:00.000 first"));
    std::vector<int> next(kThreads, 0);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList parts = lines[i].mid(13).split(QLatin1Char(' '));
        ASSERT_EQ(parts.size(), 2) << lines[i].toStdString();
        const int t = parts[0].mid(1).toInt();
        ASSERT_EQ(parts[1].toInt(), next[t]) << lines[i].toStdString();
        ++next[t];
    }
}

} // namespace qelt
