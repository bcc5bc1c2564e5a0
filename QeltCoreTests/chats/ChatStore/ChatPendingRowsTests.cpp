/*
 * Takes pending messages through their life in a store: queued under a local id, uploads
 * remembered, then answered by a server copy or dropped. The helper local() builds the queued
 * message and answerTo() the server's copy, tied to it by clientId, while rows() shows the outcome
 * as text. Reconciling a matching pair puts the server row in place of the local one and records
 * the answer in the accepted table, which later lookups and actions depend on. Calls that carry a
 * generation are refused when it differs from the session's, so several tests pass a wrong one or
 * change the stored owner.
 */
#include "ChatStore/ChatPendingRows.h"
#include "ChatStore/ChatStore.h"
#include "ChatStore/StoredTime.h"

#include "ChatStoreTestSupport.h"
#include "Harness/TestTask.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <future>

using namespace qelt;
using namespace qelt::test;

namespace {

using Status = ChatMessage::Status;

ChatMessage message(const QString& id, const QString& chatId, double time, const QString& sender = QStringLiteral("me"),
                    Status status = Status::sent)
{
    ChatMessage m = textMessage(id, chatId, time, sender, status);
    m.text.reset(); // these cases' messages carry no text
    return m;
}

// The status sending is what makes the stored row a pending one.
ChatMessage local(const QString& id, const QString& chatId = QStringLiteral("c"), const QString& sender = QStringLiteral("me"))
{
    return message(id, chatId, 5, sender, Status::sending);
}

// The server's copy has an id of its own; clientId is its one link back to the local message.
ChatMessage answerTo(const QString& localId, const QString& id = QStringLiteral("s1"), const QString& chatId = QStringLiteral("c"))
{
    ChatMessage m = message(id, chatId, 6);
    m.clientId = localId;
    return m;
}

// Hands out a lease that does nothing on release and counts how often one is taken. The counter is
// held by pointer, so it must outlive the call it is passed to.
CapturedAuthCommit084 lease(int* taken = nullptr)
{
    return CapturedAuthCommit084{[taken] {
        if (taken)
            ++*taken;
        return std::make_shared<AuthCommitLease084>([] {});
    }};
}

// The tests count on the fixture's session belonging to "me" at generation 0.
class ReconcileTest : public AccountStoreFixture {
protected:
    // Lists the message table as "chat/id", with a star for pending rows: a queued local_1 in chat
    // c reads "c/local_1*". The fixed order lets whole lists be compared.
    QStringList rows()
    {
        return runTask(store->queue().read([](Database& db) {
            Statement s = db.statement(QStringLiteral("SELECT chatId, id, pending FROM message ORDER BY chatId, id"));
            QStringList out;
            while (s.step())
                out << s.text(0) + u'/' + s.text(1) + (s.int64(2) ? QStringLiteral("*") : QString());
            return out;
        }));
    }
};

} // namespace

TEST_F(ReconcileTest, ASentCopyReplacesItsLocalMessageAndAnswersForIt)
{
    put(local("local_1"));
    // An empty attachment is enough here, as the test asks only whether the record is gone after
    // the answer.
    runTask(store->pendingRows().rememberUploads({Attachment{}}, local("local_1")));
    // No local id is passed, so the match comes from the copy's clientId.
    EXPECT_TRUE(runTask(store->pendingRows().reconcile(answerTo("local_1"), std::nullopt)));
    EXPECT_EQ(rows(), QStringList{"c/s1"});
    // The local row no longer exists at this point, so the answer has to come from the accepted
    // record.
    const auto answer = runTask(store->pendingRows().accepted(local("local_1")));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->id, QStringLiteral("s1"));
    EXPECT_TRUE(runTask(store->pendingRows().pendingMessages(QStringLiteral("c"))).empty());
    EXPECT_EQ(runTask(store->pendingRows().uploadedAttachments(local("local_1"))), std::nullopt);
    // A server message answers for itself; an unanswered local one has no answer.
    EXPECT_EQ(runTask(store->pendingRows().accepted(message("s9", "c", 1)))->id, QStringLiteral("s9"));
    EXPECT_EQ(runTask(store->pendingRows().accepted(local("local_2"))), std::nullopt);
}

TEST_F(ReconcileTest, ACopyThatAnswersNothingIsStoredAsItIs)
{
    struct Case {
        const char* name;
        ChatMessage copy;
        std::optional<QString> localId;
        QString row;
    };
    // This copy does carry a clientId. Its failed status alone keeps it from counting as an
    // answer.
    ChatMessage failed = answerTo("local_1");
    failed.status = Status::failed;
    const std::vector<Case> cases = {
        {"an unsent copy", failed, std::nullopt, "c/s1"},
        {"no local id and no clientId", message("s2", "c", 2), std::nullopt, "c/s2"},
        {"a local message", local("local_3"), std::nullopt, "c/local_3*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The accepted table is left as it is between cases, so a record made by any earlier case
        // would show in the count below.
        exec(*store, QStringLiteral("DELETE FROM message"));
        // False means that nothing was answered, not that nothing was stored: the row is there all
        // the same.
        EXPECT_FALSE(runTask(store->pendingRows().reconcile(c.copy, c.localId)));
        EXPECT_EQ(rows(), QStringList{c.row});
        EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM accepted")), 0);
    }
}

TEST_F(ReconcileTest, ALocalIdOfAnotherChatsRowKeepsThatRow)
{
    put(local("local_1", QStringLiteral("other")));
    // The copy has no clientId, so the id passed beside it is the sole link. The answer is
    // recorded and the result is true, but a row is removed only within the copy's own chat, and
    // local_1 belongs to "other".
    EXPECT_TRUE(runTask(store->pendingRows().reconcile(message("s1", "c", 6), QStringLiteral("local_1"))));
    EXPECT_EQ(rows(), (QStringList{"c/s1", "other/local_1*"}));
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM accepted WHERE clientId = 'local_1'")), 1);
}

TEST_F(ReconcileTest, TheOutboxReconcileWritesNothingForAnotherAccount)
{
    struct Case {
        const char* name;
        // Without a value the generation is not compared.
        std::optional<qint64> generation;
        QString owner;
        bool reconciled;
    };
    const Case cases[] = {
        {"the account", 0, QStringLiteral("me"), true},
        {"no generation given", std::nullopt, QStringLiteral("me"), true},
        {"another generation", 1, QStringLiteral("me"), false},
        {"another owner", 0, QStringLiteral("someone"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The accepted table is emptied too, because a record from the case before would spoil the
        // count. The owner is set directly in the session row, as this call takes none.
        exec(*store, QStringLiteral("DELETE FROM message; DELETE FROM accepted; UPDATE chatSession SET owner = '%1'").arg(c.owner));
        put(local("local_1"));
        EXPECT_EQ(runTask(store->pendingRows().reconcile(answerTo("local_1"), std::nullopt, c.generation)), c.reconciled);
        // A refusal leaves the local message pending, with neither the server row nor an answer
        // written.
        EXPECT_EQ(rows(), c.reconciled ? QStringList{"c/s1"} : QStringList{"c/local_1*"});
        EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM accepted")), c.reconciled ? 1 : 0);
    }
}

TEST_F(ReconcileTest, TheGuardedReconcileAnswersOnlyItsOwnLocalMessage)
{
    int taken = 0;
    ChatMessage other = answerTo("local_other");
    // The copy answers local_other while the caller names local_1, so the pair does not match.
    EXPECT_FALSE(runTask(store->pendingRows().reconcile(other, local("local_1"), 0, lease(&taken))));
    EXPECT_EQ(taken, 0); // refused before any database access

    put(local("local_1"));
    // Here the pair matches but the generation does not. The lease is taken before this is found
    // out, so the call counts in the total below.
    EXPECT_FALSE(runTask(store->pendingRows().reconcile(answerTo("local_1"), local("local_1"), 7, lease(&taken))));
    EXPECT_EQ(rows(), QStringList{"c/local_1*"});
    EXPECT_TRUE(runTask(store->pendingRows().reconcile(answerTo("local_1"), local("local_1"), 0, lease(&taken))));
    EXPECT_EQ(rows(), QStringList{"c/s1"});
    // Answered before: by the same server message true, by another false; nothing written.
    EXPECT_TRUE(runTask(store->pendingRows().reconcile(answerTo("local_1"), local("local_1"), 0, lease(&taken))));
    // The recorded answer is s1 and stands; s2 neither replaces it nor gets a row.
    EXPECT_FALSE(runTask(store->pendingRows().reconcile(answerTo("local_1", QStringLiteral("s2")), local("local_1"), 0, lease(&taken))));
    EXPECT_EQ(rows(), QStringList{"c/s1"});
    // One for the wrong generation, one for the successful call and two for the repeats. The
    // mismatched pair at the start took none.
    EXPECT_EQ(taken, 4);

    // The generation still matches after this, so the changed owner is the reason for the refusal.
    exec(*store, QStringLiteral("UPDATE chatSession SET owner = 'someone'"));
    put(local("local_2"));
    EXPECT_FALSE(runTask(store->pendingRows().reconcile(answerTo("local_2", QStringLiteral("s3")), local("local_2"), 0, lease())));
    EXPECT_EQ(rows(), (QStringList{"c/local_2*", "c/s1"}));
}

TEST_F(ReconcileTest, DroppingAPendingMessageTakesItsUploadsAndOutboxFiles)
{
    const QString file = store->outbox().directory() + QStringLiteral("/1_photo.jpg");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ChatMessage pending = local("local_1");
    Attachment a;
    // The file address in the attachment is how the drop finds the file in the outbox.
    a.url = QStringLiteral("file://") + file;
    pending.attachments = {a};
    put(pending);
    runTask(store->pendingRows().rememberUploads({a}, pending));
    // Unlike a missing generation in reconcile, a missing owner is refused here.
    EXPECT_FALSE(runTask(store->pendingRows().dropLocal(pending, 0, std::nullopt, lease())));
    EXPECT_FALSE(runTask(store->pendingRows().dropLocal(pending, 3, QStringLiteral("me"), lease())));
    // Refused drops must leave the file, since the message that needs it is still queued.
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_TRUE(runTask(store->pendingRows().dropLocal(pending, 0, QStringLiteral("me"), lease())));
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM uploads")), 0);

    // Answered meanwhile: not dropped.
    put(local("local_2"));
    ASSERT_TRUE(runTask(store->pendingRows().reconcile(answerTo("local_2", QStringLiteral("s2")), std::nullopt)));
    // Puts the local row back after the answer. The drop is then refused because of the accepted
    // record, not because there is no row to remove.
    put(local("local_2"));
    EXPECT_FALSE(runTask(store->pendingRows().dropLocal(local("local_2"), 0, QStringLiteral("me"), lease())));
}

TEST_F(ReconcileTest, AnActionRunsOnlyOnceTheLocalMessageIsAnswered)
{
    int runs = 0;
    auto action = [&runs] { ++runs; };
    EXPECT_FALSE(runTask(store->pendingRows().whenAccepted084(local("local_1"), 0, lease(), action)));
    ASSERT_TRUE(runTask(store->pendingRows().reconcile(answerTo("local_1"), std::nullopt)));
    EXPECT_FALSE(runTask(store->pendingRows().whenAccepted084(local("local_1"), 1, lease(), action)));
    EXPECT_TRUE(runTask(store->pendingRows().whenAccepted084(local("local_1"), 0, lease(), action)));
    EXPECT_EQ(runs, 1);
    // A lease that can't be had throws, and the exception reaches the caller instead of becoming a
    // false result. The action does not run.
    CapturedAuthCommit084 refused{[]() -> std::shared_ptr<AuthCommitLease084> { throw CancellationError(); }};
    EXPECT_THROW(runTask(store->pendingRows().whenAccepted084(local("local_1"), 0, refused, action)), CancellationError);
    EXPECT_EQ(runs, 1);
}

// A wipe that failed half way leaves the rows of no known account: an answer found in
// them admits no action, on the worker's task as on a waiting thread.
TEST_F(ReconcileTest, NoActionRunsWhileAFailedWipeLeavesTheAccountUncertain)
{
    int runs = 0;
    auto action = [&runs] { ++runs; };
    ASSERT_TRUE(runTask(store->pendingRows().reconcile(answerTo("local_1"), std::nullopt)));
    // The trigger fires per deleted row, so chat needs a row for the wipe to fail.
    exec(*store, QStringLiteral("INSERT INTO chat VALUES ('c', 0, x'7b7d');"
                                "CREATE TRIGGER keep BEFORE DELETE ON chat BEGIN SELECT RAISE(ABORT, 'kept'); END"));
    ASSERT_FALSE(runTask(store->clear()));
    EXPECT_FALSE(runTask(store->pendingRows().whenAccepted084(local("local_1"), 0, lease(), action)));
    // The blocking variant holds up its thread until the result is there, so it gets a thread of
    // its own.
    std::future<bool> waiting = std::async(std::launch::async, [&] {
        return store->pendingRows().whenAcceptedBlocking084(local("local_1"), 0, lease(), action);
    });
    // Waits for the other thread to finish before runs is read, so the plain counter needs no
    // lock.
    EXPECT_FALSE(waiting.get());
    EXPECT_EQ(runs, 0);
}

TEST_F(ReconcileTest, PendingListingsAndStoredServerMessages)
{
    put(local("local_b", QStringLiteral("c")));
    ChatMessage older = local("local_a", QStringLiteral("c"));
    // Second 1 against the 5 that local() gives. It is stored after local_b, so coming first in
    // the listing is not the order of insertion.
    older.createdAt = *StoredTime::from1970(1);
    put(older);
    put(local("local_x", QStringLiteral("d")));
    // A sent message does not make its chat a pending one, so "e" is missing from the set below.
    put(message("s0", "e", 1));
    EXPECT_EQ(runTask(store->pendingRows().pendingChatIds()), (QSet<QString>{"c", "d"}));
    const auto pending = runTask(store->pendingRows().pendingMessages(QStringLiteral("c")));
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].id, QStringLiteral("local_a"));

    // storeServerMessages works on the database it is handed, so it runs inside a write job of the
    // store's queue. The answer to local_x lands in chat c, while local_x itself is in d.
    runTask(store->queue().write([](Database& db) {
        ChatPendingRows::storeServerMessages(
            db, {answerTo("local_b", QStringLiteral("s5")), answerTo("local_x", QStringLiteral("s6"))});
    }));
    // Only the local row of the same chat goes; the answer is recorded for both.
    EXPECT_EQ(rows(), (QStringList{"c/local_a*", "c/s5", "c/s6", "d/local_x*", "e/s0"}));
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM accepted")), 2);
}

TEST_F(ReconcileTest, UploadedAttachmentsComeBackAsRecorded)
{
    Attachment a;
    a.kind = QStringLiteral("image");
    a.url = QStringLiteral("https://example.invalid/a.jpg");
    a.width = 10;
    put(local("local_1"));
    runTask(store->pendingRows().rememberUploads({a}, local("local_1")));
    const auto uploaded = runTask(store->pendingRows().uploadedAttachments(local("local_1")));
    ASSERT_TRUE(uploaded);
    EXPECT_EQ(*uploaded, std::vector<Attachment>{a});
    // The uploads are recorded apart from the message row and outlive its removal by plain SQL.
    exec(*store, QStringLiteral("DELETE FROM message"));
    EXPECT_EQ(runTask(store->pendingRows().uploadedAttachments(local("local_1"))), std::vector<Attachment>{a});
    // Data that can't be read back counts as no record, not as an error.
    exec(*store, QStringLiteral("UPDATE uploads SET data = x'00'"));
    EXPECT_EQ(runTask(store->pendingRows().uploadedAttachments(local("local_1"))), std::nullopt);
}
