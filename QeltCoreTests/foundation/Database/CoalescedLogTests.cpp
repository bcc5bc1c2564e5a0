// The write-ahead log's frames of one commit go to the file in one write, reach it
// before the commit is published to other connections, and a failed write fails the
// commit that made it.

#include "Database/CoalescedLog.h"
#include "Database/Database.h"
#include "Database/DatabaseError.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace qelt;

namespace {

class CoalescedLogTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("log.sqlite")); }

    // Through the layer, in write-ahead-log mode with NORMAL sync, as the chat store opens.
    std::unique_ptr<Database> writer()
    {
        auto db = std::make_unique<Database>(path(), Database::Options{QStringLiteral("writer"), false, true});
        db->execute(QStringLiteral("PRAGMA synchronous = NORMAL"));
        db->execute(QStringLiteral("PRAGMA journal_mode = WAL"));
        db->execute(QStringLiteral("CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY, a TEXT, b BLOB)"));
        db->execute(QStringLiteral("CREATE INDEX IF NOT EXISTS t_a ON t(a)"));
        return db;
    }

    // One row, in a transaction of its own: the table and its index take a page each.
    static void insertRow(Database& db, int i, int blobSize = 300)
    {
        Transaction transaction(db);
        db.execute(QStringLiteral("INSERT INTO t (id, a, b) VALUES (?, ?, zeroblob(?))"), qint64(i),
                   QStringLiteral("row %1").arg(i), qint64(blobSize));
        transaction.commit();
    }
};

TEST_F(CoalescedLogTest, EachCommitReachesTheLogInOneWrite)
{
    auto db = writer();
    insertRow(*db, 0); // the log's own header goes first, synced
    const CoalescedLog::Counts start = CoalescedLog::counts();
    for (int i = 1; i <= 20; ++i) {
        const quint64 before = CoalescedLog::counts().writes;
        insertRow(*db, i);
        EXPECT_EQ(CoalescedLog::counts().writes - before, 1u) << "commit " << i;
    }
    EXPECT_EQ(CoalescedLog::counts().atBarrier, start.atBarrier);
}

TEST_F(CoalescedLogTest, AnotherConnectionFindsEachCommitInTheFileOnceItReturns)
{
    auto db = writer();
    // The other connection reads the file through SQLite's own layer, as another
    // process would.
    Database plain(path(), Database::Options{QStringLiteral("reader"), true, false});
    Database layered(path(), Database::Options{QStringLiteral("layered reader"), true, true});
    const CoalescedLog::Counts start = CoalescedLog::counts();
    struct Case {
        const char* name;
        int rows;
        int blobSize;
    };
    const Case cases[] = {
        {"small commits", 30, 300},
        // More than the layer holds at once: written in parts, still published whole.
        {"a commit of many pages", 1, 600'000},
    };
    int written = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < c.rows; ++i, ++written) {
            insertRow(*db, written, c.blobSize);
            for (Database* reader : {&plain, &layered}) {
                EXPECT_EQ(reader->scalarInt64(QStringLiteral("SELECT count(*) FROM t")), written);
                EXPECT_EQ(reader->scalarInt64(QStringLiteral("SELECT length(b) FROM t WHERE id = ?"), qint64(written)),
                          c.blobSize);
            }
        }
    }
    EXPECT_EQ(plain.scalarText(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    EXPECT_EQ(CoalescedLog::counts().atBarrier, start.atBarrier);
}

TEST_F(CoalescedLogTest, AFailedWriteOfTheLogFailsItsCommitAndPublishesNothing)
{
    auto db = writer();
    insertRow(*db, 1);
    Database plain(path(), Database::Options{QStringLiteral("reader"), true, false});
    // The file system refuses to let the log grow by the commit's frames.
    const qint64 logSize = QFileInfo(path() + QStringLiteral("-wal")).size();
    ASSERT_GT(logSize, 0);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    limited.rlim_cur = rlim_t(logSize + 100);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    bool failed = false;
    {
        Transaction transaction(*db);
        db->execute(QStringLiteral("INSERT INTO t (id, a, b) VALUES (2, 'refused', zeroblob(20000))"));
        try {
            transaction.commit();
        } catch (const DatabaseError&) {
            failed = true;
        }
    }
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(failed);
    EXPECT_EQ(plain.scalarInt64(QStringLiteral("SELECT count(*) FROM t")), 1);
    // Once the file may grow again, the next commit goes through whole.
    insertRow(*db, 3);
    EXPECT_EQ(plain.scalarInt64(QStringLiteral("SELECT count(*) FROM t")), 2);
    EXPECT_EQ(plain.scalarText(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}

} // namespace
