/*
 * Checks how a chat's inbox row in historyInbox120 is marked as needing a new window. An
 * invalidation creates the row or renews its revision, sets needsWindow, empties the stamp and the
 * verification time, and works out the anchor from the chat's stored messages. A hidden flag or
 * clear time passed with it also drops the chat's reply sources and gives the chat a new reply
 * scope. The functions take the caller's open database, so their changes are kept or rolled back
 * together with the rest of that write.
 */
#include "ChatStore/ChatInboxWindow120.h"
#include "ChatStore/StoredTime.h"

#include "ChatStoreTestSupport.h"
#include "Harness/TestTask.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// A row as read back from the table. The optional fields keep NULL apart from 0, which matters for
// the anchor and the clear mark.
struct InboxRow {
    QString revision;
    qint64 needsWindow = -1;
    std::optional<double> anchor;
    std::optional<QString> stamp;
    std::optional<double> verifiedAt;
    qint64 hidden = -1;
    std::optional<double> cleared;
};

class InboxInvalidationTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        // Chat c: server rows at 10 and 20, a newer pending row at 30. Chat d: pending only.
        exec(*store, QStringLiteral("INSERT INTO message VALUES ('a', 'c', 10.0, 0, x'7b7d'), ('b', 'c', 20.0, 0, x'7b7d'),"
                                    "('local_1', 'c', 30.0, 1, x'7b7d'), ('local_2', 'd', 5.0, 1, x'7b7d'),"
                                    "('z', 'other', 99.0, 0, x'7b7d')"));
    }

    void invalidate(const QString& chatId, std::optional<bool> hidden = std::nullopt,
                    std::optional<Date> clearedAt = std::nullopt)
    {
        // The arguments are captured by copy, so the queued write does not depend on the caller's
        // variables.
        runTask(store->queue().write([=](Database& db) {
            ChatInboxWindow120::invalidateInboxWindow120(db, chatId, hidden, clearedAt);
        }));
    }

    std::optional<InboxRow> row(const QString& chatId)
    {
        // The columns are read by position into the fields of InboxRow, so the SELECT list and the
        // struct must keep the same order. Parameters count from 1, columns from 0.
        return runTask(store->queue().read([chatId](Database& db) -> std::optional<InboxRow> {
            Statement s = db.statement(QStringLiteral(
                "SELECT revision, needsWindow, anchor, stamp, verifiedAt, hidden, cleared FROM historyInbox120 WHERE chatId = ?"));
            s.bind(1, chatId);
            if (!s.step())
                return std::nullopt;
            return InboxRow{s.text(0), s.int64(1), s.optionalReal(2), s.optionalText(3), s.optionalReal(4), s.int64(5),
                            s.optionalReal(6)};
        }));
    }
};

} // namespace

TEST_F(InboxInvalidationTest, AChatWithoutARowGetsOneThatNeedsAWindow)
{
    struct Case {
        const char* chat;
        std::optional<double> anchor;
    };
    const Case cases[] = {
        {"c", 20.0},          // the newest server row; the pending one does not count
        {"d", std::nullopt},  // pending rows only
        {"e", std::nullopt},  // no rows at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chat);
        // No flag and no clear time are given, so a new row must start as shown and without a
        // clear mark.
        invalidate(QString::fromLatin1(c.chat));
        const auto r = row(QString::fromLatin1(c.chat));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->revision.size(), 36);
        EXPECT_EQ(r->needsWindow, 1);
        EXPECT_EQ(r->anchor, c.anchor);
        EXPECT_EQ(r->hidden, 0);
        EXPECT_EQ(r->cleared, std::nullopt);
    }
}

TEST_F(InboxInvalidationTest, OnlyAWindowThatWasLoadedTakesTheNewestTimeAsItsAnchor)
{
    struct Case {
        const char* name;
        int needsWindow;
        std::optional<double> anchor;
    };
    // A loaded window at 7.0 takes the newest server time, 20.0, as its anchor. One still waiting
    // for a load keeps 7.0, so further invalidations before the load do not move it.
    const Case cases[] = {
        {"loaded window", 0, 20.0},
        {"window still waiting for a load", 1, 7.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stamp, the verification time and the hidden flag are all filled in, so the checks
        // can tell values that were emptied from values that were never set.
        exec(*store, QStringLiteral("DELETE FROM historyInbox120; INSERT INTO historyInbox120 (chatId, revision, needsWindow, "
                                    "anchor, stamp, verifiedAt, hidden) VALUES ('c', 'old', %1, 7.0, 's', 3.0, 1)")
                         .arg(c.needsWindow));
        invalidate(QStringLiteral("c"));
        const auto r = row(QStringLiteral("c"));
        ASSERT_TRUE(r);
        EXPECT_NE(r->revision, QStringLiteral("old"));
        EXPECT_EQ(r->needsWindow, 1);
        EXPECT_EQ(r->anchor, c.anchor);
        EXPECT_EQ(r->stamp, std::nullopt);
        EXPECT_EQ(r->verifiedAt, std::nullopt);
        EXPECT_EQ(r->hidden, 1); // only a given flag changes it
    }
}

TEST_F(InboxInvalidationTest, EveryInvalidationRenewsTheRevision)
{
    invalidate(QStringLiteral("c"));
    const QString first = row(QStringLiteral("c"))->revision;
    // The row already needs a window, so the revision is the only sign of this second
    // invalidation. It must change, or a load begun under the first one would still look current.
    invalidate(QStringLiteral("c"));
    EXPECT_NE(row(QStringLiteral("c"))->revision, first);
}

TEST_F(InboxInvalidationTest, TheClearMarkOnlyMovesForwardAndDropsTheAnchor)
{
    // The mark is stored 0.001 past the given time, so 50.0 becomes 50.001. The server rows at 10
    // and 20 lie before it and give no anchor.
    invalidate(QStringLiteral("c"), std::nullopt, at(50.0));
    auto r = row(QStringLiteral("c"));
    EXPECT_EQ(r->anchor, std::nullopt);
    ASSERT_TRUE(r->cleared);
    EXPECT_DOUBLE_EQ(*r->cleared, 50.001);

    // Makes the row look loaded again, with an anchor. Without a clear mark the next invalidation
    // would set the anchor to 20.0, so finding none shows that the mark decides.
    exec(*store, QStringLiteral("UPDATE historyInbox120 SET needsWindow = 0, anchor = 20.0"));
    // An earlier clear than the stored one: 40.001 is below 50.001, so the mark stays.
    invalidate(QStringLiteral("c"), std::nullopt, at(40.0));
    r = row(QStringLiteral("c"));
    EXPECT_EQ(r->anchor, std::nullopt);
    EXPECT_DOUBLE_EQ(*r->cleared, 50.001);

    invalidate(QStringLiteral("c"), std::nullopt, at(60.0));
    EXPECT_DOUBLE_EQ(*row(QStringLiteral("c"))->cleared, 60.001);
}

// Any given flag or clear time drops the chat's reply sources under a new scope, a showing of
// a chat shown already too; neither leaves them.
TEST_F(InboxInvalidationTest, AFlagOrAClearDropsOnlyThatChatsReplySources)
{
    struct Case {
        const char* name;
        std::optional<int> storedHidden; // none: no inbox row
        std::optional<bool> hidden;
        std::optional<Date> clearedAt;
        bool dropped;
        qint64 hiddenAfter;
    };
    // Whether something was given decides, not whether it changed anything: hiding a hidden chat
    // drops the sources as well, while leaving out both values keeps them even for a hidden chat.
    const Case cases[] = {
        {"neither", 0, std::nullopt, std::nullopt, false, 0},
        {"neither on a hidden chat", 1, std::nullopt, std::nullopt, false, 1},
        {"hidden", 0, true, std::nullopt, true, 1},
        {"hidden again", 1, true, std::nullopt, true, 1},
        {"shown again", 1, false, std::nullopt, true, 0},
        {"shown while shown", 0, false, std::nullopt, true, 0},
        {"shown without a row", std::nullopt, false, std::nullopt, true, 0},
        {"cleared", 0, std::nullopt, at(5.0), true, 0},
        {"cleared and shown while shown", 0, false, at(5.0), true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second chat has a scope, a source and a hidden row of its own, so a change that
        // forgot to filter by chat would show up there.
        exec(*store, QStringLiteral(
                         "DELETE FROM replyScope122; DELETE FROM replySource122; DELETE FROM historyInbox120;"
                         "INSERT INTO replyScope122 VALUES ('c', 'scope-c'), ('other', 'scope-o');"
                         "INSERT INTO replySource122 (chatId, id, revision, scope, owner, generation) VALUES "
                         "('c', 'r1', 'r', 'scope-c', 'u', 0), ('other', 'r2', 'r', 'scope-o', 'u', 0);"
                         "INSERT INTO historyInbox120 (chatId, revision, hidden) VALUES ('other', 'o', 1)"));
        // Without a stored flag the chat has no inbox row at all, and the invalidation has to
        // create one.
        if (c.storedHidden)
            exec(*store, QStringLiteral("INSERT INTO historyInbox120 (chatId, revision, hidden) VALUES ('c', 'old', %1)")
                             .arg(*c.storedHidden));
        invalidate(QStringLiteral("c"), c.hidden, c.clearedAt);
        EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM replySource122 WHERE chatId = 'c'")), c.dropped ? 0 : 1);
        EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM replySource122 WHERE chatId = 'other'")), 1);
        // Looks for the old scope by its revision: 0 means that it was replaced, so anything still
        // tied to the old scope no longer matches.
        EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM replyScope122 WHERE chatId = 'c' AND revision = 'scope-c'")),
                  c.dropped ? 0 : 1);
        EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM replyScope122 WHERE chatId = 'other' AND revision = 'scope-o'")),
                  1);
        EXPECT_EQ(row(QStringLiteral("c"))->hidden, c.hiddenAfter);
        // The revision is renewed in every case, also where the reply sources are kept.
        EXPECT_NE(row(QStringLiteral("c"))->revision, QStringLiteral("old"));
    }
    // A scope is made when the chat had none.
    invalidate(QStringLiteral("new"), true);
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT length(revision) FROM replyScope122 WHERE chatId = 'new'")), 36);
}

TEST_F(InboxInvalidationTest, EnsuringARowLeavesAnExistingOneAlone)
{
    exec(*store, QStringLiteral("INSERT INTO historyInbox120 (chatId, revision, needsWindow, anchor) VALUES ('c', 'kept', 0, 1.0)"));
    // One row exists and the other does not. The first must keep its revision, its loaded state
    // and its anchor, because ensuring a row, unlike invalidating it, must not ask for a new load.
    runTask(store->queue().write([](Database& db) {
        ChatInboxWindow120::ensureInboxRow120(db, QStringLiteral("c"));
        ChatInboxWindow120::ensureInboxRow120(db, QStringLiteral("d"));
    }));
    const auto c = row(QStringLiteral("c"));
    EXPECT_EQ(c->revision, QStringLiteral("kept"));
    EXPECT_EQ(c->needsWindow, 0);
    EXPECT_EQ(c->anchor, 1.0);
    const auto d = row(QStringLiteral("d"));
    ASSERT_TRUE(d);
    // The new row starts out waiting for a window, as nothing has been loaded for this chat yet.
    EXPECT_EQ(d->needsWindow, 1);
    EXPECT_EQ(d->anchor, std::nullopt);
}

TEST_F(InboxInvalidationTest, AFailureRollsBackTheCallersWholeWrite)
{
    // The row is written whether it is new or not.
    exec(*store, QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON historyInbox120 BEGIN SELECT RAISE(ABORT, 'no'); END;"
                                "CREATE TRIGGER refuseNew BEFORE INSERT ON historyInbox120 BEGIN SELECT RAISE(ABORT, 'no'); END"));
    EXPECT_THROW(runTask(store->queue().write([](Database& db) {
                     // This delete succeeds before the trigger refuses the inbox row. In SQLite,
                     // ABORT undoes only the failing statement, so the message comes back only if
                     // the error leaves the write and rolls back the whole transaction.
                     db.execute(QStringLiteral("DELETE FROM message WHERE id = 'a'"));
                     ChatInboxWindow120::invalidateInboxWindow120(db, QStringLiteral("c"), true, std::nullopt);
                 })),
                 DatabaseError);
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM message WHERE id = 'a'")), 1);
    EXPECT_EQ(row(QStringLiteral("c")), std::nullopt);
}

// An index over the flag would walk the server rows of every chat (without statistics
// SQLite chose the pending index for most "chatId = ? AND pending = 0" reads while it
// held every row); this one must stay on the chat-and-time index.
TEST_F(InboxInvalidationTest, TheNewestTimeIsFoundThroughTheChatAndTimeIndex)
{
    // Spreads 2000 rows over 50 chats, 40 in each. Only every hundredth is pending, 20 in all, so
    // nearly every row has pending = 0 and an index over that flag would narrow down almost
    // nothing.
    runTask(store->queue().write([](Database& db) {
        for (int i = 0; i < 2000; ++i)
            db.execute(QStringLiteral("INSERT INTO message VALUES (?, ?, ?, ?, x'7b7d')"), QStringLiteral("m%1").arg(i),
                       QStringLiteral("chat%1").arg(i % 50), double(i), i % 100 == 0);
    }));
    // Asks for the plan of the very statement that the class publishes, so a change to its SQL is
    // checked here too.
    const QStringList plan = runTask(store->queue().read([](Database& db) {
        return db.queryPlan(ChatInboxWindow120::newestServerTimeSQL);
    }));
    ASSERT_FALSE(plan.isEmpty());
    // A plan can have several lines, so they are joined for the search, and the whole plan is
    // printed if the index is not in it.
    EXPECT_TRUE(plan.join(u'\n').contains(QStringLiteral("message_chat_time"))) << plan.join(u'\n').toStdString();
}
