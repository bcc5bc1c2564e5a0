// The message database survives a kill -9 at any moment: a child process writes
// numbered transactions and reports each after its commit returned; the parent kills
// it at random moments, then opens the file and checks it.

#include "ChatStore/ChatStore.h"

#include "ChatStoreTestSupport.h"
#include "Harness/TestTask.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <sqlite3.h>
#include <thread>

using namespace qelt;
using namespace qelt::test;

namespace {

constexpr qint64 rowsPerTransaction = 4;
constexpr qint64 kept = 50;

struct Check {
    QString integrity;
    qint64 counter = 0;
    // Transactions whose rows are there in part, or there when they should not be.
    QStringList broken;
};

Check inspect(const QString& folder)
{
    auto store = openStore(folder);
    return runTask(store->queue().read([](Database& db) {
        Check check;
        Statement integrity = db.uncachedStatement(QStringLiteral("PRAGMA integrity_check"));
        while (integrity.step())
            check.integrity += integrity.text(0);
        check.counter = db.scalarInt64(QStringLiteral("SELECT position FROM chat WHERE id = 'counter'")).value_or(0);
        Statement rows = db.statement(
            QStringLiteral("SELECT CAST(createdAt AS INTEGER), count(*) FROM message GROUP BY createdAt ORDER BY createdAt"));
        std::map<qint64, qint64> counts;
        while (rows.step())
            counts[rows.int64(0)] = rows.int64(1);
        for (qint64 n = std::max<qint64>(1, check.counter - kept + 1); n <= check.counter; ++n) {
            if (counts[n] != rowsPerTransaction)
                check.broken << QStringLiteral("%1 has %2 rows").arg(n).arg(counts[n]);
            counts.erase(n);
        }
        for (const auto& [n, count] : counts) {
            if (count != 0)
                check.broken << QStringLiteral("%1 should be gone or never written, has %2 rows").arg(n).arg(count);
        }
        return check;
    }));
}

} // namespace

TEST(ChatStoreCrashTest, EveryCommittedWriteSurvivesAKillAtAnyMoment)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("qelt"));
    std::mt19937 random(20261219);
    // Every other trial is killed at a random moment after its start, which often
    // lands while it opens and migrates; the others once it reports its first commit,
    // so that kills land among the writes (and checkpoints) however slow the machine.
    std::uniform_int_distribution<int> blindMicroseconds(0, 15'000);
    std::uniform_int_distribution<int> writingMicroseconds(0, 8'000);
    // QELT_CRASH_TRIALS runs a longer soak by hand.
    const int trials = qEnvironmentVariableIntValue("QELT_CRASH_TRIALS") > 0 ? qEnvironmentVariableIntValue("QELT_CRASH_TRIALS")
                                                                               : 200;
    qint64 reportedTotal = 0;
    int killedWhileOpening = 0;
    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE(trial);
        if (trial % 25 == 0) {
            // A new file now and then, so that kills also land inside the migrations.
            QDir(folder).removeRecursively();
        }
        QProcess child;
        child.setProgram(QStringLiteral(QELT_CRASH_WRITER));
        child.setArguments({folder});
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start();
        ASSERT_TRUE(child.waitForStarted());
        QByteArray out;
        if (trial % 2 == 1) {
            // The open line and a first commit: the kill then lands among the writes
            // however slow the machine is.
            while (out.count('\n') < 2 && child.state() == QProcess::Running && child.waitForReadyRead(10'000))
                out += child.readAllStandardOutput();
            ASSERT_GE(out.count('\n'), 2) << child.readAllStandardError().toStdString();
            std::this_thread::sleep_for(std::chrono::microseconds(writingMicroseconds(random)));
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(blindMicroseconds(random)));
        }
        child.kill(); // SIGKILL
        ASSERT_TRUE(child.waitForFinished());
        out += child.readAllStandardOutput();
        const QByteArray err = child.readAllStandardError();
        ASSERT_TRUE(err.isEmpty()) << err.toStdString();

        // Only whole lines count: a line cut by the kill was not reported.
        qint64 reported = 0;
        bool opened = false;
        const QList<QByteArray> lines = out.split('\n');
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            if (lines[i].startsWith("open"))
                opened = true;
            else
                reported = std::max(reported, lines[i].toLongLong());
        }
        if (!opened)
            ++killedWhileOpening;

        const Check check = inspect(folder);
        EXPECT_EQ(check.integrity, QStringLiteral("ok"));
        EXPECT_GE(check.counter, reported) << "a reported commit is missing";
        EXPECT_TRUE(check.broken.isEmpty()) << check.broken.join(QStringLiteral("; ")).toStdString();
        reportedTotal += reported > 0 ? 1 : 0;
        if (HasFailure())
            break;
    }
    // The kills must have landed in both phases for the test to mean anything.
    EXPECT_GT(killedWhileOpening, 0);
    EXPECT_GT(reportedTotal, trials / 4);
}

// The state a kill leaves in the middle of a commit in rollback-journal mode (every
// new file migrates in it): the file may hold fewer pages than its new header says,
// next to the hot journal that SQLite rolls back on the next open.
TEST(ChatStoreCrashTest, AFileCutShortNextToAHotJournalOpens)
{
    QTemporaryDir dir;
    const QString live = dir.filePath(QStringLiteral("live"));
    const QString crashed = dir.filePath(QStringLiteral("crashed"));
    ASSERT_TRUE(QDir().mkpath(live));
    ASSERT_TRUE(QDir().mkpath(crashed));
    const QString file = live + u'/' + ChatStore::fileName;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    // A tiny cache makes the transaction write its pages into the file before COMMIT.
    sqlite3_exec(db, "PRAGMA cache_size = 2; BEGIN; CREATE TABLE t (x BLOB);", nullptr, nullptr, nullptr);
    for (int i = 0; i < 200; ++i)
        sqlite3_exec(db, "INSERT INTO t VALUES (randomblob(2000))", nullptr, nullptr, nullptr);
    // A kill between the journal's sync and the last page of the commit: the journal
    // of the open transaction beside the file as COMMIT writes it, cut after page one.
    ASSERT_TRUE(QFile::copy(file + QStringLiteral("-journal"), crashed + u'/' + ChatStore::fileName + QStringLiteral("-journal")));
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    ASSERT_TRUE(QFile::copy(file, crashed + u'/' + ChatStore::fileName));
    QFile cut(crashed + u'/' + ChatStore::fileName);
    ASSERT_TRUE(cut.open(QIODevice::ReadWrite));
    const QByteArray header = cut.read(100);
    ASSERT_EQ(header.size(), 100);
    const auto be32 = [&](int at) {
        return (quint32(quint8(header[at])) << 24) | (quint32(quint8(header[at + 1])) << 16)
            | (quint32(quint8(header[at + 2])) << 8) | quint32(quint8(header[at + 3]));
    };
    ASSERT_GT(be32(28), 1u) << "the header should claim more than the one page kept";
    ASSERT_TRUE(cut.resize(4096));
    cut.close();

    auto store = runTask(ChatStore::open(crashed));
    EXPECT_EQ(runTask(store->sessionGeneration()), 0);
}
