// Read receipts of the open chat and the other side's read state.

#include "ChatRoom/RoomFixture.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QCoro/QCoroTimer>

namespace qelt::test {
namespace {

// Records the local read marks it is asked for; its tails may name a last message and
// take a while to build.
struct TailChatList final : WindowTailChatList {
    // The base list builds the tail; this override delays it and may change the last message it
    // names. lastMessageId is read only after both awaits, so a test can set it while a tail is
    // already being built and that tail will still carry it.
    QCoro::Task<std::optional<ChatReadTail121>> makeReadTail121(QString chatId,
                                                                std::optional<ChatReadWindow121> window) override
    {
        // This pause runs on real time, not on the test clock, so clock.advance() does not end it;
        // the event loop has to run for 40 ms.
        if (slow)
            co_await QCoro::sleepFor(std::chrono::milliseconds(40));
        auto making = WindowTailChatList::makeReadTail121(std::move(chatId), std::move(window));
        std::optional<ChatReadTail121> tail = co_await std::move(making);
        // An empty tail stays empty: an id is put only into a tail the base list did build.
        if (tail && lastMessageId)
            tail->value.lastMessageId = lastMessageId;
        co_return tail;
    }
    // Keeps the chat and the owner, ignores the tail and the session, and reports success without
    // changing any list.
    QCoro::Task<bool> markLocalRead(QString chatId, ChatReadTail121, APIRequestSession, qint64,
                                    std::optional<QString> owner) override
    {
        markedRead.push_back({chatId, owner});
        co_return true;
    }
    // One entry per call in call order, so the size is the number of local marks and an empty
    // vector means none was asked for.
    std::vector<std::pair<QString, std::optional<QString>>> markedRead;
    bool slow = false;
    std::optional<QString> lastMessageId;
};

class RoomReadTest : public SignedInRoomTest {
protected:
    void SetUp() override
    {
        SignedInRoomTest::SetUp();
        // Seeded before a room is built, so that loadedModel() finds exactly three messages in c1;
        // the tests count on that number.
        seed(3, t0);
    }
    void TearDown() override
    {
        // The pointer is borrowed from the fixture's ingest. It is cleared before the base tears
        // down, because tails itself lives on until the test object is destroyed.
        tails.ingest = nullptr;
        SignedInRoomTest::TearDown();
    }
    // Returns a room on c1 that has loaded and come to rest. The room is owned by models, which
    // holds pointers, so the reference stays good when further rooms are added.
    test::TestRoom& loadedModel()
    {
        ChatRoomDependencies d = deps();
        tails.ingest = ingest.get();
        // The recording list has to be in the dependencies before the room is constructed from
        // them; afterwards markedRead shows what this room told its list.
        d.chatList = &tails;
        auto model = std::make_unique<test::TestRoom>(ChatRoute::make(QStringLiteral("c1"), QStringLiteral("Чат"),
                                                                     QStringLiteral("u2"), QStringLiteral("direct")),
                                                     d, persist);
        // From here the room's pauses wait on the test clock and end when a test advances it, so a
        // retry or a delayed refresh cannot fire by itself.
        model->setSleep(clock.sleep());
        runTask(model->prepare());
        runTask(model->load());
        runTask(model->settle());
        runTask(persist.flush());
        models.push_back(std::move(model));
        return *models.back();
    }
    // A snapshot of the ids shown at the moment of the call. A message that arrives later is not
    // in it, so the set has to be taken again after the window grows.
    QSet<QString> allIds(const test::TestRoom& room)
    {
        QSet<QString> out;
        for (const ChatMessage& m : room.messages())
            out.insert(m.id);
        return out;
    }
    TailChatList tails;
    const QString readPath = QStringLiteral("/api/chats/c1/read");
};

TEST_F(RoomReadTest, TheNewestVisibleMessageIsMarkedReadOnce)
{
    test::TestRoom& room = loadedModel();
    ASSERT_EQ(room.messages().size(), 3u);
    // Only the oldest of the three messages is on screen. The newest is not, so no request may go
    // out.
    room.updateReadViewport121(true, {room.messages().front().id});
    runTask(room.settle());
    EXPECT_EQ(requestCount(readPath), 0);
    room.updateReadViewport121(true, allIds(room));
    runTask(room.settle());
    EXPECT_EQ(requestCount(readPath), 1);
    // The same viewport reported a second time must leave the count at 1: a message already marked
    // is not marked again while the chat stays visible.
    room.updateReadViewport121(true, allIds(room));
    runTask(room.settle());
    EXPECT_EQ(requestCount(readPath), 1);
    // Back on screen after being hidden, the same message may be marked again.
    room.updateReadViewport121(false, {});
    room.updateReadViewport121(true, allIds(room));
    runTask(room.settle());
    EXPECT_EQ(requestCount(readPath), 2);
}

// The inbox prefetch completed the chat's window a moment ago: the chat opens from the
// database without asking for its newest page, and what is already in view is read.
TEST_F(RoomReadTest, AChatOpenedFromAFreshInboxWindowMarksWhatIsInViewAtOnce)
{
    runTask(store->prepareAccount(QStringLiteral("u1")));
    const qint64 generation = runTask(store->sessionGeneration());
    // The window is written in three steps, each using the ticket of the step before: begin gives
    // the first, saving the page takes it and gives the next, and completing takes that one.
    const std::optional<Inbox120Ticket> ticket =
        runTask(store->inbox().beginInboxWindow120(QStringLiteral("c1"), generation, QStringLiteral("u1")));
    ASSERT_TRUE(ticket);
    const std::vector<ChatMessage> page = runTask(api->messages.messages(QStringLiteral("c1")));
    ASSERT_EQ(page.size(), 3u);
    const std::optional<Inbox120Ticket> next =
        runTask(store->inbox().saveInboxPage120(page, QStringLiteral("c1"), *ticket, false));
    ASSERT_TRUE(next);
    // Completed at clockNow, the fixture's present time, which is what makes the window fresh when
    // the room opens below.
    ASSERT_TRUE(runTask(store->inbox().completeInboxWindow120(QStringLiteral("c1"), *next, true, std::nullopt, clockNow)));
    // The page fetched directly above has already been counted, so the later check compares with
    // this number and not with zero.
    const int pagesAsked = requestCount(QStringLiteral("/api/chats/c1/messages"));

    // Built by hand because loadedModel() would load the room before the viewport could be
    // reported, and this test needs the opposite order.
    ChatRoomDependencies d = deps();
    tails.ingest = ingest.get();
    d.chatList = &tails;
    auto owned = std::make_unique<test::TestRoom>(ChatRoute::make(QStringLiteral("c1"), QStringLiteral("Чат"),
                                                                 QStringLiteral("u2"), QStringLiteral("direct")),
                                                 d, persist);
    test::TestRoom& room = *owned;
    models.push_back(std::move(owned));
    room.setSleep(clock.sleep());
    runTask(room.prepare());
    QSet<QString> inView;
    for (const ChatMessage& m : page)
        inView.insert(m.id);
    // Reported between prepare() and load(). The ids come from the fetched page, as the room has
    // not been loaded yet, and the mark has to follow from load() without another viewport report.
    room.updateReadViewport121(true, inView);
    runTask(room.load());
    runTask(room.settle());

    ASSERT_EQ(room.messages().size(), 3u);
    EXPECT_EQ(requestCount(QStringLiteral("/api/chats/c1/messages")), pagesAsked);
    EXPECT_EQ(requestCount(readPath), 1);
}

// The same for a chat without messages: on screen before it loads, it is marked read
// once the fresh window has shown it empty, with no page asked for.
TEST_F(RoomReadTest, AnEmptyChatOpenedFromAFreshInboxWindowIsMarkedReadAtOnce)
{
    // A second chat is needed because SetUp() has put messages into c1.
    const QString chat = QStringLiteral("c2");
    addChat(chat);
    runTask(store->prepareAccount(QStringLiteral("u1")));
    const qint64 generation = runTask(store->sessionGeneration());
    const std::optional<Inbox120Ticket> ticket =
        runTask(store->inbox().beginInboxWindow120(chat, generation, QStringLiteral("u1")));
    ASSERT_TRUE(ticket);
    const std::optional<Inbox120Ticket> next = runTask(store->inbox().saveInboxPage120({}, chat, *ticket, false));
    ASSERT_TRUE(next);
    ASSERT_TRUE(runTask(store->inbox().completeInboxWindow120(chat, *next, true, std::nullopt, clockNow)));

    ChatRoomDependencies d = deps();
    tails.ingest = ingest.get();
    d.chatList = &tails;
    auto owned = std::make_unique<test::TestRoom>(
        ChatRoute::make(chat, QStringLiteral("Чат"), QStringLiteral("u2"), QStringLiteral("direct")), d, persist);
    test::TestRoom& room = *owned;
    models.push_back(std::move(owned));
    room.setSleep(clock.sleep());
    runTask(room.prepare());
    // Visible with no ids: there is no message to name, yet the chat still counts as being on
    // screen.
    room.updateReadViewport121(true, {});
    runTask(room.load());
    runTask(room.settle());

    EXPECT_TRUE(room.messages().empty());
    // Zero outright, unlike the test above, since nothing here fetched a page of c2 directly.
    EXPECT_EQ(requestCount(QStringLiteral("/api/chats/c2/messages")), 0);
    EXPECT_EQ(requestCount(QStringLiteral("/api/chats/c2/read")), 1);
}

TEST_F(RoomReadTest, AMessageSeenWhileTheChecksRunIsMarkedOnceTheyStop)
{
    test::TestRoom& room = loadedModel();
    room.open();
    runTask(room.settle());
    ASSERT_EQ(room.messages().size(), 3u);
    // Slowed only after the room has settled, so the delay falls on the check started by the next
    // viewport report and not on loading.
    tails.slow = true;
    // Deliberately not followed by a settle: the check for the first three messages must still be
    // under way when m4 arrives.
    room.updateReadViewport121(true, allIds(room));
    // While the list's tail is being built a new message arrives and is scrolled into view;
    // the tail then already names it.
    tails.lastMessageId = QStringLiteral("m4");
    socket.deliver(QStringLiteral("message:new"),
                   JSONValue(JSONObject({{QStringLiteral("id"), JSONValue(QStringLiteral("m4"))},
                                         {QStringLiteral("chatId"), JSONValue(QStringLiteral("c1"))},
                                         {QStringLiteral("senderId"), JSONValue(QStringLiteral("u2"))},
                                         {QStringLiteral("text"), JSONValue(QStringLiteral("ещё"))},
                                         {QStringLiteral("createdAt"),
                                          JSONValue(QStringLiteral("2026-01-01T10:00:00.000Z"))}})));
    ASSERT_TRUE(waitUntil([&] { return room.messages().size() == 4u; }));
    // This report comes while the earlier check may still be running. It must neither be lost nor
    // start a second request beside the first.
    room.updateReadViewport121(true, allIds(room));
    ASSERT_TRUE(waitUntil([&] { return requestCount(readPath) == 1; }));
    // Waiting for a count of 1 does not rule out a late second request, so the room is brought to
    // rest and the count is taken again.
    settleLive(room);
    EXPECT_EQ(requestCount(readPath), 1);
    EXPECT_FALSE(room.reading().readInFlight());
}

TEST_F(RoomReadTest, AnAcceptedMarkShowsTheChatReadInTheListAndAFailedOneDoesNot)
{
    test::TestRoom& room = loadedModel();
    // The refusal covers the first attempt only; the one made after hiding and showing the chat
    // again is accepted.
    server->force(readPath, answer(403, messageBody("нет")));
    room.updateReadViewport121(true, allIds(room));
    runTask(room.settle());
    EXPECT_TRUE(tails.markedRead.empty());
    room.updateReadViewport121(false, {});
    room.updateReadViewport121(true, allIds(room));
    runTask(room.settle());
    // Two attempts but one entry: the list is told after the server accepts, so the refused
    // attempt left no trace in it.
    ASSERT_EQ(tails.markedRead.size(), 1u);
    EXPECT_EQ(tails.markedRead[0].first, QStringLiteral("c1"));
    // The mark carries the signed-in account as owner, not the peer u2 of the chat.
    EXPECT_EQ(tails.markedRead[0].second, QStringLiteral("u1"));
}

TEST_F(RoomReadTest, AServerFailureIsRetriedOnceAfterAShortPause)
{
    test::TestRoom& room = loadedModel();
    server->force(readPath, answer(503, messageBody("занято"), 0, 2));
    room.updateReadViewport121(true, allIds(room));
    // Waits until the room is asleep before its retry. The clock must not move sooner, and the
    // count of 1 below shows that the retry is still held back by that pause.
    ASSERT_TRUE(waitUntil([&] { return clock.pending() == 1; }));
    EXPECT_EQ(requestCount(readPath), 1);
    // 0.35 seconds is enough to end the pause, and the count goes from 1 to 2: the first attempt
    // and a single retry.
    clock.advance(0.35);
    runTask(room.settle());
    EXPECT_EQ(requestCount(readPath), 2);
    EXPECT_FALSE(room.reading().readInFlight());
}

TEST_F(RoomReadTest, AHiddenOrClosedChatMarksNothing)
{
    test::TestRoom& room = loadedModel();
    // Every id is passed but the chat is reported as not visible; ids alone must not cause a mark.
    room.updateReadViewport121(false, allIds(room));
    runTask(room.settle());
    room.close();
    // Now the reverse: visible with every id, but after close(). The one count at the end covers
    // both halves.
    room.updateReadViewport121(true, allIds(room));
    runTask(room.settle());
    EXPECT_EQ(requestCount(readPath), 0);
}

// A room its pane let go of while a send still holds it hears no more messages and marks
// nothing read, though the chat was on screen when the pane went.
TEST_F(RoomReadTest, ARoomKeptForASendMarksNothingRead)
{
    ChatRoomDependencies d = deps();
    tails.ingest = ingest.get();
    d.chatList = &tails;
    // Not handed to models, unlike the other rooms: after letGo() the send hold decides how long
    // this one lives, and a second owner would delete it twice.
    auto* room = new test::TestRoom(
        ChatRoute::make(QStringLiteral("c1"), QStringLiteral("Чат"), QStringLiteral("u2"), QStringLiteral("direct")), d,
        persist);
    room->setSleep(clock.sleep());
    runTask(room->prepare());
    runTask(room->load());
    room->open();
    runTask(room->settle());
    room->updateReadViewport121(true, allIds(*room));
    runTask(room->settle());
    ASSERT_EQ(requestCount(readPath), 1);
    // Turns null when the room is destroyed, so the test can ask whether it still exists without
    // touching it.
    QPointer<test::TestRoom> alive(room);
    // The hold must be taken before letGo(), otherwise nothing would keep the room alive past that
    // call.
    ChatPaneRoom::SendHold hold = room->holdForSend();
    room->letGo();
    ASSERT_TRUE(alive);

    socket.deliver(QStringLiteral("message:new"),
                   JSONValue(JSONObject({{QStringLiteral("id"), JSONValue(QStringLiteral("m9"))},
                                         {QStringLiteral("chatId"), JSONValue(QStringLiteral("c1"))},
                                         {QStringLiteral("senderId"), JSONValue(QStringLiteral("u2"))},
                                         {QStringLiteral("text"), JSONValue(QStringLiteral("ещё"))},
                                         {QStringLiteral("createdAt"),
                                          JSONValue(QStringLiteral("2026-01-01T10:00:00.000Z"))}})));
    // Once the ingest has finished applying events, a size of 3 means that the room did not take
    // m9, not that m9 is still on its way.
    waitUntil([&] { return !ingest->isApplyingEvents(); });
    room->updateReadViewport121(true, allIds(*room));
    runTask(room->settle());
    EXPECT_EQ(room->messages().size(), 3u);
    EXPECT_EQ(requestCount(readPath), 1);
    // The single entry comes from the mark made before the pane let go.
    EXPECT_EQ(tails.markedRead.size(), 1u);

    hold.end();
    EXPECT_TRUE(waitUntil([&] {
        // Deletion is posted as a deferred event, which an ordinary pass of the event loop may
        // leave waiting, so it is sent explicitly on each try.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !alive;
    }));
}

TEST_F(RoomReadTest, APeerReadEventRefreshesTheReadStateOnceAfterItsDelay)
{
    test::TestRoom& room = loadedModel();
    room.open();
    const QString statePath = QStringLiteral("/api/chats/c1/read-state");
    // Loading and opening may have asked for the read state themselves; clearing the log lets the
    // counts below start from zero.
    server->clearRequests();
    const JSONValue read(JSONObject{{QStringLiteral("chatId"), JSONValue(QStringLiteral("c1"))},
                                    {QStringLiteral("userId"), JSONValue(QStringLiteral("u2"))}});
    socket.deliver(QStringLiteral("chat:read"), read);
    socket.deliver(QStringLiteral("chat:read"), read);
    runTask(room.settle());
    // The events only schedule the refresh. Nothing is asked for until the clock moves, which lets
    // the second event join the first.
    EXPECT_EQ(requestCount(statePath), 0);
    clock.advance(0.6);
    EXPECT_TRUE(waitUntil([&] { return requestCount(statePath) == 1; }));
    runTask(room.settle());
    // Two events, one request, also after the room has come to rest.
    EXPECT_EQ(requestCount(statePath), 1);

    // A read that names no reader, or the user on another device, refreshes nothing.
    for (const JSONValue& other : {JSONValue(JSONObject{{QStringLiteral("chatId"), JSONValue(QStringLiteral("c1"))}}),
                                   JSONValue(JSONObject{{QStringLiteral("chatId"), JSONValue(QStringLiteral("c1"))},
                                                        {QStringLiteral("userId"), JSONValue(QStringLiteral("u1"))}})})
        socket.deliver(QStringLiteral("chat:read"), other);
    runTask(room.settle());
    clock.advance(0.6);
    // Expected to time out: the 500 ms of real time give an unwanted request the chance to appear.
    // The limit is 1 and not 0 because the earlier refresh is still in the log.
    EXPECT_FALSE(waitUntil([&] { return requestCount(statePath) > 1; }, std::chrono::milliseconds(500)));
}

TEST_F(RoomReadTest, OnlyAReadEventNamingAnotherReaderRefreshesTheReadState)
{
    test::TestRoom& room = loadedModel();
    room.open();
    const QString statePath = QStringLiteral("/api/chats/c1/read-state");
    server->clearRequests();
    // Without a reader, and by the user on another device.
    socket.deliver(QStringLiteral("chat:read"), JSONValue(JSONObject{{QStringLiteral("chatId"), JSONValue(QStringLiteral("c1"))}}));
    socket.deliver(QStringLiteral("chat:read"), JSONValue(JSONObject{{QStringLiteral("chatId"), JSONValue(QStringLiteral("c1"))},
                                                                     {QStringLiteral("userId"), JSONValue(QStringLiteral("u1"))}}));
    // Nor one that no sign-in's connection carried while somebody is signed in.
    socket.currentSession = nullptr;
    // This event names the other reader, u2, so the missing session is the only thing that can
    // hold the refresh back.
    socket.deliver(QStringLiteral("chat:read"), JSONValue(JSONObject{{QStringLiteral("chatId"), JSONValue(QStringLiteral("c1"))},
                                                                     {QStringLiteral("userId"), JSONValue(QStringLiteral("u2"))}}));
    runTask(room.settle());
    // One advance past the delay serves all three events, so a refresh scheduled by any of them
    // would show in the count.
    clock.advance(0.6);
    runTask(room.settle());
    EXPECT_EQ(requestCount(statePath), 0);
}

} // namespace
} // namespace qelt::test
