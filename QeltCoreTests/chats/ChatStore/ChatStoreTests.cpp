/*
 * Checks the message store against real SQLite files: table layout, migrations, log writes and
 * checkpoints, account claims and wipes, guarded writes, file modes, the fallback store and the
 * errors for unusable files. Store calls are tasks that runTask waits for, so a test runs as a
 * straight sequence. The state behind the account tests is the single chatSession row: claims and
 * clears set its owner and generation, and a guarded write passes while the values it captured
 * still fit that row. The usual order is open, claim, fill, act, then compare the row, the table
 * counts and the bytes on disk.
 */
#include "ChatStore/ChatStore.h"
#include "ChatStore/ChatPendingRows.h"
#include "ChatStore/ChatReadStateRows.h"
#include "ChatStore/ChatStoreSchema.h"
#include "Database/CoalescedLog.h"

#include "ChatStoreTestSupport.h"
#include "Harness/TempHome.h"
#include "Harness/TestTask.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// The temporary folder belongs to the fixture while the stores are locals of the test bodies, so a
// store is closed before its folder is removed.
class ChatStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Gives a path below the temporary folder without creating it, so opening a store also covers
    // making the folder. A test that puts a database file there before the store opens has to call
    // mkpath first.
    QString folder() const { return dir.filePath(QStringLiteral("qelt")); }
};

using Guard = ChatStore::OwnerCheck;

// A guarded write that inserts one favourite after the account checks.
bool favoriteWrite(ChatStore& store, qint64 generation, std::optional<QString> owner, Guard form,
                   std::optional<CapturedAuthCommit084> commit = std::nullopt)
{
    // The fields are, in order, the captured generation, the captured owner, the optional lease
    // capture, and the two hooks that run before and after the body. The empty braces leave both
    // hooks out.
    ChatStore::Expected expected{generation, std::move(owner), std::move(commit), {}, {}};
    const auto result = runTask(store.guardedWrite<QString>(
        std::move(expected), [&store, form](Database& db, const ChatStore::Expected& e) {
            // The flag in the returned pair decides whether the write counts as applied; the value
            // travels back either way. That is how a refusal can still answer with a text.
            if (!store.accountChecks(db, e, form))
                return std::make_pair(QStringLiteral("refused"), false);
            // The insert has no OR IGNORE or OR REPLACE, so an id that is already present would
            // violate the primary key. The tests let this write through at most once per store,
            // which keeps the ids from clashing.
            db.execute(QStringLiteral("INSERT INTO favorite VALUES (?)"), QStringLiteral("f") + QString::number(db.changes()));
            return std::make_pair(QStringLiteral("written"), true);
        }));
    // Ties the two halves of the result together: a body that returned "written" must be reported
    // as applied and one that returned "refused" must not, so callers can rely on the flag alone.
    EXPECT_EQ(result.value, result.applied ? QStringLiteral("written") : QStringLiteral("refused"));
    return result.applied;
}

QByteArray bytesOf(const QString& path)
{
    // A file that cannot be opened reads as empty bytes. Searching a missing -wal file therefore
    // finds nothing, which is right after a wipe, but a wrong path would look the same; the
    // callers first assert that there is something to find.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(ChatStoreTest, ANewDatabaseHasEveryTableOfTheStoredFormat)
{
    auto store = openStore(folder());
    struct Column {
        QString name, type;
        bool notNull;
        int pk;
        bool operator==(const Column&) const = default;
    };
    using Columns = std::vector<Column>;
    // The number in a column is its place in the primary key, 0 when it is not part of it, so
    // accepted with 1, 2, 3 has a key of three columns. Key columns marked as nullable are no
    // slip: SQLite enforces NOT NULL on a non-integer key only when it is declared. The vectors
    // compare in order, which matters because fillEveryTable inserts into several tables without
    // naming columns.
    const std::vector<std::pair<QString, Columns>> expected = {
        {"chat", {{"id", "TEXT", true, 1}, {"position", "INTEGER", true, 0}, {"data", "BLOB", true, 0}}},
        {"message",
         {{"id", "TEXT", true, 1}, {"chatId", "TEXT", true, 0}, {"createdAt", "DOUBLE", true, 0},
          {"pending", "BOOLEAN", true, 0}, {"data", "BLOB", true, 0}}},
        {"favorite", {{"chatId", "TEXT", true, 1}}},
        {"readState", {{"chatId", "TEXT", true, 1}, {"deliveredAt", "DOUBLE", false, 0}, {"readAt", "DOUBLE", false, 0}}},
        {"mediaFavorite", {{"messageId", "TEXT", true, 1}}},
        {"accepted",
         {{"clientId", "TEXT", false, 1}, {"chatId", "TEXT", false, 2}, {"senderId", "TEXT", false, 3},
          {"data", "BLOB", true, 0}}},
        {"uploads",
         {{"clientId", "TEXT", false, 1}, {"chatId", "TEXT", false, 2}, {"senderId", "TEXT", false, 3},
          {"data", "BLOB", true, 0}}},
        {"historyGap", {{"chatId", "TEXT", false, 1}, {"boundary", "DOUBLE", true, 0}, {"ticket", "TEXT", true, 0}}},
        {"chatSession", {{"generation", "INTEGER", true, 0}, {"owner", "TEXT", false, 0}}},
        {"historyVisible076",
         {{"chatId", "TEXT", false, 1}, {"admission", "TEXT", true, 0}, {"floor", "DOUBLE", false, 0},
          {"ceiling", "DOUBLE", false, 0}}},
        {"historyInbox120",
         {{"chatId", "TEXT", false, 1}, {"revision", "TEXT", true, 0}, {"needsWindow", "INTEGER", true, 0},
          {"anchor", "DOUBLE", false, 0}, {"stamp", "TEXT", false, 0}, {"verifiedAt", "DOUBLE", false, 0},
          {"hidden", "INTEGER", true, 0}, {"cleared", "DOUBLE", false, 0}}},
        {"replyScope122", {{"chatId", "TEXT", false, 1}, {"revision", "TEXT", true, 0}}},
        {"replySource122",
         {{"chatId", "TEXT", true, 1}, {"id", "TEXT", true, 2}, {"revision", "TEXT", true, 0},
          {"scope", "TEXT", true, 0}, {"owner", "TEXT", true, 0}, {"generation", "INTEGER", true, 0},
          {"deleted", "INTEGER", true, 0}, {"data", "BLOB", false, 0}, {"published", "TEXT", false, 0},
          {"touched", "DOUBLE", true, 0}}},
    };
    for (const auto& [table, columns] : expected) {
        SCOPED_TRACE(table.toStdString());
        const Columns found = runTask(store->queue().read([table = table](Database& db) {
            Statement s = db.uncachedStatement(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table));
            Columns out;
            // table_info returns cid, name, type, notnull, default value and pk as columns 0 to 5.
            // Column 4, the default, is not read, so a changed default value passes this test.
            while (s.step())
                out.push_back({s.text(1), s.text(2), s.int64(3) != 0, int(s.int64(5))});
            return out;
        }));
        EXPECT_EQ(found, columns);
    }
    const auto indexes = runTask(store->queue().read([](Database& db) {
        // SQLite makes indexes of its own for primary keys and stores no SQL for them; the NULL
        // test keeps those out of the list. The sort by name makes the comparison independent of
        // creation order.
        Statement s = db.statement(QStringLiteral(
            "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name"));
        QStringList out;
        while (s.step())
            out << s.text(0) + u'|' + s.text(1);
        return out;
    }));
    // The SQL text is compared character by character, including the WHERE clause that makes
    // message_pending a partial index. Losing that clause would put server rows back into the
    // index although queries would still return the right rows.
    EXPECT_EQ(indexes, (QStringList{"message_chat_time|CREATE INDEX \"message_chat_time\" ON \"message\"(\"chatId\", \"createdAt\")",
                                    "message_pending|CREATE INDEX \"message_pending\" ON \"message\"(\"pending\") WHERE \"pending\" = 1"}));
    EXPECT_EQ(accountRow(*store), std::make_pair(qint64(0), std::optional<QString>()));
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM chatSession")), 1);
    EXPECT_EQ(runTask(store->sessionGeneration()), 0);
}

TEST_F(ChatStoreTest, ReopeningRunsNoMigrationAndAnOlderFileIsBroughtUpToDateInOrder)
{
    const QString path = folder() + u'/' + ChatStore::fileName;
    ASSERT_TRUE(QDir().mkpath(folder()));
    {
        // A file of an older version that stopped after "readState".
        Database db(path, {});
        // Passing a name stops the migrator after that step, which leaves the later tables
        // missing. The connection closes at the end of this block, before the store opens the same
        // file.
        ChatStoreSchema::migrator().migrate(db, QStringLiteral("readState"));
        db.execute(QStringLiteral("INSERT INTO chat VALUES ('kept', 0, x'7b7d')"));
    }
    {
        auto store = openStore(folder());
        EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM chat WHERE id = 'kept'")), 1);
        EXPECT_EQ(runTask(store->sessionGeneration()), 0);
    }
    Database db(path, {});
    // The names are stored in the file and are compared in the order they ran. Renaming or
    // reordering a step would make existing files disagree with the program, so a new step belongs
    // at the end of this list.
    EXPECT_EQ(Migrator::applied(db),
              (QStringList{"v1", "v2-favorites", "readState", "mediaFavorite", "delivery055", "historyGapTicket076",
                           "historyVisibleWindow076", "localInbox120", "replySources122", "pendingRowsIndex"}));
    // A run with nothing left to do returns an empty list, which shows that opening the store had
    // applied the remaining steps.
    EXPECT_EQ(ChatStoreSchema::migrator().migrate(db), QStringList());
    // The version equals the number of migrations, ten names above and 10 here. A new migration
    // changes both, and the test of files that are too new relies on the same count.
    EXPECT_EQ(db.scalarInt64(QStringLiteral("PRAGMA user_version")), 10);
}

// A file whose pending index still holds every row: migrated, it keeps every row and
// its pending reads, and the index keeps the pending rows alone (a server row's write
// then leaves it untouched).
TEST_F(ChatStoreTest, AnOlderFileKeepsEveryRowAndItsPendingIndexKeepsOnlyThePendingRows)
{
    const QString path = folder() + u'/' + ChatStore::fileName;
    ASSERT_TRUE(QDir().mkpath(folder()));
    ChatMessage mine = textMessage(QStringLiteral("local_1"), QStringLiteral("c"), 5, QStringLiteral("u"),
                                   ChatMessage::Status::sending);
    // A failed message counts as pending just like one being sent. Placing it in chat d lets the
    // test see both that pendingChatIds finds two chats and that pendingMessages keeps to the chat
    // it was asked for.
    ChatMessage failed = textMessage(QStringLiteral("local_2"), QStringLiteral("d"), 6, QStringLiteral("u"),
                                     ChatMessage::Status::failed);
    {
        Database db(path, {});
        // This stops one step before pendingRowsIndex, the migration under test, so the file still
        // has the index over both values of the flag.
        ChatStoreSchema::migrator().migrate(db, QStringLiteral("replySources122"));
        // The journal mode is set before the transaction starts because SQLite cannot switch to or
        // from WAL inside one.
        db.execute(QStringLiteral("PRAGMA journal_mode = WAL"));
        Transaction transaction(db);
        for (const ChatMessage& m : textPage(40, 1, QStringLiteral("s"), QStringLiteral("c"), QStringLiteral("v")))
            StoredMessageRow::writeMessageRow(db, m, m.chatId);
        StoredMessageRow::writeMessageRow(db, mine, mine.chatId);
        StoredMessageRow::writeMessageRow(db, failed, failed.chatId);
        transaction.commit();
        // The full index serves a read of the server rows by the flag.
        EXPECT_EQ(db.scalarInt64(QStringLiteral("SELECT count(*) FROM message INDEXED BY message_pending WHERE pending = 0")),
                  40);
    }
    auto store = openStore(folder());
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM message WHERE pending = 0")), 40);
    // INDEXED BY makes SQLite fail instead of choosing another plan when the named index cannot
    // serve the query. The count thus proves two things: both pending rows are there, and the
    // rebuilt index can find them.
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM message INDEXED BY message_pending WHERE pending = 1")),
              2);
    EXPECT_EQ(runTask(store->pendingRows().pendingChatIds()), (QSet<QString>{"c", "d"}));
    const std::vector<ChatMessage> pending = runTask(store->pendingRows().pendingMessages(QStringLiteral("c")));
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending.front().id, mine.id);
    EXPECT_EQ(pending.front().status, ChatMessage::Status::sending);
    // Chat c holds the 40 server rows s0 to s39 and local_1, which makes 41; local_2 lies in chat
    // d. The limit of 100 is above that, so it cuts nothing off.
    EXPECT_EQ(runTask(store->messageRows().loadMessages(QStringLiteral("c"), 100)).size(), 41u);
    // The server rows are in the index no more: it cannot serve their read.
    EXPECT_THROW(scalar(*store, QStringLiteral("SELECT count(*) FROM message INDEXED BY message_pending WHERE pending = 0")),
                 DatabaseError);
}

// The file's log takes each commit's frames in one write, and the commit is in the
// file, for another process's reader, once it is answered.
TEST_F(ChatStoreTest, AStoredMessageReachesTheLogInOneWrite)
{
    auto store = openStore(folder());
    // One message is stored before the counting starts, so that anything done just once for a
    // first write stays out of the measured differences.
    runTask(store->messageRows().upsert(textMessage(QStringLiteral("m0"), QStringLiteral("c"), 1, QStringLiteral("u"))));
    Database reader(folder() + u'/' + ChatStore::fileName, Database::Options{QStringLiteral("reader"), true, false});
    for (int i = 1; i <= 3; ++i) {
        // The counter is read without naming a store, so it is not tied to this one. The test
        // therefore compares the values before and after a single upsert rather than expecting an
        // absolute number.
        const quint64 before = CoalescedLog::counts().writes;
        runTask(store->messageRows().upsert(
            textMessage(QStringLiteral("m%1").arg(i), QStringLiteral("c"), 1 + i, QStringLiteral("u"))));
        EXPECT_EQ(CoalescedLog::counts().writes - before, 1u);
        // m0 was stored before the loop, so after m1 to mi there are i + 1 rows: two after the
        // first pass and four after the last. Reading through a second connection shows that the
        // commit is visible outside the store's own one.
        EXPECT_EQ(reader.scalarInt64(QStringLiteral("SELECT count(*) FROM message")), i + 1);
    }
}

// The file itself is written only by checkpoints, and no commit of the store runs one:
// its queue does, after the access that made the log long.
TEST_F(ChatStoreTest, NoCommitCopiesTheLogBackAndTheQueueDoesAfterwards)
{
    auto store = openStore(folder());
    const QString file = folder() + u'/' + ChatStore::fileName;
    // Inside one access, so that the queue's own checkpoint cannot come between: past
    // the thousand pages SQLite would copy back inside a commit.
    const auto [grewAt, before] = runTask(store->queue().access([&file](Database& db) {
        db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS scratch (id INTEGER PRIMARY KEY, b BLOB)"));
        // The size is taken after the table was created and before the first insert, so that
        // growth seen in the loop can come only from a commit copying log pages back.
        const qint64 size = QFileInfo(file).size();
        for (int i = 0; i < 400; ++i) {
            Transaction transaction(db);
            // A blob of 12000 bytes takes about three pages of 4096 bytes, so 400 commits leave
            // some 1200 pages in the log, beyond the thousand at which SQLite's automatic
            // checkpoint would start. Much smaller blobs would let the test pass without reaching
            // that point.
            db.execute(QStringLiteral("INSERT INTO scratch (id, b) VALUES (?, zeroblob(12000))"), qint64(i));
            transaction.commit();
            if (QFileInfo(file).size() != size)
                return std::pair(i, size);
        }
        return std::pair(-1, size);
    }));
    EXPECT_EQ(grewAt, -1);
    // The access has been answered by now, but the checkpoint follows it on the queue. Measuring
    // before the drain could still find the old file size.
    store->queue().drain();
    // Once copied back, the rows add more than their bare 400 * 12000 = 4,800,000 bytes to the
    // file, since they fill whole pages. This also shows that the loop above really wrote enough
    // to the log.
    EXPECT_GT(QFileInfo(file).size(), before + 400 * 12000);
}

TEST_F(ChatStoreTest, TheGenerationReadsMinusOneWithoutAnAccountRow)
{
    auto store = openStore(folder());
    exec(*store, QStringLiteral("DELETE FROM chatSession"));
    EXPECT_EQ(runTask(store->sessionGeneration()), -1);
    // The missing row reads as -1 and the caller expects -1, yet the write is refused. The value
    // stands for "unreadable" and must not be matched like an ordinary generation, or callers that
    // failed to read it could write.
    EXPECT_FALSE(favoriteWrite(*store, -1, std::nullopt, Guard::relaxed));
    EXPECT_FALSE(favoriteWrite(*store, 0, std::nullopt, Guard::relaxed));
}

TEST_F(ChatStoreTest, PrepareAccountClaimsWipesOnlyOnAnOwnerChange)
{
    struct Case {
        const char* name;
        std::optional<QString> storedOwner;
        std::optional<QString> owner;
        std::pair<qint64, std::optional<QString>> after;
        bool wiped;
    };
    // An absent and an empty owner both leave the existing claim alone. The first owner of an
    // unclaimed file takes it at generation 0 and keeps the rows already there. A change from u to
    // v, or from u to U, wipes the rows and moves the generation from 0 to 1; the comparison does
    // not fold case.
    const Case cases[] = {
        {"absent owner", QStringLiteral("u"), std::nullopt, {0, QStringLiteral("u")}, false},
        {"empty owner", QStringLiteral("u"), QString(), {0, QStringLiteral("u")}, false},
        {"unclaimed database", std::nullopt, QStringLiteral("u"), {0, QStringLiteral("u")}, false},
        {"same owner again", QStringLiteral("u"), QStringLiteral("u"), {0, QStringLiteral("u")}, false},
        {"another owner", QStringLiteral("u"), QStringLiteral("v"), {1, QStringLiteral("v")}, true},
        {"owners differ only in case", QStringLiteral("u"), QStringLiteral("U"), {1, QStringLiteral("U")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir here;
        auto store = openStore(here.path());
        if (c.storedOwner) {
            ASSERT_TRUE(runTask(store->prepareAccount(c.storedOwner)));
        }
        // The rows go in after the first claim, so what happens to them is the work of the second
        // prepareAccount. In the unclaimed case there was no first claim, and the rows must
        // survive being claimed.
        fillEveryTable(*store);
        QFile staged(store->outbox().directory() + QStringLiteral("/photo.jpg"));
        ASSERT_TRUE(staged.open(QIODevice::WriteOnly));
        staged.close();

        EXPECT_TRUE(runTask(store->prepareAccount(c.owner)));
        EXPECT_EQ(accountRow(*store), c.after);
        // fillEveryTable puts one row into each of the twelve tables a wipe empties, hence 12 or
        // 0. chatSession is left out of the sum because its row outlives a wipe.
        EXPECT_EQ(rowsInWipedTables(*store), c.wiped ? 0 : 12);
        // The staged outbox file must share the fate of the rows: a wipe that left it would keep a
        // picture of the previous account on disk, and one that removed it without an owner change
        // would lose an unsent upload.
        EXPECT_EQ(QFile::exists(staged.fileName()), !c.wiped);
        EXPECT_TRUE(QDir(store->outbox().directory()).exists());
        EXPECT_EQ(runTask(store->sessionGeneration()), c.after.first);
    }
}

TEST_F(ChatStoreTest, EachClearAdvancesTheGenerationAndForgetsTheOwner)
{
    auto store = openStore(folder());
    ASSERT_TRUE(runTask(store->prepareAccount(QStringLiteral("u"))));
    fillEveryTable(*store);
    EXPECT_TRUE(runTask(store->clear()));
    EXPECT_EQ(rowsInWipedTables(*store), 0);
    EXPECT_TRUE(runTask(store->clear()));
    // The second clear finds nothing to delete and still counts, so the generation goes from 0 to
    // 1 to 2. A write captured between the two clears is thereby out of date as well.
    EXPECT_EQ(accountRow(*store), std::make_pair(qint64(2), std::optional<QString>()));
    EXPECT_EQ(runTask(store->sessionGeneration()), 2);
}

// What a wipe deleted must not be readable from the file or its log while the program
// runs on, signed out: neither from free pages nor from the log's older pages.
TEST_F(ChatStoreTest, AWipeLeavesNoTextOfTheWipedMessagesInTheFileOrItsLog)
{
    const QString file = folder() + u'/' + ChatStore::fileName;
    const QByteArray secret("text of wiped-");
    // textMessage builds its text as "text of " plus the id, so this one search string matches
    // both the wiped- and the wiped-late- messages. The log is searched too, since deleted text
    // can outlive its row there.
    const auto leftIn = [&] { return bytesOf(file).count(secret) + bytesOf(file + QStringLiteral("-wal")).count(secret); };
    struct Case {
        const char* name;
        std::function<bool(ChatStore&)> wipe;
    };
    const Case cases[] = {
        {"clear", [](ChatStore& store) { return runTask(store.clear()); }},
        {"claim by another owner", [](ChatStore& store) { return runTask(store.prepareAccount(QStringLiteral("v"))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder. The previous case's store was a local of the loop body and
        // is closed by now, so its files can be removed and this case starts from a new database.
        QDir(folder()).removeRecursively();
        auto store = openStore(folder());
        ASSERT_TRUE(runTask(store->prepareAccount(QStringLiteral("u"))));
        // Enough rows for pages of their own, and a part of them copied back into the file.
        for (const ChatMessage& m : textPage(300, 1000, QStringLiteral("wiped-"), QStringLiteral("c"), QStringLiteral("u")))
            runTask(store->messageRows().upsert(m));
        store->queue().drain();
        // A passive checkpoint copies what it can into the file without waiting for other
        // connections. Together with the 20 later messages, which are written after it, this
        // spreads the text over the file and the log, the two places a wipe has to clean.
        runTask(store->queue().access([](Database& db) {
            sqlite3_wal_checkpoint_v2(db.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            return 0;
        }));
        for (const ChatMessage& m : textPage(20, 2000, QStringLiteral("wiped-late-"), QStringLiteral("c"), QStringLiteral("u")))
            runTask(store->messageRows().upsert(m));
        // Without this check the final count of zero would prove nothing: it would also hold if
        // the text were stored in a form the search cannot find, or if the path were wrong.
        ASSERT_GT(leftIn(), 0);

        EXPECT_TRUE(c.wipe(*store));
        EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM message")), 0);
        EXPECT_EQ(leftIn(), 0);
    }
}

// A wipe whose commit came through but whose rewrite a crash cut short is finished
// when the store opens again, before any account claims the file.
TEST_F(ChatStoreTest, AnUnclaimedFileIsRewrittenWhenOpenedSoACutShortWipeLeavesNoText)
{
    const QString crashed = dir.filePath(QStringLiteral("crashed"));
    const QString file = crashed + u'/' + ChatStore::fileName;
    const QByteArray secret("text of wiped-");
    const auto leftIn = [&] { return bytesOf(file).count(secret) + bytesOf(file + QStringLiteral("-wal")).count(secret); };
    auto store = openStore(folder());
    ASSERT_TRUE(runTask(store->prepareAccount(QStringLiteral("u"))));
    for (const ChatMessage& m : textPage(200, 1000, QStringLiteral("wiped-"), QStringLiteral("c"), QStringLiteral("u")))
        runTask(store->messageRows().upsert(m));
    // The wipe's commit alone, and the files as a crash then leaves them.
    exec(*store, QStringLiteral("UPDATE chatSession SET generation = generation + 1, owner = NULL; DELETE FROM message"));
    // The copy is made while the first store is still open. Closing its last connection would fold
    // the log into the file and delete it, and the crash state would be gone. The -shm file is not
    // copied because SQLite rebuilds it from the log.
    ASSERT_TRUE(QDir().mkpath(crashed));
    for (const QString& name : {QString(ChatStore::fileName), ChatStore::fileName + QStringLiteral("-wal")})
        ASSERT_TRUE(QFile::copy(folder() + u'/' + name, crashed + u'/' + name));
    ASSERT_GT(leftIn(), 0);

    auto reopened = openStore(crashed);
    EXPECT_EQ(leftIn(), 0);
    // The generation stays at the 1 that the interrupted wipe had committed. Finishing the rewrite
    // on opening is not another wipe and must not advance it.
    EXPECT_EQ(accountRow(*reopened), std::make_pair(qint64(1), std::optional<QString>()));
}

TEST_F(ChatStoreTest, AGuardedWriteFollowsTheGenerationAndTheOwnerForm)
{
    struct Case {
        const char* name;
        std::optional<QString> stored;
        std::optional<QString> expected;
        Guard form;
        bool applied;
    };
    const std::optional<QString> none;
    const QString u = QStringLiteral("u"), v = QStringLiteral("v");
    // The two forms differ in one row of this table: nothing stored while an owner is expected.
    // Relaxed lets that write through and exact refuses it. Once an owner is stored, both demand
    // the same one, and expecting none is refused.
    const Case cases[] = {
        {"relaxed, nothing stored, none expected", none, none, Guard::relaxed, true},
        {"relaxed, nothing stored, one expected", none, u, Guard::relaxed, true},
        {"relaxed, same owner", u, u, Guard::relaxed, true},
        {"relaxed, other owner", u, v, Guard::relaxed, false},
        {"relaxed, owner stored, none expected", u, none, Guard::relaxed, false},
        {"exact, nothing stored, none expected", none, none, Guard::exact, true},
        {"exact, nothing stored, one expected", none, u, Guard::exact, false},
        {"exact, same owner", u, u, Guard::exact, true},
        {"exact, other owner", u, v, Guard::exact, false},
        {"exact, owner stored, none expected", u, none, Guard::exact, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir here;
        auto store = openStore(here.path());
        if (c.stored) {
            ASSERT_TRUE(runTask(store->prepareAccount(c.stored)));
        }
        const qint64 generation = runTask(store->sessionGeneration());
        EXPECT_EQ(favoriteWrite(*store, generation, c.expected, c.form), c.applied);
        EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM favorite")), c.applied ? 1 : 0);
        // Every guarded write makes these checks: one read of the account row.
        EXPECT_EQ(runTask(store->queue().access([&](Database& db) {
                      // The difference of the statement counter covers just the checks made on
                      // this connection. A second query added to accountChecks would show up here
                      // as 2 and would be paid for by the guarded writes that call it.
                      const quint64 before = db.statementsRun();
                      store->accountChecks(db, ChatStore::Expected(generation, c.expected), c.form);
                      return db.statementsRun() - before;
                  })),
                  1u);
        // Whatever the owner, a generation from before a wipe or an unreadable one is refused.
        EXPECT_FALSE(favoriteWrite(*store, -1, c.expected, c.form));
        // In a new store the generation is 0, so -1 and 1 are tried. Neither may pass, even in the
        // cases where the owner fits: the generation is compared for equality, and a higher one is
        // no better than a lower one.
        EXPECT_FALSE(favoriteWrite(*store, generation + 1, c.expected, c.form));
    }
}

TEST_F(ChatStoreTest, AWriteCapturedBeforeAWipeIsRefused)
{
    auto store = openStore(folder());
    ASSERT_TRUE(runTask(store->prepareAccount(QStringLiteral("u"))));
    const qint64 captured = runTask(store->sessionGeneration());
    ASSERT_TRUE(runTask(store->prepareAccount(QStringLiteral("v"))));
    EXPECT_FALSE(favoriteWrite(*store, captured, QStringLiteral("u"), Guard::relaxed));
    // Naming the new owner does not rescue the write. Its data was gathered at generation 0,
    // before the wipe, and could belong to the previous account; captured + 1 with the same owner
    // passes below.
    EXPECT_FALSE(favoriteWrite(*store, captured, QStringLiteral("v"), Guard::relaxed));
    EXPECT_TRUE(favoriteWrite(*store, captured + 1, QStringLiteral("v"), Guard::relaxed));
}

TEST_F(ChatStoreTest, TheLeaseIsHeldFromTheChecksUntilTheTransactionHasEnded)
{
    auto store = openStore(folder());
    const QString path = folder() + u'/' + ChatStore::fileName;
    for (const bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "refused" : "applied");
        std::vector<QString> events;
        // On unlock, another connection tries to start a write: it can only while
        // the store's transaction is over.
        auto writerFree = [&path] {
            sqlite3* other = nullptr;
            sqlite3_open_v2(path.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr);
            // This connection sets no busy timeout, so BEGIN IMMEDIATE fails at once while the
            // store holds the write lock instead of waiting for it. On success the ROLLBACK gives
            // the lock straight back; after a failed BEGIN, sqlite3_exec stops and does not reach
            // it.
            const bool free = sqlite3_exec(other, "BEGIN IMMEDIATE; ROLLBACK;", nullptr, nullptr, nullptr) == SQLITE_OK;
            sqlite3_close(other);
            return free;
        };
        CapturedAuthCommit084 commit{[&] {
            events.push_back(QStringLiteral("acquire"));
            return std::make_shared<AuthCommitLease084>([&] {
                events.push_back(writerFree() ? QStringLiteral("unlock after the end") : QStringLiteral("unlock inside"));
            });
        }};
        // The new database is at generation 0, so expecting 99 makes accountChecks refuse. Both
        // passes must give the same sequence of events, because a refused write has to end its
        // transaction before the lease is let go too.
        const qint64 generation = refuse ? 99 : 0;
        ChatStore::Expected expected{generation, std::nullopt, commit, {}, {}};
        const auto result = runTask(store->guardedWrite<int>(std::move(expected), [&](Database& db, const ChatStore::Expected& e) {
            events.push_back(QStringLiteral("checks"));
            if (!store->accountChecks(db, e, Guard::relaxed))
                return std::make_pair(0, false);
            db.execute(QStringLiteral("INSERT OR REPLACE INTO favorite VALUES ('x')"));
            return std::make_pair(1, true);
        }));
        EXPECT_EQ(result.applied, !refuse);
        EXPECT_EQ(events, (std::vector<QString>{"acquire", "checks", "unlock after the end"}));
    }
}

TEST_F(ChatStoreTest, ARefusedLeaseThrowsAndWritesNothing)
{
    auto store = openStore(folder());
    bool bodyRan = false;
    CapturedAuthCommit084 commit{[]() -> std::shared_ptr<AuthCommitLease084> { throw CancellationError(); }};
    // The prelude would leave a row of its own. The count of zero at the end therefore covers the
    // hook as well as the body: it either did not run or was rolled back.
    ChatStore::Expected expected{0, std::nullopt, commit,
                                    [](Database& db) { db.execute(QStringLiteral("INSERT INTO favorite VALUES ('prelude')")); },
                                    {}};
    EXPECT_THROW(runTask(store->guardedWrite<int>(std::move(expected), [&](Database&, const ChatStore::Expected&) {
                     bodyRan = true;
                     return std::make_pair(1, true);
                 })),
                 CancellationError);
    EXPECT_FALSE(bodyRan);
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM favorite")), 0);
}

TEST_F(ChatStoreTest, HooksRunInsideTheTransactionAndAFailingOneRollsBack)
{
    auto store = openStore(folder());
    // The hook captures just the pointer to the id. That holds because the callers pass string
    // literals, which live as long as the program; the characters of a temporary string would be
    // gone when the hook runs.
    auto insert = [](const char* id) {
        return [id](Database& db) { db.execute(QStringLiteral("INSERT INTO favorite VALUES (?)"), QString::fromLatin1(id)); };
    };
    auto body = [](Database& db, const ChatStore::Expected&) {
        db.execute(QStringLiteral("INSERT INTO favorite VALUES ('body')"));
        return std::make_pair(1, true);
    };
    ChatStore::Expected both{0, std::nullopt, std::nullopt, insert("prelude"), insert("preCommit")};
    EXPECT_TRUE(runTask(store->guardedWrite<int>(both, body)).applied);
    // Three rows, one each from the prelude, the body and the pre-commit hook, show that all of
    // them ran and were committed together.
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM favorite")), 3);

    exec(*store, QStringLiteral("DELETE FROM favorite"));
    // The body has already inserted its row when this hook throws, so the later count of zero can
    // come only from a rollback. The exception reaches the caller with its own type, not as a
    // refused result.
    ChatStore::Expected failing{0, std::nullopt, std::nullopt, {}, [](Database&) { throw std::runtime_error("hook"); }};
    EXPECT_THROW(runTask(store->guardedWrite<int>(failing, body)), std::runtime_error);
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM favorite")), 0);

    // A refusing body skips the pre-commit hook.
    int preCommits = 0;
    ChatStore::Expected counted{0, std::nullopt, std::nullopt, {}, [&](Database&) { ++preCommits; }};
    EXPECT_FALSE(runTask(store->guardedWrite<int>(counted, [](Database&, const ChatStore::Expected&) {
                             return std::make_pair(7, false);
                         })).applied);
    EXPECT_EQ(preCommits, 0);
}

// A claim whose wipe fails must not leave the previous account's rows under the new owner.
TEST_F(ChatStoreTest, AFailedWipeNeverHandsThePreviousAccountsRowsToTheNewOwner)
{
    auto store = openStore(folder());
    ASSERT_TRUE(runTask(store->prepareAccount(QStringLiteral("u"))));
    fillEveryTable(*store);
    // The trigger aborts the wipe's DELETE on this table. It fires for each deleted row, so it
    // needs the message row that fillEveryTable has just stored; with an empty table the wipe
    // would succeed.
    exec(*store, QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON message BEGIN SELECT RAISE(ABORT, 'kept'); END"));

    EXPECT_FALSE(runTask(store->prepareAccount(QStringLiteral("v"))));
    // Owner, generation and rows are as they were before the attempt, so the wipe and the change
    // of owner stand or fall together. A claim that kept one half would show v beside rows of u.
    EXPECT_EQ(accountRow(*store), std::make_pair(qint64(0), std::optional<QString>(QStringLiteral("u"))));
    EXPECT_EQ(rowsInWipedTables(*store), 12);
    // Until a claim succeeds nobody writes: not the new owner, not the previous one.
    EXPECT_EQ(runTask(store->sessionGeneration()), -1);
    // Generation 0 still matches the row in the file, and for u the owner matches too. The refusal
    // therefore comes from the store remembering the failed claim, not from a comparison with
    // chatSession.
    EXPECT_FALSE(favoriteWrite(*store, 0, QStringLiteral("v"), Guard::relaxed));
    EXPECT_FALSE(favoriteWrite(*store, 0, QStringLiteral("u"), Guard::relaxed));

    exec(*store, QStringLiteral("DROP TRIGGER keep"));
    EXPECT_TRUE(runTask(store->prepareAccount(QStringLiteral("v"))));
    // The failed attempt did not use up a generation: the successful claim moves it from 0 to 1.
    // It also ends the blocked state, so sessionGeneration answers with the stored value again.
    EXPECT_EQ(accountRow(*store), std::make_pair(qint64(1), std::optional<QString>(QStringLiteral("v"))));
    EXPECT_EQ(rowsInWipedTables(*store), 0);
    EXPECT_EQ(runTask(store->sessionGeneration()), 1);
    EXPECT_TRUE(favoriteWrite(*store, 1, QStringLiteral("v"), Guard::relaxed));
}

TEST_F(ChatStoreTest, AFailedClearStopsEveryGuardedWriteUntilAWipeSucceeds)
{
    auto store = openStore(folder());
    ASSERT_TRUE(runTask(store->prepareAccount(QStringLiteral("u"))));
    fillEveryTable(*store);
    exec(*store, QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON chat BEGIN SELECT RAISE(ABORT, 'kept'); END"));
    EXPECT_FALSE(runTask(store->clear()));
    EXPECT_EQ(accountRow(*store), std::make_pair(qint64(0), std::optional<QString>(QStringLiteral("u"))));
    EXPECT_EQ(runTask(store->sessionGeneration()), -1);
    EXPECT_FALSE(favoriteWrite(*store, 0, QStringLiteral("u"), Guard::relaxed));

    exec(*store, QStringLiteral("DROP TRIGGER keep"));
    EXPECT_TRUE(runTask(store->clear()));
    EXPECT_EQ(runTask(store->sessionGeneration()), 1);
    // A successful clear leaves no owner, so expecting u passes under the relaxed form, as in
    // "nothing stored, one expected". The exact form would refuse here until the account is
    // claimed again.
    EXPECT_TRUE(favoriteWrite(*store, 1, QStringLiteral("u"), Guard::relaxed));
}

// After a wipe the outbox folder is a new one; it is still ours, so removals that
// check its identity must go on working.
TEST_F(ChatStoreTest, TheOutboxIdentityIsTakenAgainAfterAWipe)
{
    auto store = openStore(folder());
    ASSERT_TRUE(store->outbox().identity().has_value());
    EXPECT_EQ(store->outbox().identity(), PrivateFiles::identity(store->outbox().directory()));
    ASSERT_TRUE(runTask(store->prepareAccount(QStringLiteral("u"))));
    const std::vector<std::pair<const char*, std::function<bool()>>> wipes = {
        {"clear", [&] { return runTask(store->clear()); }},
        {"owner change", [&] {
             // The clear before this case has left the file without an owner, so claiming it for v
             // directly would wipe nothing. The first call makes u the owner again, and the second
             // is then a real change of owner.
             return runTask(store->prepareAccount(QStringLiteral("u"))) && runTask(store->prepareAccount(QStringLiteral("v")));
         }},
    };
    for (const auto& [name, wipe] : wipes) {
        SCOPED_TRACE(name);
        // Holding the old folder open keeps its inode from being reused by the new one.
        const int old = ::open(QFile::encodeName(store->outbox().directory()).constData(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(old, 0);
        const auto before = store->outbox().identity();
        ASSERT_TRUE(wipe());
        // The path of the outbox is the same before and after, so only the identity can tell the
        // two folders apart. It must change with the wipe and must then agree with what is on
        // disk, or isCurrent would refuse the store's own folder.
        EXPECT_NE(store->outbox().identity(), before);
        EXPECT_EQ(store->outbox().identity(), PrivateFiles::identity(store->outbox().directory()));
        EXPECT_TRUE(store->outbox().isCurrent());
        ::close(old);
    }
}

TEST_F(ChatStoreTest, FilesAndFoldersArePrivateWhateverTheUmask)
{
    // With a umask of 0 the system takes nothing away from the requested modes, so private modes
    // can come only from the code that creates the files. The umask belongs to the whole process,
    // so it is put back as soon as they exist.
    const mode_t saved = ::umask(0);
    std::unique_ptr<ChatStore> store;
    const QString nested = folder() + QStringLiteral("/deeper");
    store = openStore(nested);
    // A write makes sure that there is a log, so the -wal and -shm files exist when their modes
    // are checked below. SQLite gives them the mode of the database file, which is why that file
    // must be private first.
    exec(*store, QStringLiteral("INSERT INTO favorite VALUES ('x')"));
    ::umask(saved);
    const QString file = nested + u'/' + ChatStore::fileName;
    EXPECT_EQ(modeOf(folder()), 0700);
    EXPECT_EQ(modeOf(nested), 0700);
    EXPECT_EQ(modeOf(store->outbox().directory()), 0700);
    EXPECT_EQ(modeOf(file), 0600);
    EXPECT_EQ(modeOf(file + QStringLiteral("-wal")), 0600);
    EXPECT_EQ(modeOf(file + QStringLiteral("-shm")), 0600);

    // A folder and file left open to others by an earlier version are closed again.
    store.reset();
    // The store is closed at this point and then opened on the loosened folder and file. Modes set
    // at creation alone would not pass; opening has to tighten what is already there.
    ASSERT_EQ(::chmod(QFile::encodeName(nested).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    store = openStore(nested);
    EXPECT_EQ(modeOf(nested), 0700);
    EXPECT_EQ(modeOf(file), 0600);

    // The outbox folder made again by a wipe is private too.
    ::umask(0);
    EXPECT_TRUE(runTask(store->clear()));
    ::umask(saved);
    EXPECT_EQ(modeOf(store->outbox().directory()), 0700);
}

TEST_F(ChatStoreTest, AnInMemoryStoreStartsEmptyWithItsGivenOutbox)
{
    const QString outbox = dir.filePath(QStringLiteral("outbox"));
    auto store = runTask(ChatStore::openInMemory(outbox));
    EXPECT_TRUE(store->isInMemory());
    EXPECT_EQ(store->outbox().directory(), outbox);
    EXPECT_EQ(modeOf(outbox), 0700);
    EXPECT_EQ(runTask(store->sessionGeneration()), 0);
    EXPECT_TRUE(runTask(store->prepareAccount(QStringLiteral("u"))));
    EXPECT_TRUE(favoriteWrite(*store, 0, QStringLiteral("u"), Guard::relaxed));
    // The rows stay in memory, so no database file may turn up in the folder. The outbox is a real
    // folder even so, because the staged files in it are not part of the database.
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.sqlite*")}, QDir::Files).isEmpty());
}

// --- the default place and its fallback ---

class ChatStoreDefaultTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        // The optional keeps an unset variable apart from one set to an empty value; TearDown
        // removes the first and writes back the second. Both variables affect the whole process
        // and would otherwise leak into later tests.
        for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"})
            saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        runtime = home.path() + QStringLiteral("/runtime");
        temp = home.path() + QStringLiteral("/tmp");
        QDir().mkpath(runtime);
        QDir().mkpath(temp);
        ::chmod(QFile::encodeName(runtime).constData(), 0700);
        // Both variables now point below the temporary home, so the fallback tests neither depend
        // on the machine's own runtime folder nor leave anything in it. The runtime folder has
        // mode 0700 because one open to others is passed over.
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        qputenv("TMPDIR", temp.toUtf8());
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    // Makes the default folder unusable: a file where the folder should be.
    void breakDefaultFolder()
    {
        QFile blocker(ChatStore::defaultDirectory());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
public:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved;
    QString runtime, temp;
};

TEST_F(ChatStoreDefaultTest, TheDefaultFolderIsTheUsersDataFolder)
{
    EXPECT_EQ(ChatStore::defaultDirectory(), home.dataHome() + QStringLiteral("/qelt"));
    EXPECT_FALSE(QFile::exists(ChatStore::defaultDirectory())); // nothing is created by asking
    auto opened = runTask(ChatStore::openDefault());
    ASSERT_TRUE(opened.store);
    EXPECT_FALSE(opened.fileError);
    EXPECT_FALSE(opened.store->isInMemory());
    EXPECT_EQ(opened.store->outbox().directory(), home.dataHome() + QStringLiteral("/qelt/chat_outbox"));
    EXPECT_TRUE(QFile::exists(home.dataHome() + QStringLiteral("/qelt/chats.sqlite")));
}

TEST_F(ChatStoreDefaultTest, TheFallbackOutboxIsANewPrivateFolderNeverAFixedSharedName)
{
    struct Case {
        const char* name;
        std::function<void(ChatStoreDefaultTest&)> prepare;
        bool underRuntime;
    };
    // The prepare steps change the environment or the mode of the runtime folder. With a private
    // runtime folder the outbox goes there; when that is unset or has mode 0755, it goes to the
    // temporary folder instead.
    const Case cases[] = {
        {"runtime folder", [](ChatStoreDefaultTest&) {}, true},
        {"no runtime folder", [](ChatStoreDefaultTest&) { qunsetenv("XDG_RUNTIME_DIR"); }, false},
        {"runtime folder open to others",
         [](ChatStoreDefaultTest& t) { ::chmod(QFile::encodeName(t.runtime).constData(), 0755); }, false},
    };
    breakDefaultFolder();
    // Someone else's folder of the old fixed name must not be used.
    QDir().mkpath(temp + QStringLiteral("/chat_outbox"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare(*this);
        auto first = runTask(ChatStore::openDefault());
        // The second store is opened while the first is still alive. Two fallback stores at once
        // must get different folders, or the files staged by one could be mixed up with those of
        // the other.
        auto second = runTask(ChatStore::openDefault());
        ASSERT_TRUE(first.store && second.store);
        ASSERT_TRUE(first.fileError);
        // The caller gets a working in-memory store and the reason why the file could not be used,
        // side by side. The fallback does not hide the error, so it can still be shown.
        EXPECT_EQ(first.fileError->kind(), ChatStoreOpenError::Kind::folderUnavailable);
        EXPECT_TRUE(first.store->isInMemory());
        const QString outbox = first.store->outbox().directory();
        EXPECT_TRUE(outbox.startsWith((c.underRuntime ? runtime : temp) + QStringLiteral("/qelt-chat_outbox-"))) << outbox.toStdString();
        EXPECT_NE(outbox, second.store->outbox().directory());
        EXPECT_NE(outbox, temp + QStringLiteral("/chat_outbox"));
        EXPECT_EQ(modeOf(outbox), 0700);
        EXPECT_TRUE(first.store->outbox().isCurrent());
        // Undoes what the case's prepare step did to the variable and to the folder's mode, so the
        // next case starts from the same state.
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        ::chmod(QFile::encodeName(runtime).constData(), 0700);
    }
}

// --- files it cannot use ---

namespace {

// A store file with some rows, closed (its log folded back into it).
void makeValidFile(const QString& folder, int rows)
{
    auto store = openStore(folder);
    // Rows of 500 bytes fit about seven to a page of 4096 bytes, so 400 of them make over fifty
    // pages, enough for a cut to fall among real data. The blobs are filler and are not meant to
    // decode as messages.
    runTask(store->queue().write([rows](Database& db) {
        for (int i = 0; i < rows; ++i)
            db.execute(QStringLiteral("INSERT INTO message VALUES (?, 'c', ?, 0, ?)"), QString::number(i), double(i),
                       QByteArray(500, 'x'));
    }));
}

} // namespace

TEST_F(ChatStoreTest, AFileItCannotUseIsReportedAndLeftAsItWas)
{
    using Kind = ChatStoreOpenError::Kind;
    struct Case {
        const char* name;
        std::function<void(const QString& folder, const QString& file)> prepare;
        Kind kind;
    };
    auto write = [](const QString& file, const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    auto truncateTo = [](const QString& file, std::function<qint64(qint64)> size) {
        QFile f(file);
        ASSERT_TRUE(f.resize(size(f.size())));
    };
    auto withDatabase = [](const QString& file, const char* sql) {
        Database db(file, {});
        db.execute(QString::fromLatin1(sql));
    };
    const Case cases[] = {
        {"text", [&](const QString&, const QString& f) { write(f, "these are not the messages\n"); }, Kind::damagedFile},
        {"random bytes", [&](const QString&, const QString& f) {
             QByteArray bytes(8192, '\0');
             // The bytes follow a fixed formula, so the file is the same on every run. The first
             // one is 13, which cannot be the start of the text that opens a SQLite file.
             for (int i = 0; i < bytes.size(); ++i)
                 bytes[i] = char((i * 7919 + 13) % 251);
             write(f, bytes);
         }, Kind::damagedFile},
        {"cut inside the header", [&](const QString& d, const QString& f) {
             makeValidFile(d, 10);
             // A SQLite file begins with a header of 100 bytes, so 60 bytes do not even hold that.
             truncateTo(f, [](qint64) { return 60; });
         }, Kind::damagedFile},
        {"cut to half its pages", [&](const QString& d, const QString& f) {
             makeValidFile(d, 400);
             // The integer divisions round down to a whole page: a file of 61 pages has 249856
             // bytes, half is 124928, and 30 pages or 122880 bytes remain. The size looks
             // plausible by itself; the damage shows against the page count in the header, and no
             // journal lies beside the file to restore the rest.
             truncateTo(f, [](qint64 s) { return s / 2 / 4096 * 4096; });
         }, Kind::damagedFile},
        {"cut inside a page", [&](const QString& d, const QString& f) {
             makeValidFile(d, 400);
             // Taking 100 bytes off leaves a size that is no multiple of the page size, so the
             // last page is incomplete.
             truncateTo(f, [](qint64 s) { return s - 100; });
         }, Kind::damagedFile},
        {"an unknown migration", [&](const QString& d, const QString& f) {
             makeValidFile(d, 1);
             // The user_version is left as it was here, so the unknown name alone has to give the
             // file away. The next case is the reverse: known names with a version one above the
             // number of migrations, 11 for the present ten.
             withDatabase(f, "INSERT INTO qelt_migrations VALUES ('fromTheFuture200')");
         }, Kind::newerSchema},
        {"a higher user_version", [&](const QString& d, const QString& f) {
             makeValidFile(d, 1);
             const QByteArray higher = "PRAGMA user_version = "
                 + QByteArray::number(qsizetype(ChatStoreSchema::migrator().migrations().size()) + 1);
             withDatabase(f, higher.constData());
         }, Kind::newerSchema},
        {"a foreign table in the way", [&](const QString&, const QString& f) {
             // The file is sound but not the store's: it has a chat table and no record of
             // migrations. The migrator starts from the first step and meets a name already taken,
             // which must end as a failed migration with the foreign row still in place.
             withDatabase(f, "CREATE TABLE chat (something TEXT); INSERT INTO chat VALUES ('theirs')");
         }, Kind::migrationFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir here;
        const QString file = here.path() + u'/' + ChatStore::fileName;
        c.prepare(here.path(), file);
        const QByteArray before = bytesOf(file);
        // bytesOf also returns empty bytes for a file it cannot read, so two failed reads would
        // compare as equal. This makes sure that there is real content to compare.
        ASSERT_FALSE(before.isEmpty());
        try {
            openStore(here.path());
            ADD_FAILURE() << "opened";
        } catch (const ChatStoreOpenError& e) {
            EXPECT_EQ(e.kind(), c.kind) << e.description().toStdString();
            EXPECT_EQ(e.path(), file);
            EXPECT_FALSE(e.userMessage().isEmpty());
            // The text is the stem of the Russian word for messages without its ending, so it is
            // found in whatever grammatical case the sentence uses.
            EXPECT_TRUE(e.userMessage().contains(QStringLiteral("сообщени"), Qt::CaseInsensitive)) << e.userMessage().toStdString();
        }
        // The whole content is compared, so even a small change to the header counts, such as the
        // version bytes that SQLite rewrites when a file is switched to WAL.
        EXPECT_EQ(bytesOf(file), before);
        EXPECT_TRUE(QFile::exists(file));
    }
}

TEST_F(ChatStoreTest, EveryKindOfOpenErrorHasItsOwnRussianText)
{
    using Kind = ChatStoreOpenError::Kind;
    QSet<QString> texts;
    for (Kind kind : {Kind::folderUnavailable, Kind::damagedFile, Kind::newerSchema, Kind::openFailed,
                      Kind::migrationFailed}) {
        const QString text = ChatStoreOpenError(kind, QString(), QString()).userMessage();
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("[а-яА-Я]")))) << text.toStdString();
        texts.insert(text);
    }
    // Equal texts fall together in the set, so five entries mean that no two kinds share one. A
    // new kind has to be added to the loop and to this number to be covered.
    EXPECT_EQ(texts.size(), 5);
}

TEST_F(ChatStoreTest, AWipeWakesObserversOfTheWipedTables)
{
    auto store = openStore(folder());
    fillEveryTable(*store);
    std::vector<qint64> seen;
    // The values are collected in a vector declared before the observation, so it outlives the
    // observation and the callback cannot write to a destroyed one. The store is declared earlier
    // still and goes last.
    Observation observation = store->queue().observe<qint64>(
        {QStringLiteral("message")},
        [](Database& db) { return db.scalarInt64(QStringLiteral("SELECT count(*) FROM message")).value_or(-1); },
        [&](const qint64& n) { seen.push_back(n); });
    // The first value arrives without any change to the table: it is the count of 1 at the time of
    // subscribing. Waiting for it before the clear keeps the two from merging into a single report
    // of 0.
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
    EXPECT_TRUE(runTask(store->clear()));
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (std::vector<qint64>{1, 0}));
}

// Owners and chat identifiers come from the server: every one is bound, compared as
// exact text, never matched as a pattern.
TEST_F(ChatStoreTest, ServerIdentifiersAreStoredAndComparedExactly)
{
    struct Case {
        QString id;
        QString lookalike; // equal under LIKE or a careless comparison, different as text
    };
    // As a LIKE pattern 100% would match 1000 and a_b would match axb. The doubled quote is what
    // careless escaping would store, Ёжик and ёжик differ in case outside ASCII, and the two emoji
    // share the first half of their UTF-16 pair. The last id would end the statement if it were
    // pasted into SQL.
    const Case cases[] = {
        {QStringLiteral("o'brien"), QStringLiteral("o''brien")},
        {QStringLiteral("100%"), QStringLiteral("1000")},
        {QStringLiteral("a_b"), QStringLiteral("axb")},
        {QStringLiteral("back\\slash"), QStringLiteral("back/slash")},
        {QStringLiteral("Ёжик"), QStringLiteral("ёжик")},
        {QStringLiteral("🙂"), QStringLiteral("🙃")},
        {QStringLiteral("\"; DROP TABLE chatSession; --"), QStringLiteral("\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        QTemporaryDir here;
        auto store = openStore(here.path());
        ASSERT_TRUE(runTask(store->prepareAccount(c.id)));
        EXPECT_EQ(accountRow(*store), std::make_pair(qint64(0), std::optional<QString>(c.id)));
        EXPECT_TRUE(favoriteWrite(*store, 0, c.id, Guard::exact));
        EXPECT_FALSE(favoriteWrite(*store, 0, c.lookalike, Guard::exact));
        // The relaxed form is refused as well because an owner is stored. It is lenient only
        // towards a database without one, not towards an owner that merely looks alike.
        EXPECT_FALSE(favoriteWrite(*store, 0, c.lookalike, Guard::relaxed));

        // One of the two times is absent, so the round trip also covers a NULL column, which has
        // to come back as absent and not as time zero.
        const ChatReadState state{Date{1'000'000}, std::nullopt};
        // The id serves both as the chat and as the expected owner, so the same difficult text
        // passes through the account check, the insert and the lookup.
        EXPECT_EQ(runTask(store->readStates().advanceReadStateTransaction(c.id, state, {0, c.id})), state);
        EXPECT_EQ(runTask(store->readStates().loadReadState(c.id)), state);
        EXPECT_EQ(runTask(store->readStates().loadReadState(c.lookalike)), std::nullopt);

        // The same owner again wipes nothing; the lookalike is another account.
        ASSERT_TRUE(runTask(store->prepareAccount(c.id)));
        EXPECT_EQ(runTask(store->sessionGeneration()), 0);
        ASSERT_TRUE(runTask(store->prepareAccount(c.lookalike)));
        EXPECT_EQ(accountRow(*store), std::make_pair(qint64(1), std::optional<QString>(c.lookalike)));
        // The favourite and the read state written above are gone, so the lookalike was treated as
        // a real change of owner, in line with the generation having moved to 1.
        EXPECT_EQ(rowsInWipedTables(*store), 0);
    }
}
