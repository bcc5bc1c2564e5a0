#include "ChatCompanions/ChatPersistQueue.h"
#include "ChatStore/ChatLiveEvents.h"
#include "ChatStore/ChatMessageRows.h"

#include "Harness/TestTask.h"
#include "Harness/WorkerHold.h"
#include "Support/Error.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <tuple>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace qelt;
using namespace qelt::test;

namespace {

ChatMessage message(const QString& id, const QString& chatId, qint64 ms, const QString& text = {},
                    ChatMessage::Status status = ChatMessage::Status::sent)
{
    ChatMessage m;
    m.id = id;
    m.chatId = chatId;
    m.senderId = QStringLiteral("u1");
    m.createdAt = Date::fromMilliseconds(ms);
    m.text = text.isEmpty() ? QStringLiteral("text of ") + id : text;
    m.status = status;
    return m;
}

QStringList texts(const std::vector<ChatMessage>& messages)
{
    QStringList out;
    for (const ChatMessage& m : messages)
        out << m.id + u'=' + m.text.value_or(QString());
    return out;
}

class ChatPersistQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = runTask(ChatStore::openInMemory(dir.filePath(QStringLiteral("outbox"))));
        ASSERT_TRUE(runTask(store->prepareAccount(QStringLiteral("u1"))));
    }

    std::vector<ChatMessage> stored(const QString& chatId) { return runTask(store->messageRows().loadMessages(chatId, 100)); }

    // Holds the database's own worker, as a long file copy into the outbox does.
    void holdDatabase(WorkerHold& hold)
    {
        auto job = hold.hook();
        auto holding = store->queue().run(std::move(job));
        held.push_back(std::move(holding));
        hold.waitUntilHeld();
    }

    QTemporaryDir dir;
    std::unique_ptr<ChatStore> store;
    ChatPersistQueue queue;
    std::vector<QCoro::Task<void>> held;
};

} // namespace

TEST_F(ChatPersistQueueTest, SavedWindowIsReadableOnceFlushed)
{
    queue.save(*store, QStringLiteral("c1"), {message(QStringLiteral("m1"), QStringLiteral("c1"), 1000)}, {}, false);
    runTask(queue.flush());
    EXPECT_EQ(texts(stored(QStringLiteral("c1"))), QStringList{QStringLiteral("m1=text of m1")});
}

TEST_F(ChatPersistQueueTest, SaveHandedInBeforeASignOutWritesNothing)
{
    WorkerHold lane;
    queue.run(lane.hook());
    lane.waitUntilHeld();
    queue.save(*store, QStringLiteral("c1"), {message(QStringLiteral("m1"), QStringLiteral("c1"), 1000)}, {}, false);
    // The wipe of a sign-out, and the next account's claim, while the save waits.
    ASSERT_TRUE(runTask(store->clear()));
    ASSERT_TRUE(runTask(store->prepareAccount(QStringLiteral("u1"))));
    EXPECT_TRUE(lane.release());
    runTask(queue.flush());
    EXPECT_TRUE(stored(QStringLiteral("c1")).empty());
}

TEST_F(ChatPersistQueueTest, NoCallWaitsBehindABusyLaneOrDatabase)
{
    // A long file copy in the lane and a long job on the database worker: handing in
    // work and starting a flush return at once, and the main loop keeps running.
    WorkerHold lane;
    queue.run(lane.hook());
    lane.waitUntilHeld();
    WorkerHold database;
    holdDatabase(database);

    queue.save(*store, QStringLiteral("c1"), {message(QStringLiteral("m1"), QStringLiteral("c1"), 1000)}, {}, false);
    queue.save(*store, QStringLiteral("c1"), {message(QStringLiteral("m2"), QStringLiteral("c1"), 2000)}, {}, false);
    bool flushed = false;
    auto flushing = [](ChatPersistQueue& q, bool& done) -> QCoro::Task<void> {
        co_await q.flush();
        done = true;
    }(queue, flushed);
    bool ticked = false;
    QTimer::singleShot(0, [&ticked] { ticked = true; });
    EXPECT_TRUE(waitUntil([&] { return ticked; }));
    EXPECT_FALSE(flushed);

    EXPECT_TRUE(database.release());
    EXPECT_TRUE(lane.release());
    EXPECT_TRUE(waitUntil([&] { return flushed; }));
    EXPECT_EQ(texts(stored(QStringLiteral("c1"))),
              (QStringList{QStringLiteral("m1=text of m1"), QStringLiteral("m2=text of m2")}));
}

TEST_F(ChatPersistQueueTest, WritesOfTwoChatsLandInHandInOrder)
{
    const QString a = QStringLiteral("a"), b = QStringLiteral("b");
    queue.save(*store, a, {message(QStringLiteral("m1"), a, 1000, QStringLiteral("one"))}, {}, false);
    queue.save(*store, b, {message(QStringLiteral("m2"), b, 1000, QStringLiteral("two"))}, {}, false);
    queue.save(*store, a, {message(QStringLiteral("m1"), a, 1000, QStringLiteral("three"))}, {}, false);
    queue.save(*store, b, {}, {QStringLiteral("m2")}, false);
    queue.save(*store, b, {message(QStringLiteral("m3"), b, 1000, QStringLiteral("four"))}, {}, false);
    runTask(queue.flush());
    EXPECT_EQ(texts(stored(a)), QStringList{QStringLiteral("m1=three")});
    EXPECT_EQ(texts(stored(b)), QStringList{QStringLiteral("m3=four")});
}

TEST_F(ChatPersistQueueTest, FlushWaitsForTheLongWorkBeforeIt)
{
    runTask(queue.flush()); // nothing handed in: resumes at once

    WorkerHold lane;
    queue.run(lane.hook());
    lane.waitUntilHeld();
    bool flushed = false;
    auto flushing = [](ChatPersistQueue& q, bool& done) -> QCoro::Task<void> {
        co_await q.flush();
        done = true;
    }(queue, flushed);
    EXPECT_FALSE(waitUntil([&] { return flushed; }, std::chrono::milliseconds(50)));
    EXPECT_TRUE(lane.release());
    EXPECT_TRUE(waitUntil([&] { return flushed; }));
}

TEST_F(ChatPersistQueueTest, ConfirmedChangeLandsAfterAnEarlierWindowSave)
{
    // A window snapshot waits behind a long copy; a change the server confirmed meanwhile
    // goes through the same lane, so the older snapshot cannot overwrite it.
    const QString c = QStringLiteral("c1");
    queue.save(*store, c, {message(QStringLiteral("m1"), c, 1000)}, {}, false);
    runTask(queue.flush());

    WorkerHold lane;
    queue.run(lane.hook());
    lane.waitUntilHeld();
    queue.save(*store, c, {message(QStringLiteral("m1"), c, 1000)}, {}, false);
    ChatStore* s = store.get();
    auto confirmed = [s, c] {
        ChatMessage reacted = message(QStringLiteral("m1"), c, 1000);
        reacted.reactions[QStringLiteral("👍")] = QStringList{QStringLiteral("u1")};
        ChatPersistQueue::awaitHere(s->messageRows().saveMessages(c, {reacted}, {}, false, std::nullopt));
        return true;
    };
    auto applying = queue.perform(std::move(confirmed));
    EXPECT_TRUE(lane.release());
    EXPECT_TRUE(runTask(std::move(applying)));
    const auto rows = stored(c);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().reactions.count(QStringLiteral("👍")), 1u);
}

// The list's ingest writes live events without waiting for the lane: what they wrote of a
// chat after one of its window saves was handed in (an edit, reactions, a deletion, a new
// message inside the window's span) stands over the save's older copies, and the rest of
// the save lands.
TEST_F(ChatPersistQueueTest, LiveWritesAfterAWindowSavesHandInStandOverIt)
{
    const QString c = QStringLiteral("c1");
    const std::vector<ChatMessage> window = {message(QStringLiteral("m1"), c, 1000), message(QStringLiteral("m2"), c, 2000),
                                             message(QStringLiteral("m3"), c, 3000)};
    queue.save(*store, c, window, {}, false);
    runTask(queue.flush());

    WorkerHold lane;
    queue.run(lane.hook());
    lane.waitUntilHeld();
    std::vector<ChatMessage> shown = window;
    shown.push_back(message(QStringLiteral("m4"), c, 4000)); // a row of the save's own
    queue.save(*store, c, shown, {}, false);
    using Event = SocketProjection1851;
    std::vector<ChatLiveEvents::LiveEvent1851> events;
    events.push_back({Event::edit(message(QStringLiteral("m1"), c, 1000, QStringLiteral("правка"))), c});
    events.push_back({Event::reactionsChanged(message(QStringLiteral("m2"), c, 2000),
                                              {{QStringLiteral("👍"), {QStringLiteral("u1")}}}),
                      c});
    events.push_back({Event::deleted(QStringLiteral("m3")), c});
    events.push_back({Event::incoming(message(QStringLiteral("m5"), c, 2500)), c});
    const ChatLiveEvents::LiveBurst1851 burst =
        runTask(store->liveEvents().projectBurst1851(std::move(events), QStringLiteral("u1")));
    for (const ChatLiveEvents::LiveOutcome1851& outcome : burst.outcomes)
        ASSERT_TRUE(outcome.wrote);
    EXPECT_TRUE(lane.release());
    runTask(queue.flush());

    const std::vector<ChatMessage> rows = stored(c);
    EXPECT_EQ(texts(rows), (QStringList{QStringLiteral("m1=правка"), QStringLiteral("m2=text of m2"),
                                        QStringLiteral("m5=text of m5"), QStringLiteral("m4=text of m4")}));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].reactions.count(QStringLiteral("👍")), 1u);

    // A save handed in after the writes carries them, and lands as it is.
    std::vector<ChatMessage> later = rows;
    later[0].text = QStringLiteral("позже");
    queue.save(*store, c, later, {}, false);
    runTask(queue.flush());
    EXPECT_EQ(stored(c).front().text, QStringLiteral("позже"));
}

// The server's copy of a sent message takes the place of the local row, in line after the
// save that stored it; a sign-out between the hand-in and the write leaves nothing of it.
TEST_F(ChatPersistQueueTest, ReplaceSwapsTheLocalRowForTheServersCopyUnlessTheAccountMoved)
{
    struct Case {
        const char* chat;
        bool namedByTheCopy; // no local id handed in: the copy's clientId names it
        bool signOutBetween;
        QStringList loaded;
    };
    const Case cases[] = {
        {"a", false, false, {QStringLiteral("s_a=hello")}},
        {"b", true, false, {QStringLiteral("s_b=hello")}},
        {"c", false, true, {}},
    };
    for (const Case& t : cases) {
        const QString c = QString::fromLatin1(t.chat);
        SCOPED_TRACE(c.toStdString());
        const ChatMessage local =
            message(QStringLiteral("local_") + c, c, 1000, QStringLiteral("hello"), ChatMessage::Status::sending);
        ChatMessage server = message(QStringLiteral("s_") + c, c, 1000, QStringLiteral("hello"));
        server.clientId = local.id;

        WorkerHold lane;
        queue.run(lane.hook());
        lane.waitUntilHeld();
        queue.save(*store, c, {local}, {}, false);
        queue.replace(*store, t.namedByTheCopy ? QString() : local.id, server);
        if (t.signOutBetween) {
            ASSERT_TRUE(runTask(store->clear()));
            ASSERT_TRUE(runTask(store->prepareAccount(QStringLiteral("u1"))));
        }
        EXPECT_TRUE(lane.release());
        EXPECT_EQ(texts(runTask(queue.load(*store, c))), t.loaded);
    }
}

TEST_F(ChatPersistQueueTest, DropPassesTheStoresAnswerAndError)
{
    const QString c = QStringLiteral("c1");
    ChatMessage pending = message(QStringLiteral("local_9"), c, 1000, QStringLiteral("x"), ChatMessage::Status::failed);
    const qint64 generation = runTask(store->sessionGeneration());
    CapturedAuthCommit084 granted{[] { return std::make_shared<AuthCommitLease084>([] {}); }};
    // Nothing stored yet: nothing deleted.
    EXPECT_FALSE(runTask(queue.dropPending084(pending, *store, generation, QStringLiteral("u1"), granted)));

    queue.save(*store, c, {pending}, {}, false);
    CapturedAuthCommit084 refused{[]() -> std::shared_ptr<AuthCommitLease084> { throw CancellationError(); }};
    EXPECT_THROW(runTask(queue.dropPending084(pending, *store, generation, QStringLiteral("u1"), refused)),
                 CancellationError);
    EXPECT_EQ(stored(c).size(), 1u);
    EXPECT_TRUE(runTask(queue.dropPending084(pending, *store, generation, QStringLiteral("u1"), granted)));
    EXPECT_TRUE(stored(c).empty());
}

TEST_F(ChatPersistQueueTest, LoadNowOnAWorkerSeesEarlierWrites)
{
    queue.save(*store, QStringLiteral("c1"), {message(QStringLiteral("m1"), QStringLiteral("c1"), 1000)}, {}, false);
    std::vector<ChatMessage> seen;
    std::thread worker([&] { seen = queue.loadNow(*store, QStringLiteral("c1"), 10); });
    worker.join();
    EXPECT_EQ(texts(seen), QStringList{QStringLiteral("m1=text of m1")});
}

TEST_F(ChatPersistQueueTest, PerformPassesResultsAndErrors)
{
    EXPECT_EQ(runTask(queue.perform([] { return 42; })), 42);
    EXPECT_THROW(runTask(queue.perform([]() -> int { throw CancellationError(); })), CancellationError);
    // The lane goes on after a failed piece of work.
    std::atomic<int> ran{0};
    queue.run([] { throw std::runtime_error("copy failed"); });
    queue.run([&ran] { ran = 1; });
    runTask(queue.flush());
    EXPECT_EQ(ran.load(), 1);
}

// One named lane, below the thread that made it, so its writes never compete with the GUI.
TEST_F(ChatPersistQueueTest, TheLaneIsOneNamedWorkerRunningAtUtilityPriority)
{
    const auto where = [] {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        return std::make_tuple(QString::fromUtf8(name), getpriority(PRIO_PROCESS, id_t(gettid())), std::this_thread::get_id());
    };
    const auto [mainName, mainNiceness, mainThread] = where();
    Q_UNUSED(mainName);
    if (mainNiceness + SerialQueue::utilityNiceness > 19)
        GTEST_SKIP() << "this thread is already as nice as it gets";
    const auto first = runTask(queue.perform(where));
    const auto second = runTask(queue.perform(where));
    EXPECT_EQ(std::get<0>(first), ChatPersistQueue::label.right(15));
    EXPECT_EQ(std::get<1>(first), mainNiceness + SerialQueue::utilityNiceness);
    EXPECT_NE(std::get<2>(first), mainThread);
    EXPECT_EQ(std::get<2>(second), std::get<2>(first));
}
