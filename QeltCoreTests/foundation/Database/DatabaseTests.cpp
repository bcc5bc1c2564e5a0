/*
 * Exercises the database layer against real SQLite databases, in memory where one connection is
 * enough and in a temporary directory where a file, its log or a second connection matters. Tests
 * that go through a queue hand it a job and take the job's result or exception back through
 * runTask. Observations are watched from two sides: what their read function does, and which
 * values reach the callback. Since both happen apart from the write that causes them, the tests
 * wait with waitUntil for something expected and use drain before claiming that nothing more
 * happened. Migrations, the journal of changed rows, write serials, checkpoints and the idle
 * release of cached pages follow, each test starting from databases of its own.
 */
#include "Database/DatabaseQueue.h"
#include "Database/Migrator.h"

#include "Harness/TestTask.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <future>

using namespace qelt;
using qelt::test::runTask;
using qelt::test::waitUntil;

namespace {

// An in-memory SQLite database belongs to the connection that opened it, so each call yields a
// database that shares nothing with other tests. The default schema has a second table, other, for
// writes that must leave t untouched.
std::shared_ptr<DatabaseQueue> memoryQueue(const QString& schema = QStringLiteral("CREATE TABLE t (id TEXT PRIMARY KEY, v INTEGER); CREATE TABLE other (x INTEGER)"))
{
    auto queue = DatabaseQueue::make(QStringLiteral("test-db"));
    // The job takes the raw pointer, which stays valid because the local shared_ptr outlives the
    // runTask call. With the install done inside the awaited job, the queue has its schema by the
    // time it is returned.
    runTask(queue->run([q = queue.get(), schema] {
        auto db = std::make_unique<Database>(QStringLiteral(":memory:"), Database::Options{});
        db->execute(schema);
        q->install(std::move(db));
    }));
    return queue;
}

// A table name cannot be a bound parameter in SQL, so it is joined into the text; callers pass
// fixed names. The fallback of -1 keeps "no value" apart from the 0 of an empty table.
qint64 count(DatabaseQueue& queue, const QString& table)
{
    return runTask(queue.read([table](Database& db) {
        return db.scalarInt64(QStringLiteral("SELECT count(*) FROM ") + table).value_or(-1);
    }));
}

} // namespace

TEST(DatabaseTest, ValuesAreBoundNotSplicedIntoTheStatement)
{
    // Quotes, LIKE wildcards, a backslash, characters outside Latin and outside the basic plane,
    // and a text that would end the statement if it were spliced in. The default QString() must be
    // bound as a text and not as NULL: "id = NULL" is true for no row, so its lookup below would
    // find nothing.
    const QStringList ids = {
        QStringLiteral("a'b"),        QStringLiteral("\"quoted\""),  QStringLiteral("100%"),
        QStringLiteral("a_b"),        QStringLiteral("back\\slash"), QStringLiteral("Привет, мир"),
        QStringLiteral("😀🎉"),       QStringLiteral("'); DROP TABLE t; --"), QString(),
        QStringLiteral("%"),          QStringLiteral("_"),
    };
    auto queue = memoryQueue();
    runTask(queue->write([&ids](Database& db) {
        // The counter is raised before it is bound, so the id at index i is stored with v = i + 1,
        // which the lookups below use to tell that they got the right row.
        qint64 n = 0;
        for (const QString& id : ids)
            db.execute(QStringLiteral("INSERT INTO t (id, v) VALUES (?, ?)"), id, ++n);
    }));
    EXPECT_EQ(count(*queue, QStringLiteral("t")), ids.size());
    for (qsizetype i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(ids[i].toStdString());
        // Looking the id up by equality tests the binding on the way in as well as the text on the
        // way out. All matching rows are collected, so a value that matched as a pattern would
        // show up as more than one.
        const auto found = runTask(queue->read([id = ids[i]](Database& db) {
            Statement s = db.statement(QStringLiteral("SELECT id, v FROM t WHERE id = ?"));
            s.bind(1, id);
            std::vector<std::pair<QString, qint64>> rows;
            while (s.step())
                rows.emplace_back(s.text(0), s.int64(1));
            return rows;
        }));
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].first, ids[i]);
        EXPECT_EQ(found[0].second, i + 1);
    }
}

TEST(DatabaseTest, TextsAndBlobsComeBackExactly)
{
    auto queue = memoryQueue(QStringLiteral("CREATE TABLE b (t TEXT, d BLOB)"));
    // The length is given because the array starts with a zero byte: measured as a C string it
    // would be empty. The ten bytes are 00, 01, ff and the seven characters of {"a":1}.
    const QByteArray blob("\0\x01\xff{\"a\":1}", 10);
    const QString text = QStringLiteral("ё\u0000x"); // an embedded NUL survives
    runTask(queue->write([&](Database& db) {
        db.execute(QStringLiteral("INSERT INTO b VALUES (?, ?)"), text, blob);
        // Two kinds of nothing in one row: an empty optional has to become NULL, while an empty
        // byte array has to become a blob of length zero.
        db.execute(QStringLiteral("INSERT INTO b VALUES (?, ?)"), std::optional<QString>(), QByteArray());
    }));
    const auto rows = runTask(queue->read([](Database& db) {
        // Ordering by rowid gives the rows in the order they were inserted, which the checks by
        // index rely on.
        Statement s = db.statement(QStringLiteral("SELECT t, d FROM b ORDER BY rowid"));
        std::vector<std::pair<std::optional<QString>, QByteArray>> out;
        // The text is read as an optional, since a plain text could not show whether the column
        // was NULL or empty.
        while (s.step())
            out.emplace_back(s.optionalText(0), s.blob(1));
        return out;
    }));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].first, text);
    EXPECT_EQ(rows[0].second, blob);
    EXPECT_EQ(rows[1].first, std::nullopt);
    EXPECT_EQ(rows[1].second, QByteArray("")); // an empty blob, not NULL
}

// Text bound from UTF-8 is text, as the same QString bound would be: it matches a text
// key, and the bound array may go before the statement runs.
TEST(DatabaseTest, TextBoundFromUTF8IsTextAndOutlivesItsArray)
{
    auto queue = memoryQueue(QStringLiteral("CREATE TABLE k (id TEXT PRIMARY KEY, v INTEGER)"));
    const QString key = QStringLiteral("чат-1");
    const auto found = runTask(queue->write([&](Database& db) {
        db.execute(QStringLiteral("INSERT INTO k VALUES (?, 7)"), key);
        // Both uses of ?1 take the same bound value, so one bind serves the key lookup and typeof,
        // which reports the storage class it arrived with. A blob holding the same bytes would
        // report "blob" and would not equal the text key.
        Statement s = db.statement(QStringLiteral("SELECT typeof(?1), v FROM k WHERE id = ?1"));
        {
            QByteArray utf8 = key.toUtf8();
            s.bindText(1, utf8);
            // Overwritten after the bind and destroyed at the end of the block, both before the
            // first step. A binding that kept only a pointer to these bytes would look for the
            // wrong key and find no row.
            utf8.fill('x');
        }
        std::vector<std::pair<QString, qint64>> rows;
        while (s.step())
            rows.emplace_back(s.text(0), s.int64(1));
        return rows;
    }));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].first, QStringLiteral("text"));
    EXPECT_EQ(found[0].second, 7);
}

TEST(DatabaseTest, AStatementInUseIsNotHandedOutAgain)
{
    auto queue = memoryQueue();
    runTask(queue->write([](Database& db) {
        for (int i = 0; i < 3; ++i)
            db.execute(QStringLiteral("INSERT INTO t (id, v) VALUES (?, ?)"), QString::number(i), i);
    }));
    // The same text used while an outer loop still steps it: the inner use must not
    // reset the outer one.
    const auto pairs = runTask(queue->read([](Database& db) {
        const QString sql = QStringLiteral("SELECT v FROM t ORDER BY v");
        // While outer is alive and part way through its rows, inner asks for the same text. Were
        // both the same prepared statement, running inner to its end would disturb the position of
        // outer, and the count would not come to three outer rows times three inner rows, 9.
        Statement outer = db.statement(sql);
        int visits = 0;
        while (outer.step()) {
            Statement inner = db.statement(sql);
            while (inner.step())
                ++visits;
        }
        return visits;
    }));
    EXPECT_EQ(pairs, 9);
}

// Texts are found in the cache by what they say: a literal and the same words built at
// run time share one statement, and a text changed in place (same characters' address)
// gets the statement of its new words.
TEST(DatabaseTest, CachedStatementsFollowTheirTextsWhereverTheyLive)
{
    auto queue = memoryQueue();
    const auto answers = runTask(queue->write([](Database& db) {
        db.execute(QStringLiteral("INSERT INTO t (id, v) VALUES ('a', 1), ('b', 2)"));
        std::vector<qint64> out;
        // Puts the statement for 'a' into use first, so that the next lookup, with equal words at
        // another address, has something to match.
        out.push_back(db.scalarInt64(QStringLiteral("SELECT v FROM t WHERE id = 'a'")).value_or(-1));
        QString built = QStringLiteral("SELECT v FROM t WHERE id = ");
        built += QStringLiteral("'a'");
        out.push_back(db.scalarInt64(built).value_or(-1));
        const QChar* where = built.constData();
        // The text ends in 'a' with its quotes, so the character before the last is the letter
        // itself. Changing it turns the query into the one for 'b', whose v is 2.
        built[built.size() - 2] = u'b';
        // Makes sure the case is the intended one: writing through [] would move the characters if
        // the string shared its data. With the address unchanged, a cache that went by address
        // would answer 1 here instead of 2.
        EXPECT_EQ(built.constData(), where);
        out.push_back(db.scalarInt64(built).value_or(-1));
        // Asks for the first text once more: the entry for 'a' must still answer 1 after the other
        // string was changed.
        out.push_back(db.scalarInt64(QStringLiteral("SELECT v FROM t WHERE id = 'a'")).value_or(-1));
        return out;
    }));
    EXPECT_EQ(answers, (std::vector<qint64>{1, 1, 2, 1}));
}

TEST(DatabaseTest, AFailingWriteRollsBackEverythingItDid)
{
    auto queue = memoryQueue();
    // The first insert succeeds and the second breaks the primary key, so a count of 0 shows that
    // the good row went with the bad one.
    EXPECT_THROW(runTask(queue->write([](Database& db) {
                     db.execute(QStringLiteral("INSERT INTO t (id, v) VALUES (?, ?)"), QStringLiteral("a"), 1);
                     db.execute(QStringLiteral("INSERT INTO t (id, v) VALUES (?, ?)"), QStringLiteral("a"), 2); // duplicate key
                 })),
                 DatabaseError);
    EXPECT_EQ(count(*queue, QStringLiteral("t")), 0);

    // The rollback must not depend on the kind of exception. Here no statement fails; the body
    // throws after a successful insert, and the caller gets that same exception type back.
    EXPECT_THROW(runTask(queue->write([](Database& db) {
                     db.execute(QStringLiteral("INSERT INTO t (id, v) VALUES (?, ?)"), QStringLiteral("b"), 1);
                     throw std::runtime_error("the body gave up");
                 })),
                 std::runtime_error);
    EXPECT_EQ(count(*queue, QStringLiteral("t")), 0);

    // A failed write must leave no transaction open behind it. This one commits by itself, and the
    // count of 1 shows that neither earlier row came along with it.
    runTask(queue->write([](Database& db) {
        db.execute(QStringLiteral("INSERT INTO t (id, v) VALUES (?, ?)"), QStringLiteral("c"), 1);
    }));
    EXPECT_EQ(count(*queue, QStringLiteral("t")), 1);
}

TEST(DatabaseTest, WorkRunsOnTheWorkerInOrderAndResumesOnTheCaller)
{
    auto queue = memoryQueue();
    QThread* const caller = QThread::currentThread();
    std::vector<int> order;
    // Atomic because the worker writes it and the test's thread reads it. The order vector needs
    // no lock: the jobs run one after the other, and it is read after both have been awaited.
    std::atomic<QThread*> ran{nullptr};
    // The coroutine reaches the locals through the lambda's captures, so the lambda is kept in a
    // named variable that lives until runTask has finished.
    auto body = [&]() -> QCoro::Task<QThread*> {
        auto first = queue->access([&](Database&) {
            ran = QThread::currentThread();
            order.push_back(1);
        });
        auto second = queue->access([&](Database&) { order.push_back(2); });
        // The second job is awaited first on purpose: the order 1, 2 has to come from the order of
        // the access calls, not from the order of the awaits.
        co_await std::move(second);
        co_await std::move(first);
        // Taken after both awaits, so it names the thread on which the coroutine was resumed,
        // which must be the one that started it.
        co_return QThread::currentThread();
    };
    QThread* resumedOn = runTask(body());
    EXPECT_EQ(resumedOn, caller);
    EXPECT_NE(ran.load(), caller);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(DatabaseTest, ErrorsOfAJobReachTheAwaitingCaller)
{
    auto queue = memoryQueue();
    // Caught by hand instead of with EXPECT_THROW, because the error's code and statement are
    // checked too. FAIL leaves the test if the read returns normally.
    try {
        runTask(queue->read([](Database& db) { return db.scalarInt64(QStringLiteral("SELECT * FROM missing")); }));
        FAIL() << "no error";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.code(), 1); // SQLITE_ERROR
        EXPECT_EQ(e.sql(), QStringLiteral("SELECT * FROM missing"));
    }
    // The queue goes on after a failed job.
    EXPECT_EQ(count(*queue, QStringLiteral("t")), 0);
}

// Every statement form that changes the table must wake its observers, the
// whole-table delete included (SQLite runs it as a truncation, which the update
// hook does not report).
TEST(DatabaseTest, ObservationsSeeEveryKindOfChangeToTheirTables)
{
    // One statement run against the rows (a, 1) and (b, 2), with the number of rows it should
    // leave.
    struct Case {
        const char* name;
        const char* sql;
        qint64 expected;
    };
    const Case cases[] = {
        {"insert", "INSERT INTO t (id, v) VALUES ('n', 9)", 3},
        {"insert or replace", "INSERT OR REPLACE INTO t (id, v) VALUES ('a', 5)", 2},
        {"update", "UPDATE t SET v = v + 10", 2},
        {"delete with where", "DELETE FROM t WHERE id = 'a'", 1},
        {"delete without where", "DELETE FROM t", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto queue = memoryQueue();
        runTask(queue->write([](Database& db) {
            db.execute(QStringLiteral("INSERT INTO t (id, v) VALUES ('a', 1), ('b', 2)"));
        }));
        // The sum is there for the statements that keep the count at 2. The replace moves the sum
        // from 3 to 7 and the update moves it to 23; with the count alone the value would be
        // unchanged and nothing would be delivered.
        std::vector<std::pair<qint64, qint64>> seen; // (row count, sum)
        Observation observation = queue->observe<std::pair<qint64, qint64>>(
            {QStringLiteral("t")},
            [](Database& db) {
                Statement s = db.statement(QStringLiteral("SELECT count(*), coalesce(sum(v), 0) FROM t"));
                s.step();
                return std::make_pair(s.int64(0), s.int64(1));
            },
            [&](const std::pair<qint64, qint64>& value) { seen.push_back(value); });
        // The first value, two rows with the sum 1 + 2 = 3, has to be in before the write.
        // Otherwise the initial read could already see the changed table, and no second delivery
        // would follow.
        ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
        EXPECT_EQ(seen[0], std::make_pair(qint64(2), qint64(3)));
        runTask(queue->write([sql = QString::fromLatin1(c.sql)](Database& db) { db.execute(sql); }));
        ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
        EXPECT_EQ(seen[1].first, c.expected);
    }
}

TEST(DatabaseTest, ObservationsRereadOnlyForTheirTablesAndDeliverOnlyChanges)
{
    auto queue = memoryQueue();
    // Counts runs of the read function, apart from seen, which counts deliveries. The test needs
    // both numbers, because a read whose value is unchanged shows up in this one alone.
    std::atomic<int> reads{0};
    std::vector<qint64> seen;
    Observation observation = queue->observe<qint64>(
        {QStringLiteral("t")},
        [&reads](Database& db) {
            ++reads;
            return db.scalarInt64(QStringLiteral("SELECT count(*) FROM t")).value_or(-1);
        },
        [&](const qint64& value) { seen.push_back(value); });
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(reads.load(), 1);

    // Another table: no read. A rolled-back write: no read.
    runTask(queue->write([](Database& db) { db.execute(QStringLiteral("INSERT INTO other VALUES (1)")); }));
    EXPECT_THROW(runTask(queue->write([](Database& db) {
                     db.execute(QStringLiteral("INSERT INTO t (id, v) VALUES ('x', 1)"));
                     throw std::runtime_error("rolled back");
                 })),
                 std::runtime_error);
    // Checking at once would prove little, as an unwanted read might still be waiting its turn.
    // The drain lets such a read happen first, so that the count of 1 means something.
    queue->drain();
    EXPECT_EQ(reads.load(), 1);

    // A write that leaves the value as it was: read again, nothing delivered.
    runTask(queue->write([](Database& db) { db.execute(QStringLiteral("UPDATE t SET v = 1")); }));
    queue->drain();
    // The table is empty at this point, because the insert of 'x' was rolled back, so the UPDATE
    // matches no row. The observation is still read again, taking reads from 1 to 2, but its value
    // is 0 as before.
    EXPECT_EQ(reads.load(), 2);

    runTask(queue->write([](Database& db) {
        db.execute(QStringLiteral("INSERT INTO t (id, v) VALUES ('y', 1)"));
    }));
    // Waiting for the second delivery also covers the UPDATE before it: had that one delivered its
    // unchanged 0, seen would be 0, 0, 1 or stop at 0, 0 and not equal 0, 1.
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (std::vector<qint64>{0, 1}));
    EXPECT_EQ(reads.load(), 3);
}

// The writer's answer does not wait for the observers of its commit: they read after
// it, and the worker's next access runs once they are done.
TEST(DatabaseTest, AWritersAnswerComesBeforeItsObserversReadAndTheNextAccessAfterThem)
{
    auto queue = memoryQueue();
    std::promise<void> answered;
    // The read function waits on the shared future, and set_value releases it. The three flags are
    // atomic because they pass between the test's thread and the worker.
    std::shared_future<void> answeredSeen = answered.get_future().share();
    std::atomic<bool> waitForAnswer{false};
    std::atomic<bool> readerSawAnswer{false};
    std::atomic<bool> readerDone{false};
    std::vector<qint64> seen;
    Observation observation = queue->observe<qint64>(
        {QStringLiteral("t")},
        [&](Database& db) -> qint64 {
            // Stays false during the initial read, which would otherwise sit out the whole wait,
            // since nobody has been answered yet.
            if (waitForAnswer.load()) {
                // Bounded, so that an answer held behind this read fails the test instead of hanging it.
                readerSawAnswer = answeredSeen.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
                readerDone = true;
            }
            return db.scalarInt64(QStringLiteral("SELECT count(*) FROM t")).value_or(-1);
        },
        [&](const qint64& value) { seen.push_back(value); });
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
    waitForAnswer = true;
    runTask(queue->write([](Database& db) { db.execute(QStringLiteral("INSERT INTO t (id, v) VALUES ('a', 1)")); }));
    // Reached only once runTask has returned the write's answer. If that answer were held back
    // until the observers had read, the read would wait for this call and this call for the read,
    // until the ten seconds ran out.
    answered.set_value();
    // The flag is read inside the next job, not on the test's thread, so it tells whether the
    // observer's read had finished when that job began.
    const bool doneBeforeNext = runTask(queue->access([&](Database&) { return readerDone.load(); }));
    EXPECT_TRUE(readerSawAnswer.load());
    EXPECT_TRUE(doneBeforeNext);
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (std::vector<qint64>{0, 1}));
}

// On the writer's thread, the observers of a write deliver once the writer has gone on
// with its answer, even when both are waiting for the same turn of the loop.
TEST(DatabaseTest, ObservationsOfAWriteDeliverAfterTheWriterHasItsAnswer)
{
    auto queue = memoryQueue();
    bool answered = false;
    // Records, for each delivery, whether the writer had gone on by then. The first entry comes
    // from the initial read, before any write, so the check at the end looks at the second.
    std::vector<bool> answeredAtDelivery;
    Observation observation = queue->observe<qint64>(
        {QStringLiteral("t")},
        [](Database& db) { return db.scalarInt64(QStringLiteral("SELECT count(*) FROM t")).value_or(-1); },
        [&](const qint64&) { answeredAtDelivery.push_back(answered); });
    ASSERT_TRUE(waitUntil([&] { return answeredAtDelivery.size() == 1; }));
    // The lambda is a temporary that is gone after this statement, while the coroutine is still
    // suspended. It therefore captures nothing and takes the queue and the flag as reference
    // parameters, which refer to locals of the test.
    auto writing = [](DatabaseQueue& queue, bool& answered) -> QCoro::Task<void> {
        auto write = queue.write([](Database& db) { db.execute(QStringLiteral("INSERT INTO t (id, v) VALUES ('a', 1)")); });
        co_await std::move(write);
        answered = true;
    }(*queue, answered);
    // The answer and the new value are both posted before the loop turns.
    queue->drain();
    ASSERT_TRUE(waitUntil([&] { return answeredAtDelivery.size() == 2; }));
    EXPECT_TRUE(answeredAtDelivery[1]);
}

TEST(DatabaseTest, AFailedObservationReadIsRetriedAtTheNextChange)
{
    auto queue = memoryQueue();
    std::atomic<bool> failNext{false};
    std::vector<qint64> seen;
    Observation observation = queue->observe<qint64>(
        {QStringLiteral("t")},
        [&failNext](Database& db) -> qint64 {
            // The exchange clears the flag as it reads it, so exactly one read fails for each time
            // the test sets it.
            if (failNext.exchange(false))
                throw DatabaseError(10, 10, QStringLiteral("disk I/O error")); // SQLITE_IOERR
            return db.scalarInt64(QStringLiteral("SELECT count(*) FROM t")).value_or(-1);
        },
        [&](const qint64& value) { seen.push_back(value); });
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
    failNext = true;
    runTask(queue->write([](Database& db) { db.execute(QStringLiteral("INSERT INTO t (id, v) VALUES ('a', 1)")); }));
    // Makes the failing read happen before the second write. Without it, the two commits might be
    // met by a single read, and no retry would be tested.
    queue->drain();
    runTask(queue->write([](Database& db) { db.execute(QStringLiteral("INSERT INTO t (id, v) VALUES ('b', 1)")); }));
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    // The count of 1 belongs to the read that threw and is missing. The next change reads afresh
    // and delivers 2, so one failure does not end the observation.
    EXPECT_EQ(seen, (std::vector<qint64>{0, 2}));
}

TEST(DatabaseTest, ACancelledObservationDeliversNothingMore)
{
    auto queue = memoryQueue();
    int deliveries = 0;
    Observation observation = queue->observe<qint64>(
        {QStringLiteral("t")},
        [](Database& db) { return db.scalarInt64(QStringLiteral("SELECT count(*) FROM t")).value_or(-1); },
        [&](const qint64&) { ++deliveries; });
    ASSERT_TRUE(waitUntil([&] { return deliveries == 1; }));
    // The write's value is posted before the cancel runs (no event loop turns in
    // between); it must still be dropped.
    auto write = queue->write([](Database& db) { db.execute(QStringLiteral("INSERT INTO t (id, v) VALUES ('a', 1)")); });
    // Once the drain returns, the worker has read the new value for the observation, but this
    // thread has not yet turned its event loop to receive it.
    queue->drain();
    observation.cancel();
    // Gives the value already posted its chance to arrive; the callback must not run for it.
    QCoreApplication::processEvents();
    runTask(std::move(write));
    // A second commit after the cancel, again followed by a drain and a turn of the loop, covers
    // reads that would start anew as well as the value that was already on its way.
    runTask(queue->write([](Database& db) { db.execute(QStringLiteral("INSERT INTO t (id, v) VALUES ('b', 1)")); }));
    queue->drain();
    QCoreApplication::processEvents();
    EXPECT_EQ(deliveries, 1);
}

// --- migrator ---

namespace {

// Builds three migrations that each create one table and note their id in ran, which has to
// outlive the migrator. With failThird, the third creates c and then a again; as "one" has already
// made a, it fails half way, with c to be undone.
Migrator threeTables(std::vector<QString>* ran, bool failThird = false)
{
    // The migration bodies run after this helper has returned, so they hold the id, the SQL and
    // the pointer by value.
    auto make = [ran](QString id, QString sql) {
        return Migrator::Migration{id, [ran, id, sql](Database& db) {
                                       // Noted before the SQL runs, so a migration that fails is
                                       // listed too. An empty list therefore means that no body
                                       // was even started.
                                       ran->push_back(id);
                                       db.execute(sql);
                                   }};
    };
    return Migrator({make(QStringLiteral("one"), QStringLiteral("CREATE TABLE a (x)")),
                     make(QStringLiteral("two"), QStringLiteral("CREATE TABLE b (x)")),
                     make(QStringLiteral("three"), failThird ? QStringLiteral("CREATE TABLE c (x); CREATE TABLE a (x)")
                                                             : QStringLiteral("CREATE TABLE c (x)"))});
}

} // namespace

TEST(MigratorTest, AppliesMissingMigrationsOnceInOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m.sqlite"));
    std::vector<QString> ran;
    {
        Database db(path, {});
        // A named target is included: the run ends after "two" and returns the ids it applied, in
        // order.
        EXPECT_EQ(threeTables(&ran).migrate(db, QStringLiteral("two")), (QStringList{"one", "two"}));
    }
    {
        // Opened anew, so what has been applied can come only from the file. The call without a
        // target then runs just "three", and a repeated call finds nothing left to do.
        Database db(path, {});
        EXPECT_EQ(threeTables(&ran).migrate(db), (QStringList{"three"}));
        EXPECT_EQ(threeTables(&ran).migrate(db), QStringList());
        EXPECT_EQ(Migrator::applied(db), (QStringList{"one", "two", "three"}));
        // The user_version follows the number of applied migrations, three here, in step with the
        // rows of the migrations table.
        EXPECT_EQ(db.scalarInt64(QStringLiteral("PRAGMA user_version")), 3);
        EXPECT_EQ(db.scalarInt64(QStringLiteral("SELECT count(*) FROM qelt_migrations")), 3);
    }
    EXPECT_EQ(ran, (std::vector<QString>{"one", "two", "three"}));
}

TEST(MigratorTest, AFailingMigrationIsRolledBackAndThoseBeforeItStay)
{
    Database db(QStringLiteral(":memory:"), {});
    std::vector<QString> ran;
    EXPECT_THROW(threeTables(&ran, true).migrate(db), DatabaseError);
    // Each migration stands by itself: the failure of the third leaves "one" and "two" recorded
    // and user_version at 2, while table c, created before the failing statement, is gone.
    EXPECT_EQ(Migrator::applied(db), (QStringList{"one", "two"}));
    EXPECT_EQ(db.scalarInt64(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'c'")), 0);
    EXPECT_EQ(db.scalarInt64(QStringLiteral("PRAGMA user_version")), 2);
}

TEST(MigratorTest, ANewerDatabaseIsRefusedBeforeAnythingIsWritten)
{
    struct Case {
        const char* name;
        const char* prepare;
    };
    // Two separate signs of a newer schema: a recorded id the migrator does not know, although
    // 'one' is known, and a user_version of 4 where the migrator has three migrations.
    const Case cases[] = {
        {"unknown migration", "CREATE TABLE qelt_migrations (identifier TEXT NOT NULL PRIMARY KEY);"
                              "INSERT INTO qelt_migrations VALUES ('one'), ('four')"},
        {"higher user_version", "PRAGMA user_version = 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Database db(QStringLiteral(":memory:"), {});
        db.execute(QString::fromLatin1(c.prepare));
        // Compared again after the refusal. In the second case there is no migrations table at
        // all, so applied has to work without one.
        const QStringList before = Migrator::applied(db);
        std::vector<QString> ran;
        EXPECT_THROW(threeTables(&ran).migrate(db), SchemaTooNewError);
        // None of the bodies ran, although all three would have been missing in the second case.
        // The refusal comes before the first migration and not from a failure in one.
        EXPECT_TRUE(ran.empty());
        EXPECT_EQ(Migrator::applied(db), before);
        EXPECT_EQ(db.scalarInt64(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'a'")), 0);
    }
}

namespace {

// The smallest journaled row that can be told apart in the results. Everything these tests journal
// for t is of this type, which the cast in journalOf depends on.
struct Labelled final : JournaledRow {
    explicit Labelled(QString label) : label(std::move(label)) {}
    QString label;
};

// Three steps belong together: the write, the row that describes it, and the call that marks the
// statement on t as journaled. A write to t without the last two makes the commit's journal
// incomplete, as the cases below show.
void insertJournaled(Database& db, const QString& id)
{
    db.execute(QStringLiteral("INSERT INTO t (id, v) VALUES (?, 1)"), id);
    db.journal(QStringLiteral("t"), std::make_shared<const Labelled>(id));
    db.journaledStatement(QStringLiteral("t"));
}

// What the job's commits journaled for t: the labels in order, or "incomplete".
QStringList journalOf(DatabaseQueue& queue, std::function<void(Database&)> job)
{
    // Uses access and not write, so that the job opens, commits or abandons its transactions
    // itself, or writes outside one.
    return runTask(queue.access([job = std::move(job)](Database& db) {
        // One case fails on purpose. Its Transaction is left without a commit as the exception
        // passes, and the result is then taken as for any other job.
        try {
            job(db);
        } catch (const DatabaseError&) {
        }
        // Taking the commits comes before asking for their rows, since committedRows is asked
        // about what was just taken.
        const QSet<QString> tables = db.takeCommittedChanges();
        const JournaledRows* rows = db.committedRows(QStringLiteral("t"));
        // A null result is not an empty one: it means the journal cannot account for all that was
        // written to t, so an observer would have to read the table again.
        if (!rows)
            return QStringList{QStringLiteral("incomplete")};
        QStringList labels;
        for (const auto& row : *rows)
            labels.push_back(static_cast<const Labelled&>(*row).label);
        // Keeps two empty results apart. Where a case expects an empty list, this shows that t was
        // not reported as written either.
        if (labels.isEmpty() && tables.contains(QStringLiteral("t")))
            labels.push_back(QStringLiteral("written, nothing journaled"));
        return labels;
    }));
}

} // namespace

// A write's journal reaches the observers of its commit only when it tells the whole write.
TEST(DatabaseTest, AJournalTellsACommitsRowsOnlyWhenItTellsThemAll)
{
    using Job = std::function<void(Database&)>;
    // Wraps a job in a transaction that commits at the end. If the inner job throws, the commit is
    // skipped and the transaction is rolled back on the way out.
    const auto inTransaction = [](Job inner) -> Job {
        return [inner](Database& db) {
            Transaction transaction(db);
            inner(db);
            transaction.commit();
        };
    };
    const struct {
        const char* name;
        Job job;
        QStringList expected;
    } cases[] = {
        {"one journaled write", inTransaction([](Database& db) { insertJournaled(db, "a"); }), {"a"}},
        {"two commits of one job",
         [&](Database& db) {
             inTransaction([](Database& db) { insertJournaled(db, "a"); })(db);
             inTransaction([](Database& db) { insertJournaled(db, "b"); })(db);
         },
         {"a", "b"}},
        {"rolled back",
         [](Database& db) {
             // Goes out of scope without a commit, which rolls the insert back, so neither the row
             // nor the table may be reported.
             Transaction transaction(db);
             insertJournaled(db, "a");
         },
         {}},
        {"a write beside it that says nothing",
         inTransaction([](Database& db) {
             insertJournaled(db, "a");
             // No row has the id 'x', so this deletes nothing. The statement still counts as an
             // unjournaled write to t: what matters is that it went unreported, not how many rows
             // it hit.
             db.execute(QStringLiteral("DELETE FROM t WHERE id = 'x'"));
         }),
         {"incomplete"}},
        {"an unjournaled commit of the same job",
         [&](Database& db) {
             inTransaction([](Database& db) { insertJournaled(db, "a"); })(db);
             // A commit of its own, outside the wrapper. The two commits are taken together, so
             // its silence makes the first one's journal incomplete as well.
             db.execute(QStringLiteral("UPDATE t SET v = 2"));
         },
         {"incomplete"}},
        {"outside a transaction", [](Database& db) { insertJournaled(db, "a"); }, {"incomplete"}},
        {"a savepoint rolled back",
         inTransaction([](Database& db) {
             insertJournaled(db, "a");
             db.execute(QStringLiteral("SAVEPOINT s"));
             insertJournaled(db, "b");
             // The insert of "a" stands and that of "b" is undone, yet both were journaled. The
             // expected answer is "incomplete" rather than a list that names a row which is not
             // there.
             db.execute(QStringLiteral("ROLLBACK TO s"));
             db.execute(QStringLiteral("RELEASE s"));
         }),
         {"incomplete"}},
        {"a savepoint released",
         inTransaction([](Database& db) {
             db.execute(QStringLiteral("SAVEPOINT s"));
             insertJournaled(db, "a");
             // Releasing keeps what was done inside the savepoint, so the row journaled there
             // stays in the list, in its place before "b".
             db.execute(QStringLiteral("RELEASE s"));
             insertJournaled(db, "b");
         }),
         {"a", "b"}},
        {"a row journaled for a table left unwritten is dropped",
         [&](Database& db) {
             inTransaction([](Database& db) {
                 // Journaled for t, but this transaction writes only to other. The row must not
                 // wait around and turn up with the next commit that does write t.
                 db.journal(QStringLiteral("t"), std::make_shared<const Labelled>(QStringLiteral("stale")));
                 db.execute(QStringLiteral("INSERT INTO other (x) VALUES (1)"));
             })(db);
             inTransaction([](Database& db) { insertJournaled(db, "a"); })(db);
         },
         {"a"}},
        {"a failed write takes its rows with it",
         [&](Database& db) {
             inTransaction([](Database& db) {
                 insertJournaled(db, "dup");
                 db.journal(QStringLiteral("t"), std::make_shared<const Labelled>(QStringLiteral("lost")));
                 // Repeats the key inserted two steps earlier and throws. That undoes the whole
                 // transaction, so both "dup" and the row journaled after it have to vanish.
                 db.execute(QStringLiteral("INSERT INTO t (id, v) VALUES ('dup', 1)"));
             })(db);
         },
         {}},
        {"only another table written", inTransaction([](Database& db) {
             db.execute(QStringLiteral("INSERT INTO other (x) VALUES (1)"));
         }),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new queue for each case, as the cases reuse the same ids and would otherwise collide
        // on the primary key.
        auto queue = memoryQueue();
        EXPECT_EQ(journalOf(*queue, c.job), c.expected);
        // Nothing of it stays for the next commit.
        EXPECT_EQ(journalOf(*queue, inTransaction([](Database& db) { insertJournaled(db, "next"); })),
                  QStringList{"next"});
    }
}

// A commit is told by its writer only when every transaction the observers take with it
// was marked so: a rolled-back mark, a mark on a transaction that wrote nothing, or an
// unmarked commit beside it leaves the observers to read again.
TEST(DatabaseTest, ACommitIsToldByItsWriterOnlyWhenEveryTransactionTakenWithItWasMarked)
{
    using Job = std::function<void(Database&)>;
    // A job with one transaction that writes a row to other, marked or not. With commit false the
    // transaction ends by rollback, so its mark belongs to nothing that was committed.
    const auto write = [](bool marked, bool commit = true) -> Job {
        return [marked, commit](Database& db) {
            Transaction transaction(db);
            if (marked)
                db.markToldByWriter();
            db.execute(QStringLiteral("INSERT INTO other (x) VALUES (1)"));
            if (commit)
                transaction.commit();
        };
    };
    // Runs two jobs before anything is taken, so that both commits fall into the same take.
    const auto both = [](Job first, Job second) -> Job {
        return [first, second](Database& db) {
            first(db);
            second(db);
        };
    };
    // Marked and committed, but without a write. Such a mark must not be carried over to the
    // unmarked commit that follows it.
    const Job markedEmpty = [](Database& db) {
        Transaction transaction(db);
        db.markToldByWriter();
        transaction.commit();
    };
    // The result is true only where at least one commit was taken and all those taken were marked.
    // One unmarked commit is enough to make it false, whichever of the two comes first.
    const struct {
        const char* name;
        Job job;
        bool told;
    } cases[] = {
        {"a marked commit", write(true), true},
        {"an unmarked commit", write(false), false},
        {"two marked commits", both(write(true), write(true)), true},
        {"a marked and an unmarked commit", both(write(true), write(false)), false},
        {"an unmarked and a marked commit", both(write(false), write(true)), false},
        {"a marked transaction rolled back, then an unmarked commit", both(write(true, false), write(false)), false},
        {"a marked transaction that wrote nothing, then an unmarked commit", both(markedEmpty, write(false)), false},
        {"nothing committed", write(true, false), false},
        {"marked outside a transaction", [](Database& db) {
             db.markToldByWriter();
             db.execute(QStringLiteral("INSERT INTO other (x) VALUES (1)"));
         }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto queue = memoryQueue();
        EXPECT_EQ(runTask(queue->access([&](Database& db) {
                      try {
                          c.job(db);
                      } catch (const DatabaseError&) {
                      }
                      // The answer belongs to the commits taken by this call, so takenToldByWriter
                      // is asked afterwards, in the same job.
                      db.takeCommittedChanges();
                      return db.takenToldByWriter();
                  })),
                  c.told);
        // The mark goes with the take: the next unmarked commit is not told.
        EXPECT_FALSE(runTask(queue->access([&](Database& db) {
            write(false)(db);
            db.takeCommittedChanges();
            return db.takenToldByWriter();
        })));
    }
}

// A write serial tells another connection's commit, whatever this one did before it:
// what a write transaction read of the others holds only until that transaction ends.
TEST(DatabaseTest, AWriteSerialMovesWithAnotherConnectionsCommitAfterAnyTransaction)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("serial.sqlite"));
    Database mine(path, Database::Options{});
    mine.execute(QStringLiteral("PRAGMA journal_mode = WAL; CREATE TABLE t (id TEXT PRIMARY KEY, v INTEGER)"));
    // A second connection to the same file stands in for any other writer. Its commits are seen by
    // the first one through SQLite alone, not through anything the two objects share.
    Database other(path, Database::Options{});
    const QString t = QStringLiteral("t");
    using Job = std::function<void(Database&)>;
    // What the first connection does just before the other one commits. Four of the five ask for
    // the serial inside a transaction, where an answer could be remembered beyond its end.
    const struct {
        const char* name;
        Job job;
    } cases[] = {
        {"no transaction", [](Database&) {}},
        {"a write committed",
         [&](Database& db) {
             Transaction transaction(db);
             db.execute(QStringLiteral("INSERT OR REPLACE INTO t (id, v) VALUES ('a', 1)"));
             db.writeSerial(t);
             transaction.commit();
         }},
        {"a write rolled back",
         [&](Database& db) {
             Transaction transaction(db);
             db.execute(QStringLiteral("INSERT OR REPLACE INTO t (id, v) VALUES ('b', 1)"));
             // Asked after the insert and followed by a rollback, since there is no commit here.
             // What was learned about other connections has to be dropped in this case too.
             db.writeSerial(t);
         }},
        {"a write transaction that wrote nothing",
         [&](Database& db) {
             Transaction transaction(db);
             db.writeSerial(t);
             transaction.commit();
         }},
        {"a read",
         [&](Database& db) {
             // A deferred transaction takes no write lock at its start, and this one only reads,
             // unlike the cases that use the default kind.
             Transaction transaction(db, Transaction::Kind::deferred);
             db.scalarInt64(QStringLiteral("SELECT count(*) FROM t"));
             db.writeSerial(t);
             transaction.commit();
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the second half of the pair is compared with the later readings, as it is the half
        // expected to move when another connection commits.
        const qint64 before = mine.writeSerial(t).second;
        c.job(mine);
        // The raised counter gives each round a new id, so the insert cannot fail on the primary
        // key and each round has a real commit to notice.
        other.execute(QStringLiteral("INSERT INTO t (id, v) VALUES (?, 2)"), QStringLiteral("other-%1").arg(++n));
        {
            // The first reading after the other commit is made inside a write transaction, and the
            // second one after it has ended. Both have to differ from the value before, so the
            // change must not get lost at either point.
            Transaction transaction(mine);
            const std::pair<quint64, qint64> inside = mine.writeSerial(t);
            EXPECT_NE(inside.second, before);
            // Read again in the same write transaction, it stays while nothing is written.
            EXPECT_EQ(mine.writeSerial(t), inside);
            transaction.commit();
        }
        EXPECT_NE(mine.writeSerial(t).second, before);
    }
}

// --- checkpoints ---

namespace {

// In write-ahead-log mode, as the chat store opens its file, with a table whose rows
// take a few pages each.
std::unique_ptr<Database> logged(const QString& path, bool checkpointsByOwner)
{
    // The last option says who checkpoints: with true the log is copied back only when the owner
    // of the connection asks for it. The remaining settings are the same for both kinds, so the
    // tests differ in that one point.
    auto db = std::make_unique<Database>(path, Database::Options{QStringLiteral("logged"), false, true, checkpointsByOwner});
    db->execute(QStringLiteral("PRAGMA synchronous = NORMAL"));
    db->execute(QStringLiteral("PRAGMA journal_mode = WAL"));
    db->execute(QStringLiteral("CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY, b BLOB)"));
    return db;
}

// Opens no transaction; the callers bring their own or run inside a queue's write. The id must be
// new, being the primary key.
void insertPages(Database& db, int i)
{
    db.execute(QStringLiteral("INSERT INTO t (id, b) VALUES (?, zeroblob(12000))"), qint64(i));
}

// A QFileInfo remembers what it has read, so a new one is made for each call to get the size as it
// is now.
qint64 sizeOf(const QString& path) { return QFileInfo(path).size(); }

} // namespace

// The file itself is written only by checkpoints: with the owner checkpointing, no commit
// writes it however long the log grows, and the owner's call copies the log once it is due.
TEST(DatabaseCheckpoints, NoCommitCopiesTheLogBackWhenTheOwnerCheckpoints)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.sqlite"));
    auto db = logged(path, true);
    // Taken after the table was created. In write-ahead-log mode later commits go to the log
    // beside the file, so this size has to hold until a checkpoint.
    const qint64 fileBefore = sizeOf(path);
    int i = 0;
    // Past the thousand pages SQLite would have copied back inside a commit.
    for (; i < 400; ++i) {
        // 400 rows of 12000 bytes are 4.8 million bytes, more than 1100 pages of 4096, which takes
        // the log past the thousand pages at which SQLite checkpoints by default.
        Transaction transaction(*db);
        insertPages(*db, i);
        transaction.commit();
        ASSERT_EQ(sizeOf(path), fileBefore) << "commit " << i;
        // Not due below the threshold: nothing is copied.
        if (i == 20) {
            // After 21 small commits the log is still short, so the call must return without
            // touching the file.
            db->checkpointIfDue();
            ASSERT_EQ(sizeOf(path), fileBefore);
        }
    }
    db->checkpointIfDue();
    // The file has to grow by at least the 4.8 million bytes of the blobs, which shows that the
    // whole log was copied and not a part of it.
    EXPECT_GT(sizeOf(path), fileBefore + 400 * 12000);
    EXPECT_EQ(db->scalarInt64(QStringLiteral("SELECT count(*) FROM t")), 400);
    // Copied whole: the next commit starts the log over instead of growing it.
    const qint64 logAfter = sizeOf(path + QStringLiteral("-wal"));
    {
        Transaction transaction(*db);
        insertPages(*db, i);
        transaction.commit();
    }
    EXPECT_EQ(sizeOf(path + QStringLiteral("-wal")), logAfter);
}

// A queue's owner of such a connection is the queue: after its accesses the log is
// checkpointed, so it stays about as long as the threshold instead of growing.
TEST(DatabaseCheckpoints, AQueueCheckpointsAfterItsAccesses)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("q.sqlite"));
    auto queue = DatabaseQueue::make(QStringLiteral("checkpoints"));
    // The connection is opened with owner checkpoints, so SQLite does not trim the log by itself
    // and the bound below can only come from the queue.
    runTask(queue->run([q = queue.get(), path] { q->install(logged(path, true)); }));
    for (int i = 0; i < 1200; ++i)
        runTask(queue->write([i](Database& db) { insertPages(db, i); }));
    queue->drain();
    // A frame in the log is one page of 4096 bytes with a header of 24 bytes before it.
    const qint64 page = 4096 + 24;
    // Twice the threshold leaves room for the log to run past it, since a checkpoint comes after
    // an access and not in the middle of one.
    EXPECT_LT(sizeOf(path + QStringLiteral("-wal")), 2 * Database::checkpointPages * page);
    // Less than the full 1200 rows is asked for, because the latest ones may still be in the log
    // alone, below the threshold.
    EXPECT_GT(sizeOf(path), 1000 * 12000);
    const qint64 rows = runTask(queue->read([](Database& db) { return *db.scalarInt64(QStringLiteral("SELECT count(*) FROM t")); }));
    EXPECT_EQ(rows, 1200);
}

// The pages a read brought into the connection's cache are handed back once the worker
// idles; what the table holds reads the same afterwards.
TEST(DatabaseCheckpoints, AnIdleQueueHandsBackItsCachedPages)
{
    // Declared before the queue and so destroyed after it: the directory is removed once this test
    // has let go of its queue.
    QTemporaryDir dir;
    auto queue = DatabaseQueue::make(QStringLiteral("idle"));
    queue->setIdleTime(std::chrono::milliseconds(20));
    runTask(queue->run([q = queue.get(), path = dir.filePath(QStringLiteral("q.sqlite"))] {
        q->install(logged(path, false));
    }));
    runTask(queue->write([](Database& db) {
        for (int i = 0; i < 100; ++i)
            insertPages(db, i);
    }));
    // Returns the total of the blob lengths and the bytes in the connection's page cache from one
    // job, so the worker has no idle time between the query and the measurement.
    const auto readAll = [&queue] {
        return runTask(queue->read([](Database& db) {
            const qint64 bytes = *db.scalarInt64(QStringLiteral("SELECT sum(length(b)) FROM t"));
            int cached = 0;
            int highest = 0;
            sqlite3_db_status(db.handle(), SQLITE_DBSTATUS_CACHE_USED, &cached, &highest, 0);
            return std::pair(bytes, cached);
        }));
    };
    const auto [bytes, cached] = readAll();
    EXPECT_EQ(bytes, 100 * 12000);
    // The cache must hold a good part of the 1.2 million bytes at first, or the later drop would
    // prove nothing.
    ASSERT_GT(cached, 1'000'000);

    // Each round leaves the worker longer than its idle time before the next read.
    int cachedAfter = cached;
    // Ends as soon as the cache is below half of its first size, and after 100 rounds of 100 ms at
    // the latest, so a slow machine gets about ten seconds while a queue that keeps its pages
    // fails the test.
    for (int round = 0; round < 100 && cachedAfter > cached / 2; ++round) {
        QThread::msleep(100);
        // Only the status is asked for, without a query on the table, so that measuring does not
        // fill the cache again.
        cachedAfter = runTask(queue->access([](Database& db) {
            int now = 0;
            int highest = 0;
            sqlite3_db_status(db.handle(), SQLITE_DBSTATUS_CACHE_USED, &now, &highest, 0);
            return now;
        }));
    }
    EXPECT_LT(cachedAfter, cached / 2);
    // Reading the whole table again must give the same 1,200,000 bytes, now that the pages have to
    // be fetched anew.
    EXPECT_EQ(readAll().first, 100 * 12000);
}
