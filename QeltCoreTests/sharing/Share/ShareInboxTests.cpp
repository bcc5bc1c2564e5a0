/*
 * Runs share jobs through ShareBridge against an in-memory ChatStore and a temporary folder, and
 * checks what lands in the pending rows, the outbox and the chat list file. One half of the tests
 * stages files, writes jobs to disk and calls collect(), which turns each delivery into a pending
 * message and removes the job once nothing remains. The other half calls start(), feeds chat lists
 * through the captured callback and reads back the snapshot under the share root. Both halves
 * depend on the signed-in user, the clock and the store, which the bridge asks the fixture for.
 */
#include "Share/ShareBridge.h"
#include "Share/ShareSnapshot.h"

#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/ChatPendingRows.h"
#include "ChatStore/ChatRows.h"
#include "ChatStore/ChatStore.h"
#include "Harness/TestTask.h"
#include "Harness/WorkerHold.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qelt;
using qelt::test::runTask;

namespace {

// The name is fixed because the import copies it into each pending message as the sender's name.
User user(const QString& id)
{
    User u;
    u.id = id;
    u.firstName = QStringLiteral("Анна");
    u.avatarUrl = QStringLiteral("/uploads/anna.png");
    return u;
}

// The title repeats the id, so a test needs only the id to recognise a chat.
ChatSummary chat(const QString& id, bool readOnly = false)
{
    ChatSummary c;
    c.id = id;
    c.title = id;
    c.readOnly = readOnly;
    return c;
}

// The parameter is the name on disk, while f.name is the one shown to people and differs on
// purpose: the attachment must carry the shown one. The size 5 matches the five bytes that job()
// writes.
ShareJob::File file(const QString& name, ShareKind kind = ShareKind::image)
{
    ShareJob::File f;
    f.file = name;
    f.name = QStringLiteral("Фото 1.jpg");
    f.kind = kind;
    f.mime = QStringLiteral("image/jpeg");
    f.size = 5;
    return f;
}

// The order of the members matters. The root path is computed from dir, so dir comes first, and
// the bridge comes after the store, the user and the clock, so it is destroyed before the things
// its links read.
class ShareInboxTest : public ::testing::Test {
protected:
    ShareInboxTest()
    {
        outbox = dir.filePath(QStringLiteral("outbox"));
        QDir().mkpath(outbox);
        store = runTask(ChatStore::openInMemory(outbox));
        ShareBridge::Links links;
        // The links read the fixture at the moment they are called, so a test can sign out or
        // switch accounts by assigning to me, without building a new bridge.
        links.store = [this] { return store.get(); };
        links.me = [this] { return me; };
        links.now = [this] { return now; };
        // Keeps the bridge's callback instead of watching the store, so a test decides when a chat
        // list arrives. Until the bridge has asked for the list, publish is empty and must not be
        // called.
        links.watchChats = [this](std::function<void(std::vector<ChatSummary>)> deliver) {
            ++watches;
            publish = std::move(deliver);
        };
        bridge = std::make_unique<ShareBridge>(root, std::move(links));
        // A short debounce keeps the tests quick; the test about quitting raises it so that it
        // cannot run out by itself.
        bridge->setDebounceForTests(10);
    }

    // A job of the test's user with its files staged and moved in.
    ShareJob job(QStringList chats, std::vector<ShareJob::Message> messages, QString owner = QStringLiteral("u1"))
    {
        const ShareJobStore& jobs = bridge->inbox().jobs();
        const QString staging = jobs.makeStaging();
        // Two messages may name the same file. It is then opened and written twice with the same
        // content, which leaves one staged file.
        for (const ShareJob::Message& m : messages)
            for (const ShareJob::File& f : m.files) {
                QFile out(staging + u'/' + f.file);
                if (out.open(QIODevice::WriteOnly))
                    out.write("bytes");
            }
        // The creation time is the fixture's constant, which is what lets a test work out the
        // expected message times.
        ShareJob j = ShareJob::make(ShareJob::newId(), created, std::move(owner), std::move(chats), std::move(messages));
        // create() moves the files out of staging, so the staging folder may only be dropped after
        // it.
        jobs.create(j, staging);
        jobs.dropStaging(staging);
        return j;
    }

    // Reads through the store rather than the bridge, so it shows what was really saved.
    std::vector<ChatMessage> pendingIn(const QString& chatId)
    {
        return runTask(store->pendingRows().pendingMessages(chatId));
    }

    int outboxFiles() const { return int(QDir(outbox).entryList(QDir::Files).size()); }

    QTemporaryDir dir;
    QString root = dir.filePath(QStringLiteral("Share"));
    QString outbox;
    std::unique_ptr<ChatStore> store;
    std::optional<User> me = user(QStringLiteral("u1"));
    Date created = Date::fromMicroseconds(1'800'000'000'000'000);
    // Ten seconds after created, so that no job here is old enough to be purged before it is
    // imported.
    Date now = Date::fromMicroseconds(1'800'000'010'000'000);
    std::unique_ptr<ShareBridge> bridge;
    std::function<void(std::vector<ChatSummary>)> publish;
    int watches = 0;
};

} // namespace

TEST_F(ShareInboxTest, JobsBecomePendingMessagesInOrderWithTheirOwnOutboxCopies)
{
    // Two chats with three messages make six deliveries. The first and third messages name the
    // same staged file, so one file has to serve four of them.
    const ShareJob j = job({QStringLiteral("c1"), QStringLiteral("c2")},
                           {ShareJob::Message{{file(QStringLiteral("prep_a.jpg"))}, QStringLiteral("подпись")},
                            ShareJob::Message{{}, QStringLiteral("текст")},
                            ShareJob::Message{{file(QStringLiteral("prep_a.jpg"))}, std::nullopt}});
    // collect() gives the number of messages it added, not the number of jobs.
    EXPECT_EQ(runTask(bridge->collect()), 6);
    EXPECT_FALSE(bridge->inbox().jobs().load(j.id));
    EXPECT_FALSE(QDir(bridge->inbox().jobs().directory(j.id)).exists());
    // Four deliveries carry the photo: four copies of their own.
    EXPECT_EQ(outboxFiles(), 4);

    std::vector<ChatMessage> all = pendingIn(QStringLiteral("c1"));
    const std::vector<ChatMessage> second = pendingIn(QStringLiteral("c2"));
    // With the second chat appended to the first, positions 0 to 2 are c1 and 3 to 5 are c2, so p
    // % 3 is the message's place in the job.
    all.insert(all.end(), second.begin(), second.end());
    ASSERT_EQ(all.size(), 6u);
    for (int p = 0; p < 6; ++p) {
        const ChatMessage& m = all[size_t(p)];
        // Each delivery is dated one millisecond after the one before, across chats as well: the
        // second message of c2 has p = 4 and gets created plus 4000 microseconds. That keeps the
        // order of the share when messages are sorted by time.
        EXPECT_EQ(m.createdAt.microsecondsSinceEpoch, created.microsecondsSinceEpoch + p * 1000) << p;
        // The pending message takes the id the job already chose for it, so the job and the store
        // speak of the same delivery.
        EXPECT_EQ(m.id, j.clientIds.at(m.chatId)[p % 3]);
        EXPECT_EQ(m.senderId, QStringLiteral("u1"));
        EXPECT_EQ(m.senderName, QStringLiteral("Анна"));
        EXPECT_EQ(m.status, ChatMessage::Status::sending);
    }
    EXPECT_EQ(all[0].type, QStringLiteral("media"));
    EXPECT_EQ(all[0].text, QStringLiteral("подпись"));
    ASSERT_EQ(all[0].attachments.size(), 1u);
    const Attachment& a = all[0].attachments[0];
    EXPECT_EQ(a.kind, QStringLiteral("image"));
    EXPECT_EQ(a.name, QStringLiteral("Фото 1.jpg"));
    EXPECT_EQ(a.size, 5);
    ASSERT_TRUE(a.localPath());
    EXPECT_TRUE(a.localPath()->startsWith(outbox + u'/'));
    EXPECT_TRUE(QFile::exists(*a.localPath()));
    EXPECT_EQ(all[1].type, QStringLiteral("text"));
    EXPECT_TRUE(all[1].attachments.empty());
    // A message without a caption has no text at all, not an empty one.
    EXPECT_FALSE(all[2].text);
    // Positions 0 and 3 are the same photo in c1 and c2. Different paths mean one message can give
    // up its file without taking it from the other.
    EXPECT_NE(all[0].attachments[0].url, all[3].attachments[0].url);

    // Imported twice, nothing doubles: the job is gone.
    EXPECT_EQ(runTask(bridge->collect()), 0);
}

// Six jobs, one for each state a job can be met in, go through the same collect() calls. A job is
// removed only when it has no deliveries left; one that is held back stays on disk untouched.
TEST_F(ShareInboxTest, WhichJobsAreImportedLeftOrKept)
{
    runTask(store->chatRows().saveChats({chat(QStringLiteral("ro"), true), chat(QStringLiteral("rw"))}));
    ShareJob leased = job({QStringLiteral("rw")}, {ShareJob::Message{{}, QStringLiteral("a")}});
    // Ends one second after the clock, so someone else still holds the job.
    leased.leaseUntil = Date::fromMicroseconds(now.microsecondsSinceEpoch + 1'000'000);
    bridge->inbox().jobs().save(leased);
    ShareJob leaseEnds = job({QStringLiteral("rw")}, {ShareJob::Message{{}, QStringLiteral("b")}});
    // A lease that ends exactly now is over, so this job is free to import.
    leaseEnds.leaseUntil = now;
    bridge->inbox().jobs().save(leaseEnds);
    ShareJob paused = job({QStringLiteral("rw")}, {ShareJob::Message{{}, QStringLiteral("c")}});
    paused.paused = true;
    bridge->inbox().jobs().save(paused);
    const ShareJob other = job({QStringLiteral("rw")}, {ShareJob::Message{{}, QStringLiteral("d")}}, QStringLiteral("u2"));
    ShareJob allSent = job({QStringLiteral("rw")}, {ShareJob::Message{{}, QStringLiteral("e")}});
    // The only delivery is marked as sent. Nothing is left to import, so the job adds no message
    // and is simply removed.
    allSent.sent = {allSent.clientIds.at(QStringLiteral("rw"))[0]};
    bridge->inbox().jobs().save(allSent);
    // One of the two chats is read-only. That delivery is dropped for good and does not keep the
    // job alive.
    const ShareJob readOnly = job({QStringLiteral("ro"), QStringLiteral("rw")}, {ShareJob::Message{{}, QStringLiteral("f")}});

    // Signed out: expired things are purged, nothing is imported.
    me.reset();
    EXPECT_EQ(runTask(bridge->collect()), 0);
    EXPECT_EQ(bridge->inbox().jobs().all().size(), 6u);

    me = user(QStringLiteral("u1"));
    EXPECT_EQ(runTask(bridge->collect()), 2); // "b" and the writable half of "f"
    const ShareJobStore& jobs = bridge->inbox().jobs();
    EXPECT_TRUE(jobs.load(leased.id));
    EXPECT_FALSE(jobs.load(leaseEnds.id));
    EXPECT_TRUE(jobs.load(paused.id));
    // Another account's share waits for that account instead of being lost.
    EXPECT_TRUE(jobs.load(other.id));
    EXPECT_FALSE(jobs.load(allSent.id));
    EXPECT_FALSE(jobs.load(readOnly.id));
    EXPECT_TRUE(pendingIn(QStringLiteral("ro")).empty());
    QStringList texts;
    for (const ChatMessage& m : pendingIn(QStringLiteral("rw")))
        texts << m.text.value_or(QString());
    // Sorted because the order in which separate jobs are imported is not what is tested here.
    texts.sort();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("b"), QStringLiteral("f")}));

    me = user(QStringLiteral("u2"));
    // The leased and the paused job belong to u1, so only the job of u2 is counted.
    EXPECT_EQ(runTask(bridge->collect()), 1);
    EXPECT_FALSE(jobs.load(other.id));
}

TEST_F(ShareInboxTest, AnUploadedFileIsNotCopiedAgain)
{
    ShareJob j = job({QStringLiteral("c1")}, {ShareJob::Message{{file(QStringLiteral("prep_a.jpg"))}, std::nullopt}});
    Attachment up;
    up.kind = QStringLiteral("image");
    up.url = QStringLiteral("/uploads/a.jpg");
    up.width = 10;
    // Uploads are keyed by the file's name on disk, the same name the message uses.
    j.uploads[QStringLiteral("prep_a.jpg")] = up;
    bridge->inbox().jobs().save(j);
    EXPECT_EQ(runTask(bridge->collect()), 1);
    const std::vector<ChatMessage> pending = pendingIn(QStringLiteral("c1"));
    ASSERT_EQ(pending.size(), 1u);
    // The uploaded attachment is taken over unchanged, so its server address and width survive and
    // the local file is not needed.
    EXPECT_EQ(pending[0].attachments, std::vector<Attachment>{up});
    EXPECT_EQ(outboxFiles(), 0);
}

// A failed copy costs only its own delivery. The text beside it is imported at once, and the job
// stays with its file so that the photo can be tried again.
TEST_F(ShareInboxTest, AFileThatCannotReachTheOutboxKeepsItsJobForTheNextImport)
{
    const ShareJob j = job({QStringLiteral("c1")}, {ShareJob::Message{{}, QStringLiteral("text first")},
                                                   ShareJob::Message{{file(QStringLiteral("prep_a.jpg"))}, std::nullopt}});
    // A file where the outbox folder should be: no copy can land.
    ASSERT_TRUE(QDir(outbox).removeRecursively());
    {
        // The inner block closes the file before the import runs.
        QFile blocker(outbox);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(runTask(bridge->collect()), 1);
    const std::optional<ShareJob> kept = bridge->inbox().jobs().load(j.id);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(QFile::exists(bridge->inbox().jobs().fileURL(j.id, QStringLiteral("prep_a.jpg"))));
    // The text no longer counts as remaining. Without that record the next import would add it a
    // second time.
    ASSERT_EQ(kept->remaining().size(), 1u);
    EXPECT_EQ(kept->remaining()[0].index, 1);

    ASSERT_TRUE(QFile::remove(outbox));
    ASSERT_TRUE(QDir().mkpath(outbox));
    EXPECT_EQ(runTask(bridge->collect()), 1);
    EXPECT_FALSE(bridge->inbox().jobs().load(j.id));
    // Two in total: the text from the first import and the photo from the second, neither doubled.
    EXPECT_EQ(pendingIn(QStringLiteral("c1")).size(), 2u);
}

TEST_F(ShareInboxTest, OverlappingCollectsRunOneImportAfterTheOther)
{
    job({QStringLiteral("c1")}, {ShareJob::Message{{file(QStringLiteral("prep_a.jpg"))}, std::nullopt}});
    auto first = bridge->collect();
    auto second = bridge->collect();
    // Only the sum is checked, because C++ does not fix which side of the plus runs first. Either
    // call may do the import, and the other must then find nothing.
    EXPECT_EQ(runTask(std::move(first)) + runTask(std::move(second)), 1);
    EXPECT_EQ(outboxFiles(), 1);
}

TEST_F(ShareInboxTest, TheChatListIsWrittenOnceABurstSettlesAndDeletedAtSignOut)
{
    // The spy is attached before start(), so it misses no write.
    QSignalSpy written(bridge.get(), &ShareBridge::snapshotWritten);
    bridge->start();
    bridge->start();
    // A second start() does not ask for the chat list again, which would have every list delivered
    // twice.
    EXPECT_EQ(watches, 1);
    ChatMessage mine;
    mine.id = QStringLiteral("m1");
    mine.chatId = QStringLiteral("c1");
    mine.senderId = QStringLiteral("u1");
    mine.createdAt = Date::fromMicroseconds(now.microsecondsSinceEpoch - 1'000'000);
    runTask(store->messageRows().upsert(mine));
    ChatSummary system = chat(QStringLiteral("sys"));
    system.peerId = QStringLiteral("vamo-system");
    // The sign-in's first list goes at once; the burst after it, once it settles.
    publish({chat(QStringLiteral("c1"))});
    // wait() only sees signals that arrive after it is called, so a write that has already
    // happened must be looked for first.
    ASSERT_TRUE(!written.isEmpty() || written.wait(5000));
    // The lists name c2 to c6 in turn. Only the last may reach the file, so c6 is the chat to find
    // there.
    for (int i = 0; i < 5; ++i)
        publish({chat(QStringLiteral("c1")), system, chat(QStringLiteral("c%1").arg(i + 2))});
    ASSERT_TRUE(written.size() > 1 || written.wait(5000));
    bridge->drainForTests();
    EXPECT_FALSE(written.wait(100));
    // One write for the first list and one for the whole burst of five.
    EXPECT_EQ(written.size(), 2);
    const std::optional<ShareSnapshot> snapshot = ShareSnapshot::load(root);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->userId, QStringLiteral("u1"));
    // Three chats were published in the last list; the one with the system peer is left out.
    ASSERT_EQ(snapshot->chats.size(), 2u);
    EXPECT_EQ(snapshot->chats[1].id, QStringLiteral("c6"));
    ASSERT_EQ(snapshot->activity.size(), 1u);
    EXPECT_EQ(snapshot->activity[0].mine, 1);

    bridge->signedOut();
    // The deletion may still be under way when signedOut() returns, so it is waited for before
    // looking at the disk.
    bridge->drainForTests();
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/chats.json")));
}

TEST_F(ShareInboxTest, ASignOutWhileTheListIsCountedLeavesNoChatListBehind)
{
    bridge->start();
    QSignalSpy written(bridge.get(), &ShareBridge::snapshotWritten);
    // The database is held, so the count of own messages waits behind it.
    test::WorkerHold hold;
    auto holding = store->queue().access([&hold](Database&) { hold.hook()(); });
    // Publishing before the hold is in place could let the count reach the database first, and the
    // test would prove nothing.
    hold.waitUntilHeld();
    publish({chat(QStringLiteral("c1"))});
    QTest::qWait(100); // the debounce ends; the count is under way
    bridge->signedOut();
    EXPECT_TRUE(hold.release());
    // The queued closure refers to hold, so it has to finish before hold goes out of scope.
    runTask(std::move(holding));
    // The count is free to return now, but it belongs to the session that ended and must not bring
    // the file back.
    EXPECT_FALSE(written.wait(200));
    bridge->drainForTests();
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/chats.json")));

    // The next sign-in's list is written again.
    publish({chat(QStringLiteral("c1"))});
    ASSERT_TRUE(!written.isEmpty() || written.wait(5000));
    bridge->drainForTests();
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/chats.json")));
}

// A user who quits right after the list appears leaves the share program a list: the sign-in's
// first list is not held for the debounce, and one still waiting at quit is written then.
TEST_F(ShareInboxTest, TheFirstListGoesAtOnceAndTheOneWaitingAtQuitBeforeTheEnd)
{
    // Far longer than any wait below, so each write seen here happened without the debounce
    // running out.
    bridge->setDebounceForTests(60'000);
    bridge->start();
    ChatMessage mine;
    mine.id = QStringLiteral("m1");
    mine.chatId = QStringLiteral("c1");
    mine.senderId = QStringLiteral("u1");
    mine.createdAt = Date::fromMicroseconds(now.microsecondsSinceEpoch - 1'000'000);
    runTask(store->messageRows().upsert(mine));
    QSignalSpy written(bridge.get(), &ShareBridge::snapshotWritten);
    // An empty list is the list not shown yet: it waits like any later one.
    publish({});
    EXPECT_FALSE(written.wait(200));
    // The empty list has not used up the first write: this one still goes at once.
    publish({chat(QStringLiteral("c1"))});
    ASSERT_TRUE(!written.isEmpty() || written.wait(5000));
    bridge->drainForTests();
    std::optional<ShareSnapshot> snapshot = ShareSnapshot::load(root);
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->chats.size(), 1u);

    // A later list waits for the debounce, which the quit does not.
    publish({chat(QStringLiteral("c1")), chat(QStringLiteral("c2"))});
    // quitting() has written the file by the time it returns. The load below follows without a
    // drain, as at a real quit nothing would run later.
    bridge->quitting();
    snapshot = ShareSnapshot::load(root);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->userId, QStringLiteral("u1"));
    ASSERT_EQ(snapshot->chats.size(), 2u);
    EXPECT_EQ(snapshot->chats[1].id, QStringLiteral("c2"));
    // The counts of the first write stand.
    ASSERT_EQ(snapshot->activity.size(), 1u);
    EXPECT_EQ(snapshot->activity[0].mine, 1);
}

// The quit comes while the first list is still counted (the database busy): the list is
// written with the counts the file already held for the same user.
TEST_F(ShareInboxTest, AQuitWhileTheFirstListIsCountedStillWritesIt)
{
    // A file left by an earlier run for the same user, with a count of 4. The store itself has no
    // messages, so 4 can only come from this file.
    ShareSnapshot before;
    before.userId = QStringLiteral("u1");
    before.chats = {chat(QStringLiteral("old"))};
    MyChatActivity counted;
    counted.chatId = QStringLiteral("c1");
    counted.mine = 4;
    before.activity = {counted};
    before.save(root);

    bridge->start();
    test::WorkerHold hold;
    auto holding = store->queue().access([&hold](Database&) { hold.hook()(); });
    hold.waitUntilHeld();
    publish({chat(QStringLiteral("c1")), chat(QStringLiteral("c2"))});
    // Must return while the database is still held; waiting for the count here would block the
    // quit.
    bridge->quitting();
    // Loaded before the release, so what it finds was written without the count. The checks come
    // after the release because a failed ASSERT leaves the test at once and would skip it.
    const std::optional<ShareSnapshot> snapshot = ShareSnapshot::load(root);
    EXPECT_TRUE(hold.release());
    runTask(std::move(holding));
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->chats.size(), 2u);
    EXPECT_EQ(snapshot->chats[0].id, QStringLiteral("c1"));
    // The old count for c1 is carried over; c2 was never counted and gets no entry.
    ASSERT_EQ(snapshot->activity.size(), 1u);
    EXPECT_EQ(snapshot->activity[0].mine, 4);

    // The count that comes back later does not write over it.
    QSignalSpy written(bridge.get(), &ShareBridge::snapshotWritten);
    EXPECT_FALSE(written.wait(200));
    bridge->drainForTests();
    EXPECT_EQ(ShareSnapshot::load(root), snapshot);
}
