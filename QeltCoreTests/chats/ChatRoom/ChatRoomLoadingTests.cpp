// Loading the newest page, merging it, filling the gap below it and retrying pending
// messages, against the test server.

#include "ChatRoom/RoomFixture.h"
#include "ChatStore/ChatHistoryWindow076.h"
#include "ChatStore/ChatMessageRows.h"

#include "ChatsApi/OutboxNotes.h"

#include <span>
#include <QtCore/QJsonDocument>

namespace qelt::test {
namespace {

// Drives a room model against a test server, a device store and a hand-moved clock, and checks
// which messages the room shows after a load. A typical test seeds the server, may fill the store
// before the model is made, starts load() and then compares ids, counts and request totals. Tests
// that need something to happen mid-load keep the task, wait until a request or a clock wait is
// seen, act, and only then run the task to its end. Where background work matters, settle() runs
// before the stored or final state is checked.
class RoomLoadingTest : public SignedInRoomTest {
protected:
    static std::vector<QString> idsOf(std::span<const ChatMessage> list)
    {
        std::vector<QString> out;
        for (const ChatMessage& m : list)
            out.push_back(m.id);
        return out;
    }
    // True when no id occurs twice and no server message is older than the entry just before it;
    // equal times pass. A local message is exempt from the time check on its own turn, so a local
    // one at 31 may follow a server one at 40.
    static bool ordered(std::span<const ChatMessage> list)
    {
        QSet<QString> seen;
        for (size_t i = 0; i < list.size(); ++i) {
            if (seen.contains(list[i].id))
                return false;
            seen.insert(list[i].id);
            if (i > 0 && !list[i].isLocal() && list[i].createdAt < list[i - 1].createdAt)
                return false;
        }
        return true;
    }
    const QString pagePath = QStringLiteral("/api/chats/c1/messages");
};

TEST_F(RoomLoadingTest, TheStoredWindowShowsFirstAndTheServersPageIsMergedIn)
{
    seed(5, t0);
    runTask(store->prepareAccount(QStringLiteral("u1")));
    runTask(store->messageRows().saveMessages(QStringLiteral("c1"), {serverMessage(QStringLiteral("old"), t0 - 100)}, {}, false,
                                std::nullopt));
    test::TestRoom& room = makeModel();
    // Checked before load() is called, so this single row can only come from the store.
    EXPECT_EQ(idsOf(room.messages()), (std::vector<QString>{"old"}));
    EXPECT_TRUE(room.loadingLatest());
    runTask(room.load());
    // A page shorter than 40 is the whole history: nothing older stays.
    EXPECT_EQ(room.messages().size(), 5u);
    EXPECT_TRUE(ordered(room.messages()));
    EXPECT_FALSE(room.loadingLatest());
    EXPECT_FALSE(room.window().loading());
    EXPECT_FALSE(room.hasMoreOlder());
    runTask(room.settle());
    // Five and not six: "old" has left the device as well as the screen.
    EXPECT_EQ(stored().size(), 5u);
}

TEST_F(RoomLoadingTest, ATransientFailureIsAskedOnceMoreAfterAQuarterSecond)
{
    seed(3, t0);
    server->force(pagePath, answer(503, messageBody("занято")));
    test::TestRoom& room = makeModel();
    // QCoro tasks start running when called, so the request is already under way while the test
    // holds the task.
    auto loading = room.load();
    // The clock is moved only once the retry is waiting on it; the first request must have failed
    // by then.
    ASSERT_TRUE(waitUntil([&] { return clock.pending() == 1; }));
    EXPECT_EQ(requestCount(pagePath), 1);
    clock.advance(0.25);
    runTask(std::move(loading));
    EXPECT_EQ(requestCount(pagePath), 2);
    EXPECT_EQ(room.messages().size(), 3u);
}

TEST_F(RoomLoadingTest, ARefusedPageEndsTheSpinnersWithoutAnotherRequest)
{
    for (int status : {403, 404, 500}) {
        SCOPED_TRACE(status);
        // The server is shared by all three passes, so without this the counts below would add up
        // from one status to the next.
        server->clearRequests();
        // A 500 is asked for again after the quarter second, so the forced answer must cover two
        // requests; 403 and 404 end after one.
        server->force(pagePath, answer(status, messageBody("нет"), 0, status == 500 ? 2 : 1));
        test::TestRoom& room = makeModel();
        auto loading = room.load();
        if (status == 500) {
            ASSERT_TRUE(waitUntil([&] { return clock.pending() == 1; }));
            clock.advance(0.25);
        }
        runTask(std::move(loading));
        EXPECT_FALSE(room.loadingLatest());
        EXPECT_FALSE(room.window().loading());
        EXPECT_FALSE(room.window().lastSync());
        EXPECT_EQ(requestCount(pagePath), status == 500 ? 2 : 1);
        // The peer's presence is asked all the same.
        EXPECT_EQ(requestCount(QStringLiteral("/api/users/u2/presence")), 1);
    }
}

TEST_F(RoomLoadingTest, APageMergeKeepsPendingAndNewerLiveMessagesAndDropsAnsweredLocalOnes)
{
    test::TestRoom& room = makeModel();
    ChatMessage answered = serverMessage(QStringLiteral("m3"), 30, QStringLiteral("u1"));
    answered.clientId = QStringLiteral("local_a");
    const std::vector<ChatMessage> page{serverMessage(QStringLiteral("m1"), 10), serverMessage(QStringLiteral("m2"), 20),
                                        answered};
    room.markLive(QStringLiteral("live9"));
    room.markLive(QStringLiteral("live0"));
    const std::vector<ChatMessage> current{
        serverMessage(QStringLiteral("cached"), 5), serverMessage(QStringLiteral("live0"), 1),
        serverMessage(QStringLiteral("live9"), 40), localMessage(QStringLiteral("local_a"), 29),
        localMessage(QStringLiteral("local_b"), 31)};
    // The page spans 10 to 30. "cached" at 5 is neither live nor on the page and goes; "live0" at
    // 1 goes although marked live, while "live9" at 40 is newer than the page and stays. "m3"
    // carries the clientId "local_a" and so replaces that local message. "local_b" has no answer
    // and stays last, even though 31 is less than 40.
    EXPECT_EQ(idsOf(room.window().mergeLatestPage(current, page)),
              (std::vector<QString>{"m1", "m2", "m3", "live9", "local_b"}));
    // With an empty page there is nothing to be older than and nothing that answers a local
    // message, so both live and both local ones stay; "cached" still goes.
    EXPECT_EQ(idsOf(room.window().mergeLatestPage(current, {})), (std::vector<QString>{"live0", "live9", "local_a", "local_b"}));
}

TEST_F(RoomLoadingTest, AFullPageAboveTheStoredHistoryFetchesBackUntilItMeetsIt)
{
    // 130 on the server; the device holds the oldest 20.
    seed(130, t0);
    runTask(store->prepareAccount(QStringLiteral("u1")));
    std::vector<ChatMessage> oldest;
    // Gives "s1" at t0 up to "s20" at t0 + 19. With 40 messages on the newest page, 130 - 40 - 20
    // = 70 lie between the two and must be fetched.
    for (int k = 0; k < 20; ++k) {
        ChatMessage m = serverMessage(QStringLiteral("s%1").arg(k + 1), t0 + k);
        m.text = QStringLiteral("seed %1").arg(k);
        m.senderName = QString();
        oldest.push_back(m);
    }
    runTask(store->messageRows().saveMessages(QStringLiteral("c1"), oldest, {}, false, runTask(store->sessionGeneration())));
    test::TestRoom& room = makeModel();
    runTask(room.load());
    runTask(room.settle());
    const std::span<const ChatMessage> shown = room.messages();
    EXPECT_TRUE(ordered(shown));
    // The page, the pages below it back to the stored ones, and those.
    EXPECT_EQ(shown.size(), 130u);
    EXPECT_FALSE(room.window().hideCachedOlderThanPage());
    // With the gap filled, no boundary may remain recorded in the store.
    EXPECT_FALSE(runTask(store->history().historyBoundary(QStringLiteral("c1"))));
}

TEST_F(RoomLoadingTest, ClosingOrDestroyingTheChatWhileItsPageLoadsTouchesNothing)
{
    seed(3, t0);
    {
        test::TestRoom& room = makeModel();
        delay(pagePath, 300);
        auto loading = room.load();
        // Makes sure the close falls after the request has gone out and before its delayed answer.
        ASSERT_TRUE(waitUntil([&] { return requestCount(pagePath) == 1; }));
        room.close();
        runTask(std::move(loading));
        EXPECT_TRUE(room.messages().empty());
    }
    {
        test::TestRoom& room = makeModel();
        delay(pagePath, 200);
        // The room tracks this load itself, because the model is destroyed while the load is still
        // running.
        room.track([&room]() -> QCoro::Task<void> {
            auto loading = room.load();
            co_await std::move(loading);
        });
        // Two, because the first block's request is still counted.
        ASSERT_TRUE(waitUntil([&] { return requestCount(pagePath) == 2; }));
        models.clear();
        // The answer comes to no model.
        EXPECT_FALSE(waitUntil([] { return false; }, std::chrono::milliseconds(400)));
    }
}

// A chat closed before its stored window shows ends the newest page's request at once:
// the load does not wait for an answer nothing will show.
TEST_F(RoomLoadingTest, ClosingBeforeTheStoredWindowShowsEndsThePageRequest)
{
    seed(3, t0);
    test::TestRoom& room = makeModel();
    // An answer later than the wait below: a load waiting for it would not end in time.
    delay(pagePath, 60000);
    auto loading = room.load();
    room.close();
    runTask(std::move(loading), std::chrono::seconds(20));
    // Asked at most once: a close that comes first may leave it unasked.
    EXPECT_LE(requestCount(pagePath), 1);
    EXPECT_TRUE(room.messages().empty());
}

TEST_F(RoomLoadingTest, ASignOutBetweenThePageRequestAndItsAnswerShowsNothing)
{
    seed(3, t0);
    test::TestRoom& room = makeModel();
    delay(pagePath, 300);
    auto loading = room.load();
    // The sign-out has to come while the answer is still on its way, hence the 300 ms delay.
    ASSERT_TRUE(waitUntil([&] { return requestCount(pagePath) == 1; }));
    signOutNow();
    runTask(std::move(loading));
    EXPECT_TRUE(room.messages().empty());
}

TEST_F(RoomLoadingTest, ALoadRetriesFailedMessagesWithoutANoteAndKeepsTheUsersWords)
{
    test::TestRoom& room = makeModel();
    // The user's own text happens to end like a refusal; it has no note of ours.
    const QString words = QStringLiteral("Он написал: ") + OutboxNotes::noAccess;
    ChatMessage transient = localMessage(QStringLiteral("local_1"), 10);
    transient.status = ChatMessage::Status::failed;
    transient.text = words;
    ChatMessage refused = localMessage(QStringLiteral("local_2"), 11);
    refused.status = ChatMessage::Status::failed;
    refused.localFailureNote = OutboxNotes::noAccess;
    // Both messages are failed and differ in what decides a retry: only "local_2" has a
    // localFailureNote. The text of "local_1" ends with the same words, so a decision made from
    // the text would wrongly hold it back.
    room.publish({transient, refused});
    room.persistWindow();
    runTask(room.load());
    runTask(room.settle());
    const QJsonArray posts = server->control("GET", QStringLiteral("/api/__chats/log")).value("log").toArray();
    int sent = 0;
    for (const QJsonValue& post : posts) {
        const QJsonObject request = post.toObject();
        // Pages are read from the same path that messages are posted to, so the method has to be
        // checked too.
        if (request.value("method").toString() != QStringLiteral("POST") || request.value("path").toString() != pagePath)
            continue;
        ++sent;
        const QJsonObject body = QJsonDocument::fromJson(request.value("body").toString().toUtf8()).object();
        // The text must go out whole, with the ending that looks like a note still on it.
        EXPECT_EQ(body.value("text").toString(), words) << request.value("body").toString().toStdString();
    }
    // One post, for "local_1"; the refused message is not sent again.
    EXPECT_EQ(sent, 1);
    bool refusedStays = false;
    for (const ChatMessage& m : room.messages())
        refusedStays |= m.id == QStringLiteral("local_2") && m.status == ChatMessage::Status::failed;
    EXPECT_TRUE(refusedStays);
}

} // namespace
} // namespace qelt::test
