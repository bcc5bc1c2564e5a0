/*
 * Checks what the call diagnostics screen shows before a load, without a log file and with a long
 * one. The store reads through a CallLog, which gets its directory from a callback; an empty
 * result means there is no file. Loads are run to completion before the results are read.
 */
#include "CallHistory/CallDiagnosticsStore.h"

#include "Harness/TestTask.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace qelt;
using test::runTask;

namespace {

constexpr double kNever = 3600; // a flush delay no test waits for

// A fixed time keeps log entries independent of when the test runs.
CallLog::Clock zeroClock()
{
    return [] { return Date{0}; };
}

} // namespace

TEST(CallDiagnosticsStore, BeforeTheFirstLoadShowsLoadingAndPlaceholders)
{
    CallLog log([] { return std::optional<QString>(); }, zeroClock(), QTimeZone::utc(), kNever);
    CallDiagnosticsStore store(log);
    EXPECT_TRUE(store.loading());
    EXPECT_EQ(store.pathText(), CallDiagnosticsStore::noFile);
    EXPECT_EQ(store.tailText(), CallDiagnosticsStore::empty);
    // The file lives on this computer: the heading says so in the plain words of the screen.
    EXPECT_EQ(CallDiagnosticsStore::fileTitle, QStringLiteral("Файл на компьютере"));
    EXPECT_EQ(CallDiagnosticsStore::noFile, QStringLiteral("Файл недоступен: нет доступа к памяти компьютера"));
}

TEST(CallDiagnosticsStore, ALogWithoutAFileLoadsToPlaceholders)
{
    CallLog log([] { return std::optional<QString>(); }, zeroClock(), QTimeZone::utc(), kNever);
    CallDiagnosticsStore store(log);
    std::vector<bool> loadingSeen;
    QObject::connect(&store, &CallDiagnosticsStore::loadingChanged, [&](bool loading) { loadingSeen.push_back(loading); });
    runTask(store.load());
    EXPECT_FALSE(store.loading());
    // The store starts out loading, so a first load signals only the change to false.
    EXPECT_EQ(loadingSeen, std::vector<bool>{false});
    EXPECT_EQ(store.pathText(), CallDiagnosticsStore::noFile);
    EXPECT_EQ(store.tailText(), CallDiagnosticsStore::empty);
}

TEST(CallDiagnosticsStore, LoadShowsTheTailOfALongFileWithLinesStillBuffered)
{
    // Declared before the log and the store, so the directory is removed only after both are
    // destroyed.
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/calls.log");
    {
        // The inner scope closes the file, so its content is on disk before the log reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray content;
        for (int i = 1; i <= 1000; ++i)
            content += "line " + QByteArray::number(i) + '\n';
        file.write(content);
    }
    CallLog log([p = dir.path()] { return std::optional<QString>(p); }, zeroClock(), QTimeZone::utc(), kNever);
    CallDiagnosticsStore store(log);
    runTask(store.load());
    EXPECT_EQ(store.pathText(), path);
    QStringList lines = store.tailText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 299);
    EXPECT_EQ(lines.first(), QStringLiteral("line 702"));
    EXPECT_EQ(lines.last(), QStringLiteral("line 1000"));

    // A line still waiting in the log is written out before the tail is read.
    log.add(QStringLiteral("just now"));
    int changes = 0;
    // Connected after the first load, so only the second one is counted.
    QObject::connect(&store, &CallDiagnosticsStore::snapshotChanged, [&] { ++changes; });
    runTask(store.load());
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(store.tailText().endsWith(QStringLiteral("just now"))) << store.tailText().right(40).toStdString();
    EXPECT_EQ(store.snapshot().clipboardText().isEmpty(), false);
}
