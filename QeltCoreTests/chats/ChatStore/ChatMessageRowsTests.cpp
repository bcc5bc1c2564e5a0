/*
 * Checks how chat messages are saved, loaded, trimmed and deleted in an SQLite store, looking at
 * the tables through raw SQL as well as through the store's own loaders. A typical test seeds rows
 * with put, save or exec, runs one operation to its end through runTask, then compares the rows
 * left as short strings such as "local_3*". Table-driven cases on the fixture share one store, so
 * the clearing, the seeding and sometimes the case order matter; the test with a second connection
 * opens a new store for each case instead. The closing tests read query plans too, to pin the
 * index that serves a statement.
 */
#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/ChatPendingRows.h"
#include "ChatStore/MessageSQL.h"
#include "ChatStore/StoredMessageRow.h"
#include "ChatStore/StoredTime.h"

#include "ChatStoreTestSupport.h"
#include "Harness/TestTask.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace qelt;
using namespace qelt::test;

namespace {

using Status = ChatMessage::Status;

ChatMessage message(const QString& id, const QString& chatId, double time, const QString& sender = QStringLiteral("u"),
                    Status status = Status::sent)
{
    return textMessage(id, chatId, time, sender, status);
}

// The sending status alone does not make a row pending: the id must start with "local_" as well,
// so callers pass such ids here.
ChatMessage pendingMessage(const QString& id, const QString& chatId, double time, const QString& sender = QStringLiteral("u"))
{
    return message(id, chatId, time, sender, Status::sending);
}

class MessageRowsTest : public StoreFixture {
protected:
    // With no generation the save is unconditional. A number makes it depend on the generation the
    // store holds.
    void save(const QString& chatId, std::vector<ChatMessage> messages, QStringList removed = {}, bool replace = false,
              std::optional<qint64> generation = std::nullopt)
    {
        runTask(
            store->messageRows().saveMessages(chatId, std::move(messages), std::move(removed), replace, generation));
    }

    // "id" or "id*" for a pending row, in id order.
    QStringList rows(const QString& chatId)
    {
        // Ids sort as text, not by time: local_5 at time 5 comes before s1 at time 1 in the
        // expected lists.
        return runTask(store->queue().read([chatId](Database& db) {
            Statement s = db.statement(QStringLiteral("SELECT id, pending FROM message WHERE chatId = ? ORDER BY id"));
            // Parameters are numbered from 1, while the columns read below are numbered from 0, as
            // in SQLite itself.
            s.bind(1, chatId);
            QStringList out;
            while (s.step())
                out << s.text(0) + (s.int64(1) ? QStringLiteral("*") : QString());
            return out;
        }));
    }

    // "chat/id" of every deleted reply source.
    QStringList tombstones()
    {
        // Reads every chat, so a tombstone left under an unexpected chat shows up in the
        // comparison too.
        return runTask(store->queue().read([](Database& db) {
            Statement s = db.statement(
                QStringLiteral("SELECT chatId, id FROM replySource122 WHERE deleted = 1 ORDER BY chatId, id"));
            QStringList out;
            while (s.step())
                out << s.text(0) + u'/' + s.text(1);
            return out;
        }));
    }
};

// Keeps the order it is given, so comparing the result also checks the order in which messages
// were loaded.
QStringList idsOf(const std::vector<ChatMessage>& messages)
{
    QStringList out;
    for (const ChatMessage& m : messages)
        out << m.id;
    return out;
}

// n server rows m0... of chat c at times 0, 1, ..., raw, for the trimming cases.
void fillServerRows(ChatStore& store, int n, const QString& chatId = QStringLiteral("c"))
{
    // The recursion counts i from 0 to n - 1: n = 1005 gives m0 to m1004, each with its number as
    // its time. Raw SQL is what lets a chat hold more than 1000 rows, since a save would trim it.
    // The chat id is pasted into the SQL text, so it must not contain a quote.
    exec(store, QStringLiteral("WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i + 1 < %1) "
                               "INSERT INTO message SELECT 'm' || i, '%2', i, 0, x'7b7d' FROM k")
                    .arg(n)
                    .arg(chatId));
}

} // namespace

TEST_F(MessageRowsTest, AWindowIsTheNewestRowsOldestFirstWithoutRowsThatDoNotDecode)
{
    // Row x is the newest of all but belongs to another chat, so it would push out c3 if the
    // window were not limited to chat c.
    put({message("a", "c", 1), message("b", "c", 2), message("c3", "c", 3), pendingMessage("local_4", "c", 4),
         message("e", "c", 5), message("x", "other", 9)});
    // Five rows compete for three places: times 3, 4 and 5 win, and they come back in rising order
    // although the choice is made from the newest end.
    EXPECT_EQ(idsOf(runTask(store->messageRows().loadMessages(QStringLiteral("c"), 3))), (QStringList{"c3", "local_4", "e"}));
    exec(*store, QStringLiteral("UPDATE message SET data = x'6e6f7420736f6e' WHERE id = 'local_4'"));
    // The undecodable row takes its place in the window; no older row fills in.
    EXPECT_EQ(idsOf(runTask(store->messageRows().loadMessages(QStringLiteral("c"), 3))), (QStringList{"c3", "e"}));
    EXPECT_EQ(runTask(store->messageRows().loadMessages(QStringLiteral("none"), 3)).size(), 0u);
}

TEST_F(MessageRowsTest, ARowIsPendingExactlyForALocalMessageThatWasNotSent)
{
    struct Case {
        const char* id;
        Status status;
        bool pending;
    };
    // Both halves of the rule are needed. local_3 has the prefix but was sent, s5 failed but has
    // no local id, and LOCAL_4 shows that the prefix is matched with its case. A failed message
    // counts as unsent, so local_2 is pending.
    const Case cases[] = {
        {"local_1", Status::sending, true},  {"local_2", Status::failed, true}, {"local_3", Status::sent, false},
        {"LOCAL_4", Status::sending, false}, {"s5", Status::failed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Each case has its own id, so rows of earlier cases can stay in the table.
        runTask(store->messageRows().upsert(message(QString::fromLatin1(c.id), "c", 1, "u", c.status)));
        EXPECT_EQ(scalar(*store, QStringLiteral("SELECT pending FROM message WHERE id = '%1'").arg(c.id)), c.pending);
    }
}

TEST_F(MessageRowsTest, ASaveTrimsTheChatToItsNewestRowsButNeverAPendingOne)
{
    struct Case {
        const char* name;
        int pendingNewest; // pending rows among the newest 1000
        int pendingOldest; // pending rows older than the newest 1000
        qint64 serverLeft;
        bool tied = false; // ten rows share each time, some across the boundary
    };
    // With 1005 rows the newest 1000 have times 5 to 1004. Ten pending rows at 995 to 1004 use up
    // ten of those places, leaving 990 server rows. Three pending rows at 0 to 2 lie outside and
    // survive anyway, so only the server rows at 3 and 4 go and 1000 remain.
    const Case cases[] = {
        {"server rows only", 0, 0, 1000},
        {"pending rows among the newest", 10, 0, 990},
        {"pending rows older than the newest", 0, 3, 1000},
        {"times tied across the boundary", 0, 0, 1000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(*store, QStringLiteral("DELETE FROM message"));
        fillServerRows(*store, 1005);
        // The id changes together with the flag, because a pending row has a "local_" id. A count
        // of 0 gives the bound 1005, which no row reaches.
        exec(*store, QStringLiteral("UPDATE message SET id = 'local_' || id, pending = 1 WHERE createdAt >= %1")
                         .arg(1005 - c.pendingNewest));
        exec(*store, QStringLiteral("UPDATE message SET id = 'local_' || id, pending = 1 WHERE createdAt < %1")
                         .arg(c.pendingOldest));
        // Must come after the two updates above, which pick rows by their original times. Rows 0
        // to 9 all move to time 10, rows 10 to 19 to time 20, and so on. Five rows are too many,
        // so the cut falls inside the group at time 10: half of it goes and the smallest time left
        // is still 10.
        if (c.tied)
            exec(*store, QStringLiteral("UPDATE message SET createdAt = CAST(createdAt / 10 AS INTEGER) * 10 + 10"));
        // The empty page adds and replaces nothing here, so whatever disappears was removed by the
        // trim.
        save(QStringLiteral("c"), {});
        EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM message WHERE pending = 0")), c.serverLeft);
        EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM message WHERE pending = 1")),
                  c.pendingNewest + c.pendingOldest);
        // The oldest server rows went: the newest 1000 of any kind stay.
        EXPECT_EQ(scalar(*store, QStringLiteral("SELECT min(createdAt) FROM message WHERE pending = 0")), c.tied ? 10 : 5);
    }
}

// A save that adds no more rows than it deletes skips the look for rows beyond the
// kept ones while the chat is known to hold no more than them. Whatever else writes
// message rows in between (this connection, another one, a rolled-back save) must make
// the next save look again.
TEST(MessageTrimTest, ASaveAfterAnyOtherWriteOfMessageRowsTrimsAgain)
{
    struct Case {
        const char* name;
        std::function<void(ChatStore&, const QString& file)> change; // leaves the chat above 1000 rows
    };
    // The extra row gets time 500.5, in the middle of the chat, so a correct trim removes m0 and
    // not the row just added.
    const Case cases[] = {
        {"a plain upsert", [](ChatStore& store, const QString&) { runTask(store.messageRows().upsert(message("extra", "c", 500.5))); }},
        {"a raw insert",
         [](ChatStore& store, const QString&) {
             exec(store, QStringLiteral("INSERT INTO message VALUES ('extra', 'c', 500.5, 0, x'7b7d')"));
         }},
        {"another connection",
         [](ChatStore&, const QString& file) {
             // This handle writes to the same file without passing through the store's queue or
             // its connection, so the store can learn of the new row only from the database.
             sqlite3* other = nullptr;
             // A failed ASSERT leaves only this lambda. The row count checked after the change
             // then ends the test.
             ASSERT_EQ(sqlite3_open_v2(file.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
             // Waits up to five seconds for a lock held by the store's connection instead of
             // failing at once.
             sqlite3_busy_timeout(other, 5000);
             EXPECT_EQ(sqlite3_exec(other, "INSERT INTO message VALUES ('extra', 'c', 500.5, 0, x'7b7d')", nullptr,
                                    nullptr, nullptr),
                       SQLITE_OK);
             sqlite3_close(other);
         }},
        {"a save rolled back after it saw at most 1000 rows",
         [](ChatStore& store, const QString&) {
             // The chat now holds 1002 rows. Inside the write below, m10 and m11 go and m999 is
             // only rewritten, which makes 1000. The rollback brings back 1002, so anything
             // remembered from inside that write would no longer be true.
             exec(store, QStringLiteral("INSERT INTO message VALUES ('extra', 'c', 500.5, 0, x'7b7d'), "
                                        "('extra2', 'c', 500.6, 0, x'7b7d')"));
             EXPECT_THROW(runTask(store.queue().write([](Database& db) {
                              // Two rows fewer and one more: it finds the chat within its 1000 rows.
                              ChatMessageRows::writeMessages(db, QStringLiteral("c"), {message("m999", "c", 999)},
                                                       {QStringLiteral("m10"), QStringLiteral("m11")}, false,
                                                       std::nullopt);
                              // The exception leaves the write callback, which undoes the whole
                              // write, and comes out again through runTask.
                              throw std::runtime_error("rolled back");
                          })),
                          std::runtime_error);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case keeps the extra rows, and anything a store remembers about
        // its chat, from reaching the next one. The directory is declared before the store, so it
        // is destroyed after it.
        QTemporaryDir dir;
        auto store = runTask(ChatStore::open(dir.path()));
        fillServerRows(*store, 1000);
        const std::vector<ChatMessage> newest = {message("m997", "c", 997), message("m998", "c", 998),
                                                 message("m999", "c", 999)};
        // Each of these saves replaces three rows with the same three. The first follows a raw
        // fill and has to look at the chat; the second repeats it with nothing written in between,
        // the situation in which the look may be skipped.
        runTask(store->messageRows().saveMessages(QStringLiteral("c"), newest, {}, false, std::nullopt));
        runTask(store->messageRows().saveMessages(QStringLiteral("c"), newest, {}, false, std::nullopt));
        ASSERT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM message WHERE chatId = 'c'")), 1000);
        c.change(*store, dir.filePath(ChatStore::fileName));
        // Confirms that the change really left too many rows. Without this, a change that did
        // nothing would let the checks below pass with no trim at all.
        ASSERT_GT(scalar(*store, QStringLiteral("SELECT count(*) FROM message WHERE chatId = 'c'")), 1000);
        runTask(store->messageRows().saveMessages(QStringLiteral("c"), newest, {}, false, std::nullopt));
        EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM message WHERE chatId = 'c'")), 1000);
        // Only m0 has a time below 1.
        EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM message WHERE createdAt < 1")), 0); // the oldest went
    }
}

TEST_F(MessageRowsTest, WhatASaveDeletesDependsOnReplaceAndAnOpenGap)
{
    struct Case {
        const char* name;
        bool gap;
        bool replace;
        std::vector<const char*> page; // ids of the page; times from the id's digit
        QStringList after;
    };
    // In the first case the page starts at time 3, so s3 and s4 are deleted, then s3 and n4 are
    // written: s4 is gone while s1 and s2 are too old to be touched. An empty page has no first
    // time and deletes nothing unless replace is set. local_5 is inside the range but stays
    // because it is pending.
    const Case cases[] = {
        // Without a gap, a page deletes the chat's server rows from its first time on.
        {"page", false, false, {"s3", "n4"}, {"local_5*", "n4", "s1", "s2", "s3"}},
        {"empty page", false, false, {}, {"local_5*", "s1", "s2", "s3", "s4"}},
        {"replace", false, true, {"n4"}, {"local_5*", "n4"}},
        {"replace with an empty page", false, true, {}, {"local_5*"}},
        // With a gap nothing is deleted; the page is added or overwritten.
        {"page with a gap", true, false, {"s3", "n4"}, {"local_5*", "n4", "s1", "s2", "s3", "s4"}},
        {"replace with a gap", true, true, {"n4"}, {"local_5*", "n4", "s1", "s2", "s3", "s4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The gap row has to go as well, or it would stop the deletes of a later case.
        exec(*store, QStringLiteral("DELETE FROM message; DELETE FROM historyGap"));
        // o3 has a time that the deletes in chat c cover, so it would vanish if they did not
        // compare the chat.
        put({message("s1", "c", 1), message("s2", "c", 2), message("s3", "c", 3), message("s4", "c", 4),
             pendingMessage("local_5", "c", 5), message("o3", "other", 3), pendingMessage("local_o", "other", 4)});
        // One gap row for the chat is enough to stop the deletes, with or without replace.
        if (c.gap)
            exec(*store, QStringLiteral("INSERT INTO historyGap VALUES ('c', 1.0, 't')"));
        std::vector<ChatMessage> page;
        for (const char* id : c.page) {
            const QString text = QString::fromLatin1(id);
            page.push_back(message(text, "c", text.right(1).toDouble()));
        }
        save(QStringLiteral("c"), page, {}, c.replace);
        EXPECT_EQ(rows(QStringLiteral("c")), c.after);
        EXPECT_EQ(rows(QStringLiteral("other")), (QStringList{"local_o*", "o3"}));
    }
}

TEST_F(MessageRowsTest, ThePageIsWrittenUnderTheChatOfTheSave)
{
    // The message names another chat, but the chat passed to the save decides where the row is
    // stored.
    save(QStringLiteral("c"), {message("s1", "elsewhere", 1)});
    EXPECT_EQ(rows(QStringLiteral("c")), QStringList{"s1"});
    EXPECT_EQ(rows(QStringLiteral("elsewhere")), QStringList());
}

TEST_F(MessageRowsTest, RemovedIdsDeleteServerRowsInAnyChat)
{
    put({message("s1", "c", 1), message("s2", "c", 2), pendingMessage("local_3", "c", 3), message("o1", "other", 1),
         pendingMessage("local_o", "other", 2)});
    // The list mixes a server row of this chat, one of another chat, two pending rows and an id
    // that was never stored. Only the two server rows are deleted, yet all five ids get
    // tombstones. The page is empty, so s2 is not affected.
    save(QStringLiteral("c"), {}, {"s1", "local_3", "o1", "local_o", "gone"});
    EXPECT_EQ(rows(QStringLiteral("c")), (QStringList{"local_3*", "s2"}));
    EXPECT_EQ(rows(QStringLiteral("other")), (QStringList{"local_o*"}));
    // Every removed id leaves a tombstone under the saved chat.
    EXPECT_EQ(tombstones(), (QStringList{"c/gone", "c/local_3", "c/local_o", "c/o1", "c/s1"}));
}

TEST_F(MessageRowsTest, ASaveUnderAnotherGenerationWritesNothingAtAll)
{
    struct Case {
        const char* name;
        std::optional<qint64> generation;
        bool written;
    };
    // The store is at generation 0 here, so 7 does not match. A mismatch holds back the page, the
    // removals and the tombstones together.
    const Case cases[] = {{"another generation", 7, false}, {"the stored generation", 0, true}, {"none given", std::nullopt, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Tombstones are cleared too, because the check below counts all of them.
        exec(*store, QStringLiteral("DELETE FROM message; DELETE FROM replySource122"));
        put({message("s1", "c", 1)});
        // s1 is older than the page's first time, 2, so only the list of removed ids can delete
        // it.
        save(QStringLiteral("c"), {message("n2", "c", 2)}, {"s1"}, false, c.generation);
        EXPECT_EQ(rows(QStringLiteral("c")), c.written ? QStringList{"n2"} : QStringList{"s1"});
        EXPECT_EQ(tombstones().size(), c.written ? 1 : 0);
    }
}

TEST_F(MessageRowsTest, ANewerCopyWithoutReplyKeepsTheStoredReply)
{
    ChatMessage withReply = message("s2", "c", 2);
    withReply.replyToId = QStringLiteral("s1");
    withReply.replyToText = QStringLiteral("quoted");
    withReply.replyToSender = QStringLiteral("Аня");
    put({withReply});
    ChatMessage fresh = message("s2", "c", 2);
    fresh.text = QStringLiteral("edited");
    // Replace clears the chat's server rows before the page is written, and the reply must carry
    // over all the same, while the text comes from the new copy.
    save(QStringLiteral("c"), {fresh}, {}, true);
    const auto row = stored(QStringLiteral("s2"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text, QStringLiteral("edited"));
    EXPECT_EQ(row->replyToId, QStringLiteral("s1"));
    EXPECT_EQ(row->replyToText, QStringLiteral("quoted"));
    EXPECT_EQ(row->replyToSender, QStringLiteral("Аня"));

    // The server copy of a local message takes the reply of the local copy it answers.
    ChatMessage local = pendingMessage("local_9", "c", 9);
    local.replyToId = QStringLiteral("s2");
    put({local});
    ChatMessage answer = message("s9", "c", 9);
    // The two ids differ, so clientId is the only link from the server copy to the local row that
    // holds the reply.
    answer.clientId = QStringLiteral("local_9");
    runTask(store->messageRows().upsert(answer));
    EXPECT_EQ(stored(QStringLiteral("s9"))->replyToId, QStringLiteral("s2"));
}

TEST_F(MessageRowsTest, AnAnsweredLocalMessageIsStoredAsItsServerCopy)
{
    ChatMessage answer = message("s7", "c", 7);
    answer.clientId = QStringLiteral("local_7");
    runTask(store->queue().write([answer](Database& db) {
        // The accepted answer is filed under the local id, which is how a later write of local_7
        // can find it.
        db.execute(QStringLiteral("INSERT INTO accepted VALUES (?, ?, ?, ?)"), QStringLiteral("local_7"), QStringLiteral("c"),
                   QStringLiteral("u"), StoredMessageRow::encodedMessage(answer));
    }));
    // The message arrives as pending under its local id but is stored as s7, without the pending
    // mark.
    runTask(store->messageRows().upsert(pendingMessage("local_7", "c", 7)));
    EXPECT_EQ(rows(QStringLiteral("c")), QStringList{"s7"});

    // A stored row of the server id is fresher than the accepted answer.
    ChatMessage edited = answer;
    edited.text = QStringLiteral("edited on the server");
    put({edited});
    // The same late write again, now with a stored s7 row. That row wins and keeps its edited
    // text.
    runTask(store->messageRows().upsert(pendingMessage("local_7", "c", 7)));
    EXPECT_EQ(rows(QStringLiteral("c")), QStringList{"s7"});
    EXPECT_EQ(stored(QStringLiteral("s7"))->text, QStringLiteral("edited on the server"));

    // In a window save the page replaces the stored rows first: the answer is written.
    save(QStringLiteral("c"), {pendingMessage("local_7", "c", 7)}, {}, false);
    EXPECT_EQ(rows(QStringLiteral("c")), QStringList{"s7"});
    // This is the text the helper gave the accepted answer: the save deleted the edited row from
    // time 7 on, so there was no fresher row left to prefer.
    EXPECT_EQ(stored(QStringLiteral("s7"))->text, QStringLiteral("text of s7"));
}

TEST_F(MessageRowsTest, AnAcceptedAnswerThatDoesNotDecodeBlocksNoSave)
{
    exec(*store, QStringLiteral("INSERT INTO accepted VALUES ('local_1', 'c', 'u', x'6e6f7420736f6e')"));
    // An unreadable answer is passed over and the message is stored as the pending row it came as;
    // s2 in the same page is saved as well.
    save(QStringLiteral("c"), {pendingMessage("local_1", "c", 1), message("s2", "c", 2)});
    EXPECT_EQ(rows(QStringLiteral("c")), (QStringList{"local_1*", "s2"}));
    exec(*store, QStringLiteral("DELETE FROM message"));
    // A single upsert takes its own path to the accepted answer, so it is checked apart from the
    // window save.
    runTask(store->messageRows().upsert(pendingMessage("local_1", "c", 1)));
    EXPECT_EQ(rows(QStringLiteral("c")), QStringList{"local_1*"});
}

TEST_F(MessageRowsTest, DeletingUpToADateKeepsPendingAndLocalRows)
{
    // local_sent is not pending and stays only because of its id, while LOCAL_1 and Local_x go as
    // server rows. A plain LIKE would not do for this prefix: in SQLite it ignores ASCII case by
    // default, and its underscore matches any character.
    put({message("s10", "c", 10), message("s10b", "c", 10.002), message("s5", "c", 5), pendingMessage("local_p", "c", 4),
         message("local_sent", "c", 3), message("LOCAL_1", "c", 2), message("Local_x", "c", 1), message("o", "other", 1)});
    runTask(store->messageRows().deleteMessages(QStringLiteral("c"), at(10)));
    // The very instant goes; two milliseconds later stays. Only the exact "local_"
    // prefix marks a local id.
    EXPECT_EQ(rows(QStringLiteral("c")), (QStringList{"local_p*", "local_sent", "s10b"}));
    EXPECT_EQ(rows(QStringLiteral("other")), QStringList{"o"});
    // A delete up to a date leaves the chat visible and marks it as needing a window. The delete
    // without a date, below, sets hidden.
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT hidden FROM historyInbox120 WHERE chatId = 'c'")), 0);
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT needsWindow FROM historyInbox120 WHERE chatId = 'c'")), 1);

    // With no date there is no upper bound, so s10b goes too, but pending and local rows still
    // stay.
    runTask(store->messageRows().deleteMessages(QStringLiteral("c")));
    EXPECT_EQ(rows(QStringLiteral("c")), (QStringList{"local_p*", "local_sent"}));
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT hidden FROM historyInbox120 WHERE chatId = 'c'")), 1);
}

TEST_F(MessageRowsTest, TheGuardedDeleteRunsOnlyForTheCapturedAccount)
{
    // Gives the store the owner u. The generation is still 0 afterwards, as the last case relies
    // on.
    ASSERT_TRUE(runTask(store->prepareAccount(QStringLiteral("u"))));
    struct Case {
        const char* name;
        qint64 generation;
        std::optional<QString> owner;
        bool applied;
    };
    // Each refused case differs from the stored account in one value, and a missing owner counts
    // as a mismatch. The applied case must stay last: its cleared mark is not reset between cases
    // and would upset the counts of any case after it.
    const Case cases[] = {
        {"another generation", 1, QStringLiteral("u"), false},
        {"another owner", 0, QStringLiteral("v"), false},
        {"no owner given", 0, std::nullopt, false},
        {"the captured account", 0, QStringLiteral("u"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put({message("s1", "c", 1), message("s9", "c", 9)});
        const bool applied =
            runTask(store->messageRows().deleteMessages(QStringLiteral("c"), at(5), ChatStore::Expected(c.generation, c.owner)));
        EXPECT_EQ(applied, c.applied);
        EXPECT_EQ(rows(QStringLiteral("c")), c.applied ? QStringList{"s9"} : (QStringList{"s1", "s9"}));
        EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM historyInbox120 WHERE cleared IS NOT NULL")),
                  c.applied ? 1 : 0);
    }
}

TEST_F(MessageRowsTest, DeletingOneMessageTombstonesItWhereverItIsKnown)
{
    put({message("s1", "c", 1), message("s2", "c", 2)});
    // Makes s1 known in chat d only as a reply source, and gives chat e a source whose id has no
    // message row anywhere.
    exec(*store, QStringLiteral("INSERT INTO replyScope122 VALUES ('d', 'scope-d');"
                                "INSERT INTO replySource122 (chatId, id, revision, scope, owner, generation, data) "
                                "VALUES ('d', 's1', 'r', 'scope-d', 'u', 0, x'7b7d'), ('e', 'only', 'r', 's', 'u', 0, NULL)"));
    // The call names no chat, so the chats come from what is stored: c from the message row and d
    // from the reply source. Chat e does not know s1 and gets no tombstone for it.
    runTask(store->messageRows().deleteMessage(QStringLiteral("s1")));
    EXPECT_EQ(rows(QStringLiteral("c")), QStringList{"s2"});
    EXPECT_EQ(tombstones(), (QStringList{"c/s1", "d/s1"}));
    // A tombstone keeps no message data, so the data that d held is set to NULL.
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM replySource122 WHERE id = 's1' AND data IS NULL")), 2);
    // An existing scope is kept; a chat without one gets one.
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM replySource122 WHERE chatId = 'd' AND scope = 'scope-d'")), 1);

    // There is no message row to delete, but the reply source in e is still enough to leave a
    // tombstone.
    runTask(store->messageRows().deleteMessage(QStringLiteral("only")));
    EXPECT_EQ(tombstones(), (QStringList{"c/s1", "d/s1", "e/only"}));
    EXPECT_EQ(rows(QStringLiteral("c")), QStringList{"s2"});
}

TEST_F(MessageRowsTest, IdsOfAnyTextAreBoundNeverSpliced)
{
    // Covers quotes, the LIKE wildcards % and _, a backslash, non-Latin letters, a character
    // outside the basic plane and a piece of SQL. The rising times below make the loaded order
    // equal to this list.
    const QStringList ids = {"it's", "100%", "a_b", "back\\slash", "Привет", "😀", "\"q\"", "x' OR '1'='1"};
    std::vector<ChatMessage> page;
    for (int i = 0; i < ids.size(); ++i)
        page.push_back(message(ids[i], "chat'%_\\Ж😀", i + 1));
    save(QStringLiteral("chat'%_\\Ж😀"), page);
    EXPECT_EQ(idsOf(runTask(store->messageRows().loadMessages(QStringLiteral("chat'%_\\Ж😀"), 100))), ids);
    // Read as a LIKE pattern, this id would match the saved chat, with the second underscore
    // standing for the backslash. Finding no rows shows that ids are compared for equality.
    EXPECT_EQ(runTask(store->messageRows().loadMessages(QStringLiteral("chat'%__Ж😀"), 100)).size(), 0u);
    runTask(store->messageRows().deleteMessage(QStringLiteral("100%")));
    // As a pattern this would also delete a_b. Only the row "100%" goes, which leaves seven of the
    // eight.
    runTask(store->messageRows().deleteMessage(QStringLiteral("a%")));
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM message")), ids.size() - 1);
}

// An index over the flag would walk the server rows of every chat (without statistics
// SQLite chose the pending index while it held every row): each statement over one
// chat's rows must search the chat-and-time index instead.
TEST_F(MessageRowsTest, StatementsOverOneChatSearchTheChatAndTimeIndex)
{
    fillServerRows(*store, 3000, QStringLiteral("big"));
    // Goes through the whole list, so a statement added to it is held to the same index.
    for (const QString& sql : MessageSQL::chatRows()) {
        SCOPED_TRACE(sql.toStdString());
        const QStringList plan = runTask(store->queue().read([sql](Database& db) { return db.queryPlan(sql); }));
        const QString text = plan.join(u'\n');
        // The "(chatId=" part matters: it shows a search limited to one chat, not a walk along the
        // whole index. A covering index is the same search for a statement that needs no column
        // from outside the index.
        EXPECT_TRUE(text.contains(QStringLiteral("USING INDEX message_chat_time (chatId=")) ||
                    text.contains(QStringLiteral("USING COVERING INDEX message_chat_time (chatId=")))
            << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("message_pending"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("SCAN message"))) << text.toStdString();
    }
}

// Statements over one server row name its id: the primary key serves them, never the
// pending index, whatever else they compare.
TEST_F(MessageRowsTest, StatementsOverOneRowSearchThePrimaryKey)
{
    fillServerRows(*store, 3000, QStringLiteral("big"));
    for (const QString& sql : {MessageSQL::removed, MessageSQL::unchangedServerRow, MessageSQL::dataById}) {
        SCOPED_TRACE(sql.toStdString());
        const QString text =
            runTask(store->queue().read([sql](Database& db) { return db.queryPlan(sql); })).join(u'\n');
        // SQLite gives this name to the index it creates by itself for the table's key. Renaming
        // the table or changing how its key is declared would change the text looked for here.
        EXPECT_TRUE(text.contains(QStringLiteral("sqlite_autoindex_message_1 (id=?)"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("message_pending"))) << text.toStdString();
    }
}

// A chat's pending rows are its few unsent ones: found through the pending index, never
// by a walk of every stored row of the chat, and listed oldest first, ties as written.
TEST_F(MessageRowsTest, AChatsPendingRowsAreFoundWithoutWalkingItsServerRows)
{
    fillServerRows(*store, 3000, QStringLiteral("big"));
    // local_late is written first but has the latest time, so it must be listed last. local_tie2
    // is written before local_tie1 at the same time, so sorting ties by id would give the wrong
    // order.
    put({pendingMessage("local_late", "big", 5000), pendingMessage("local_tie2", "big", 4000),
         pendingMessage("local_tie1", "big", 4000), pendingMessage("local_other", "small", 1)});

    const QString plan =
        runTask(store->queue().read([](Database& db) { return db.queryPlan(MessageSQL::pendingOfChat); })).join(u'\n');
    EXPECT_TRUE(plan.contains(QStringLiteral("USING INDEX message_pending"))) << plan.toStdString();
    EXPECT_FALSE(plan.contains(QStringLiteral("message_chat_time"))) << plan.toStdString();
    EXPECT_FALSE(plan.contains(QStringLiteral("SCAN message"))) << plan.toStdString();

    EXPECT_EQ(idsOf(runTask(store->pendingRows().pendingMessages(QStringLiteral("big")))),
              (QStringList{"local_tie2", "local_tie1", "local_late"}));
    EXPECT_EQ(idsOf(runTask(store->pendingRows().pendingMessages(QStringLiteral("small")))),
              QStringList{"local_other"});
}
