// Opening, syncing and closing the chat, its live events and paging older history.

#include "ChatRoom/RoomFixture.h"
#include "ChatStore/ChatHistoryWindow076.h"
#include "ChatStore/ChatMessageRows.h"

#include "ChatSearch/MessageSearchStore.h"
#include "Harness/WorkerHold.h"

#include <QtCore/QTimer>

namespace qelt::test {
namespace {

// Helpers shared by the room tests below. Events are built as JSON, handed to the fixture's fake
// socket and judged by what the room shows, stores or signals. Throughout, the signed-in user is
// "u1", the peer is "u2" and the default chat is "c1".
class RoomLiveTest : public SignedInRoomTest {
protected:
    // The chat id and the creation time are fixed, so messages built here differ by id, sender,
    // text and client id alone. Without a client id the member is left out altogether rather than
    // sent as null.
    JSONValue messageJSON(const QString& id, const QString& sender, std::optional<QString> clientId = std::nullopt,
                          const QString& text = QStringLiteral("live"))
    {
        std::vector<JSONObject::Member> members{
            {QStringLiteral("id"), JSONValue(id)},
            {QStringLiteral("chatId"), JSONValue(QStringLiteral("c1"))},
            {QStringLiteral("senderId"), JSONValue(sender)},
            {QStringLiteral("text"), JSONValue(text)},
            {QStringLiteral("createdAt"), JSONValue(QStringLiteral("2026-01-01T10:00:00.000Z"))}};
        if (clientId)
            members.push_back({QStringLiteral("clientId"), JSONValue(*clientId)});
        return JSONValue(JSONObject(std::move(members)));
    }
    // Appends the chat id itself, so callers must not pass one. A case that needs another chat id,
    // or one of another JSON kind, builds its JSONObject directly instead.
    JSONValue chatPayload(std::vector<JSONObject::Member> members)
    {
        members.push_back({QStringLiteral("chatId"), JSONValue(QStringLiteral("c1"))});
        return JSONValue(JSONObject(std::move(members)));
    }
    // Settles the room after handing over the event, so expectations may follow at once. Tests
    // that must look at the state before everything has settled, or that pass their own session,
    // call socket.deliver themselves.
    void deliver(test::TestRoom& room, const QString& name, JSONValue data)
    {
        socket.deliver(name, std::move(data));
        settleLive(room);
    }
    // Counts instead of merely finding, so that a message appended twice shows up as 2.
    int count(const test::TestRoom& room, const QString& id)
    {
        return int(std::count_if(room.messages().begin(), room.messages().end(),
                                 [&](const ChatMessage& m) { return m.id == id; }));
    }
    const QString pagePath = QStringLiteral("/api/chats/c1/messages");
};

TEST_F(RoomLiveTest, AnUnforcedSyncIsSkippedWithinThreeSecondsOfTheLast)
{
    seed(2, t0);
    test::TestRoom& room = makeModel();
    room.open();
    runTask(room.window().syncFromServer(false));
    EXPECT_EQ(requestCount(pagePath), 1);
    // clockNow counts microseconds: this is 2.9 s after the first sync, still inside the interval,
    // so the unforced call sends nothing and the count stays 1. The forced call ignores the
    // interval and makes it 2.
    clockNow.microsecondsSinceEpoch += 2'900'000;
    runTask(room.window().syncFromServer(false));
    EXPECT_EQ(requestCount(pagePath), 1);
    runTask(room.window().syncFromServer(true));
    EXPECT_EQ(requestCount(pagePath), 2);
    // Exactly 3.0 s after the forced sync is already enough. If the limit itself still counted as
    // too early, the count would stay at 2.
    clockNow.microsecondsSinceEpoch += 3'000'000;
    runTask(room.window().syncFromServer(false));
    EXPECT_EQ(requestCount(pagePath), 3);
    // Three pages brought the same two messages, so a sync has to merge by id and not append.
    EXPECT_EQ(room.messages().size(), 2u);
}

TEST_F(RoomLiveTest, AFailedSyncDoesNotHoldTheNextOneBack)
{
    server->force(pagePath, answer(400, messageBody("нет")));
    test::TestRoom& room = makeModel();
    runTask(room.window().syncFromServer(false));
    // Only a sync that succeeded may leave a time behind. The clock does not move between the two
    // calls, so a time noted on failure would hold the second one back and the count would stay at
    // 1.
    EXPECT_FALSE(room.window().lastSync());
    runTask(room.window().syncFromServer(false));
    EXPECT_EQ(requestCount(pagePath), 2);
}

TEST_F(RoomLiveTest, ClosingEndsTheSubscriptionsAndTheRegistration)
{
    test::TestRoom& room = makeModel();
    room.open();
    // The second open() must change nothing. If openings were counted, the single close() below
    // would leave the chat registered.
    room.open();
    EXPECT_TRUE(registry.isOpen(QStringLiteral("c1")));
    room.close();
    EXPECT_FALSE(registry.isOpen(QStringLiteral("c1")));
    EXPECT_FALSE(room.loadingLatest());
    // Arrives after the close, so a subscription that outlived it would put m1 into the window.
    deliver(room, QStringLiteral("message:new"), messageJSON(QStringLiteral("m1"), QStringLiteral("u2")));
    EXPECT_TRUE(room.messages().empty());
}

TEST_F(RoomLiveTest, ClosingWhileASyncRunsLeavesTheWindowAlone)
{
    // With three messages on the server the late answer is not empty, so applying it after the
    // close would be visible in the window.
    seed(3, t0);
    test::TestRoom& room = makeModel();
    room.open();
    delay(pagePath, 300);
    // track() leaves the sync running in the room instead of waiting for it here, which lets the
    // test close the room in the middle of the request. settle() then waits for what was tracked,
    // so the expectations see the state after the late answer.
    room.track([&room]() -> QCoro::Task<void> {
        auto syncing = room.window().syncFromServer(true);
        co_await std::move(syncing);
    });
    // open() alone requests no page, so a count of 1 means that the sync's own request has reached
    // the server.
    ASSERT_TRUE(waitUntil([&] { return requestCount(pagePath) == 1; }));
    room.close();
    runTask(room.settle());
    EXPECT_TRUE(room.messages().empty());
    EXPECT_FALSE(room.loadingLatest());
}

TEST_F(RoomLiveTest, ANewMessageOfThePeerIsAppendedOnceAndSounds)
{
    test::TestRoom& room = makeModel();
    RoomSignals seen(room);
    room.open();
    deliver(room, QStringLiteral("message:new"), messageJSON(QStringLiteral("m1"), QStringLiteral("u2")));
    // The same event again, as after a repeated delivery: it may neither append a second m1 nor
    // sound a second time.
    deliver(room, QStringLiteral("message:new"), messageJSON(QStringLiteral("m1"), QStringLiteral("u2")));
    EXPECT_EQ(count(room, QStringLiteral("m1")), 1);
    EXPECT_TRUE(room.window().liveIds().contains(QStringLiteral("m1")));
    int sounds = 0;
    for (const ChatRoomEffect& e : seen.effects)
        sounds += e.as<ChatRoomEffect::IncomingSound>() ? 1 : 0;
    EXPECT_EQ(sounds, 1);
    // Another chat's event is not ours.
    JSONValue other = messageJSON(QStringLiteral("m2"), QStringLiteral("u2"));
    // Built by hand because the helpers always name chat "c1". The id and sender would otherwise
    // be fine for an append, so the chat id alone has to keep the event out.
    std::vector<JSONObject::Member> members{{QStringLiteral("id"), JSONValue(QStringLiteral("m2"))},
                                            {QStringLiteral("chatId"), JSONValue(QStringLiteral("c2"))},
                                            {QStringLiteral("senderId"), JSONValue(QStringLiteral("u2"))}};
    deliver(room, QStringLiteral("message:new"), JSONValue(JSONObject(std::move(members))));
    EXPECT_EQ(room.messages().size(), 1u);
}

TEST_F(RoomLiveTest, TheEchoOfOurOwnMessageReplacesTheLocalCopyInPlace)
{
    test::TestRoom& room = makeModel();
    room.open();
    ChatMessage local = localMessage(QStringLiteral("local_1"), 1);
    // The local copy goes both into the database and into the window, because the echo has to
    // replace it in both places.
    runTask(store->messageRows().upsert(local));
    room.publish({local});
    // Recording starts only now, so the effects checked below come from the echo and not from
    // setting up the local copy.
    RoomSignals seen(room);
    // The echo carries the server's id m9 and, as its client id, the id of the local copy. That
    // client id is the sole link between the two: matching by message id alone would leave two
    // messages in the window and two rows in the store.
    deliver(room, QStringLiteral("message:new"), messageJSON(QStringLiteral("m9"), QStringLiteral("u1"), local.id));
    ASSERT_EQ(room.messages().size(), 1u);
    EXPECT_EQ(room.messages().front().id, QStringLiteral("m9"));
    for (const ChatRoomEffect& e : seen.effects)
        EXPECT_FALSE(e.as<ChatRoomEffect::IncomingSound>());
    const std::vector<ChatMessage> rows = stored();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, QStringLiteral("m9"));
}

TEST_F(RoomLiveTest, ADeletedMessageLeavesAndStaysAway)
{
    test::TestRoom& room = makeModel();
    room.open();
    deliver(room, QStringLiteral("message:new"), messageJSON(QStringLiteral("m1"), QStringLiteral("u2")));
    // Selected before it is deleted, because the deletion must also clear the selection; otherwise
    // an id would stay selected that no message in the window has.
    room.toggleSelected(QStringLiteral("m1"));
    deliver(room, QStringLiteral("message:deleted"), chatPayload({{QStringLiteral("id"), JSONValue(QStringLiteral("m1"))}}));
    EXPECT_TRUE(room.messages().empty());
    EXPECT_TRUE(room.selected().isEmpty());
    EXPECT_TRUE(room.deletedLiveIds().contains(QStringLiteral("m1")));
    // A reload reads the window from the database again, so a deletion that had touched only the
    // window would bring m1 back here.
    runTask(room.window().reloadFromStore());
    EXPECT_TRUE(room.messages().empty());
}

TEST_F(RoomLiveTest, AnEditOfAMessageOutsideTheWindowChangesNothing)
{
    test::TestRoom& room = makeModel();
    room.open();
    // m5 was neither shown nor stored. An edit may change a message the room has but must not
    // create one, even though the payload holds everything a new message would need.
    deliver(room, QStringLiteral("message:edited"), messageJSON(QStringLiteral("m5"), QStringLiteral("u2")));
    EXPECT_TRUE(room.messages().empty());
    EXPECT_TRUE(stored().empty());
}

TEST_F(RoomLiveTest, ATyperDisappearsFiveSecondsAfterTheLastTypingEvent)
{
    test::TestRoom& room = makeModel();
    room.open();
    const auto typing = [&] {
        return chatPayload({{QStringLiteral("userId"), JSONValue(QStringLiteral("u2"))},
                            {QStringLiteral("name"), JSONValue(QStringLiteral("Борис"))},
                            {QStringLiteral("typing"), JSONValue(true)}});
    };
    deliver(room, QStringLiteral("chat:typing"), typing());
    ASSERT_EQ(room.typers().size(), 1u);
    // This clock runs in seconds and drives the typers' expiry, while the sync and paging
    // intervals read clockNow. At the first check 8 s have passed since the first event but only 4
    // s since the second, so the typer must still be there; one more second makes it 5 and removes
    // it. A timer that was not restarted would have ended it at 5 s after the first event.
    clock.advance(4.0);
    deliver(room, QStringLiteral("chat:typing"), typing());
    clock.advance(4.0);
    EXPECT_EQ(room.typers().size(), 1u);
    clock.advance(1.0);
    EXPECT_TRUE(room.typers().empty());
}

TEST_F(RoomLiveTest, TypingEventsAddReplaceAndRemoveTypers)
{
    test::TestRoom& room = makeModel();
    room.open();
    // An absent user id leaves the member out, while an empty QString still sends it, so both
    // forms can be tried. The typing flag is a whole JSONValue so that a case can send something
    // other than a Boolean.
    const auto event = [&](std::optional<QString> userId, QString name, std::optional<JSONValue> typing) {
        std::vector<JSONObject::Member> members{{QStringLiteral("name"), JSONValue(name)}};
        if (userId)
            members.emplace_back(QStringLiteral("userId"), JSONValue(*userId));
        if (typing)
            members.emplace_back(QStringLiteral("typing"), *typing);
        deliver(room, QStringLiteral("chat:typing"), chatPayload(std::move(members)));
    };
    // Writes each typer as id=name in the order shown, so one comparison covers keys, names and
    // order.
    const auto ids = [&] {
        QStringList out;
        for (const ChatTyper& t : room.typers())
            out << t.id + u'=' + t.name;
        return out;
    };
    // Without "typing", or with anything but a Boolean there, the member is typing.
    event(QStringLiteral("u2"), QStringLiteral("Борис"), std::nullopt);
    event(QStringLiteral("u3"), QStringLiteral("Вера"), JSONValue(QStringLiteral("false")));
    // No user id: known by the trimmed name.
    event(std::nullopt, QStringLiteral("  Гость "), JSONValue(true));
    // Neither a user id nor a name: somebody nameless types all the same.
    event(QString(), QString(), JSONValue(true));
    // A typer without a user id uses the trimmed name as its id too, hence "Гость=Гость". With
    // neither, both parts are empty and the entry reads "=". The text "false" is not a Boolean, so
    // u3 counts as typing.
    EXPECT_EQ(ids(), (QStringList{"u2=Борис", "u3=Вера", "Гость=Гость", "="}));
    // A new notice replaces the typer where it stands.
    event(QStringLiteral("u2"), QStringLiteral("Боря"), JSONValue(true));
    // u2 keeps the first place under its new name; removing and appending it again would move it
    // to the end.
    EXPECT_EQ(ids(), (QStringList{"u2=Боря", "u3=Вера", "Гость=Гость", "="}));
    // A stop notice finds its typer by the same key that added it: the user id for u3, the empty
    // id for the nameless one. The u1 event is dropped because users are not shown their own
    // typing, so two of the four typers remain.
    event(QStringLiteral("u3"), QStringLiteral("Вера"), JSONValue(false));
    event(QString(), QString(), JSONValue(false));
    event(QStringLiteral("u1"), QStringLiteral("Алиса"), JSONValue(true)); // the user's own
    EXPECT_EQ(ids(), (QStringList{"u2=Боря", "Гость=Гость"}));
    // The clock stood still during all the events above, so a single step of 5 s reaches the end
    // of both remaining typers at once.
    clock.advance(5.0);
    EXPECT_TRUE(room.typers().empty());
}

TEST_F(RoomLiveTest, ATypingEventIsReadByItsOwnRules)
{
    struct Case {
        const char* name;
        std::vector<JSONObject::Member> members;
        std::vector<ChatTyper> typers;
    };
    const QString boris = QStringLiteral("Борис");
    const std::vector<Case> cases = {
        {"a typing flag left out means typing",
         {{QStringLiteral("userId"), JSONValue(QStringLiteral("u2"))}, {QStringLiteral("name"), JSONValue(boris)}},
         {ChatTyper::make(QStringLiteral("u2"), boris)}},
        {"no user id: the trimmed name tells the typer",
         {{QStringLiteral("name"), JSONValue(QStringLiteral("  Борис \n"))}, {QStringLiteral("typing"), JSONValue(true)}},
         {ChatTyper::make(QString(), boris)}},
        {"an empty user id likewise",
         {{QStringLiteral("userId"), JSONValue(QString())}, {QStringLiteral("name"), JSONValue(boris)}},
         {ChatTyper::make(QString(), boris)}},
        {"the user's own typing on another device",
         {{QStringLiteral("userId"), JSONValue(QStringLiteral("u1"))}, {QStringLiteral("name"), JSONValue(boris)}},
         {}},
        {"not typing",
         {{QStringLiteral("userId"), JSONValue(QStringLiteral("u2"))}, {QStringLiteral("typing"), JSONValue(false)}},
         {}},
    };
    // Each case gets a fresh room, so no typer carries over from the case before, and the room is
    // closed before the next one opens.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestRoom& room = makeModel();
        room.open();
        deliver(room, QStringLiteral("chat:typing"), chatPayload(c.members));
        EXPECT_EQ(room.typers(), c.typers);
        room.close();
    }
}

// A chat named by a number, and a typer named by one, are not what the text says: a
// member of another kind counts as absent, for a chat whose id reads like a number too.
TEST_F(RoomLiveTest, MembersOfAnotherKindCountAsAbsent)
{
    struct Case {
        const char* name;
        QString event;
        std::vector<JSONObject::Member> members;
        std::vector<ChatTyper> typers;
        bool callOngoing;
    };
    const QString boris = QStringLiteral("Борис");
    // The route's id is the text "42" and the number 42 is written with the same digits. A reader
    // that turned numbers into text would accept both, so this pair tells a strict check of the
    // kind from a lenient one.
    const JSONValue chat(QStringLiteral("42"));
    const JSONValue number(qint64(42));
    const std::vector<Case> cases = {
        {"typing in a chat named as text", QStringLiteral("chat:typing"),
         {{QStringLiteral("chatId"), chat}, {QStringLiteral("userId"), JSONValue(QStringLiteral("u2"))},
          {QStringLiteral("name"), JSONValue(boris)}},
         {ChatTyper::make(QStringLiteral("u2"), boris)}, false},
        {"typing in a chat named by a number", QStringLiteral("chat:typing"),
         {{QStringLiteral("chatId"), number}, {QStringLiteral("userId"), JSONValue(QStringLiteral("u2"))},
          {QStringLiteral("name"), JSONValue(boris)}},
         {}, false},
        {"a user id that is a number: the typer is known by the name", QStringLiteral("chat:typing"),
         {{QStringLiteral("chatId"), chat}, {QStringLiteral("userId"), JSONValue(qint64(7))},
          {QStringLiteral("name"), JSONValue(boris)}},
         {ChatTyper::make(QString(), boris)}, false},
        {"a name that is a number is no name", QStringLiteral("chat:typing"),
         {{QStringLiteral("chatId"), chat}, {QStringLiteral("userId"), JSONValue(QStringLiteral("u2"))},
          {QStringLiteral("name"), JSONValue(true)}},
         {ChatTyper::make(QStringLiteral("u2"), QString())}, false},
        {"a call in a chat named as text", QStringLiteral("call:ongoing"), {{QStringLiteral("chatId"), chat}}, {}, true},
        {"a call in a chat named by a number", QStringLiteral("call:ongoing"), {{QStringLiteral("chatId"), number}}, {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestRoom& room = makeModel(ChatRoute::make(QStringLiteral("42"), QStringLiteral("Чат"),
                                                         QStringLiteral("u2"), QStringLiteral("direct")));
        room.open();
        // The cases bring their own chatId, so the object is built directly; chatPayload would add
        // a second one naming "c1".
        deliver(room, c.event, JSONValue(JSONObject(c.members)));
        // Both states are checked for every case, so a typing event must also leave the call flag
        // alone and a call event must add no typer.
        EXPECT_EQ(room.typers(), c.typers);
        EXPECT_EQ(room.callOngoing(), c.callOngoing);
        room.close();
    }
}

TEST_F(RoomLiveTest, EventsOfAConnectionOfAnotherSignInAreIgnored)
{
    test::TestRoom& room = makeModel();
    room.open();
    // A copy of the room's own session in which the authentication revision alone differs. The
    // event is one the room would otherwise append, so the revision has to be what keeps it out.
    APIRequestSession other = room.requestSession();
    other.authenticationRevision += 1;
    socket.deliver(QStringLiteral("message:new"), messageJSON(QStringLiteral("m1"), QStringLiteral("u2")), other);
    runTask(room.settle());
    EXPECT_TRUE(room.messages().empty());
}

TEST_F(RoomLiveTest, OlderHistoryIsPagedFortyAtATime)
{
    seed(100, t0);
    test::TestRoom& room = makeModel();
    runTask(room.load());
    runTask(room.settle());
    // The hundred messages arrive as 40 + 40 + 20. loadOlder() answers true when it added
    // messages, including for the short last page, and that page is also what clears
    // hasMoreOlder(). The fourth attempt finds nothing left and answers false.
    ASSERT_EQ(room.messages().size(), 40u);
    EXPECT_TRUE(room.hasMoreOlder());
    EXPECT_TRUE(runTask(room.window().loadOlder()));
    EXPECT_EQ(room.messages().size(), 80u);
    EXPECT_TRUE(runTask(room.window().loadOlder()));
    EXPECT_EQ(room.messages().size(), 100u);
    EXPECT_FALSE(room.hasMoreOlder());
    EXPECT_FALSE(room.loadingOlder());
    EXPECT_FALSE(runTask(room.window().loadOlder()));
    // The window runs from oldest to newest and the seeded messages start at t0, given in seconds,
    // so the first entry is the very first message in microseconds.
    EXPECT_EQ(room.messages().front().createdAt, Date{t0 * 1'000'000});
}

TEST_F(RoomLiveTest, AFailedOlderPageWaitsFiveSecondsBeforeTheNextTry)
{
    seed(50, t0);
    test::TestRoom& room = makeModel();
    runTask(room.load());
    runTask(room.settle());
    // Forgets the requests made by load(), so the counts below are those of the older pages alone.
    server->clearRequests();
    server->force(pagePath, answer(500, messageBody("сбой")));
    EXPECT_FALSE(runTask(room.window().loadOlder()));
    EXPECT_FALSE(room.loadingOlder());
    EXPECT_EQ(requestCount(pagePath), 1);
    // 4.9 s after the failure the call answers false without asking the server, so the count stays
    // 1. Another 0.1 s makes exactly 5 s, which is enough: the page is fetched and its 10 messages
    // bring the 40 to 50. The forced 500 answered one request only.
    clockNow.microsecondsSinceEpoch += 4'900'000;
    EXPECT_FALSE(runTask(room.window().loadOlder()));
    EXPECT_EQ(requestCount(pagePath), 1);
    clockNow.microsecondsSinceEpoch += 100'000;
    EXPECT_TRUE(runTask(room.window().loadOlder()));
    EXPECT_EQ(room.messages().size(), 50u);
}

TEST_F(RoomLiveTest, AnEmptyOlderPageUnderAGapEndsThePaging)
{
    seed(45, t0);
    test::TestRoom& room = makeModel();
    runTask(room.load());
    runTask(room.settle());
    ASSERT_TRUE(room.hasMoreOlder());
    // The 45 seeded messages end at t0 + 44, so this boundary is later than all of them. Reading
    // the ticket back proves that the gap is really recorded before the paging is tried.
    runTask(store->history().setHistoryBoundary(QStringLiteral("c1"), Date{(t0 + 1000) * 1'000'000}));
    ASSERT_TRUE(runTask(store->history().historyBoundaryTicket076(QStringLiteral("c1"))));
    server->clearRequests();
    server->force(pagePath, answer(200, "[]"));
    // Five messages are still older than the window, but the forced answer is an empty page, and
    // that counts as the end of the history: nothing was added, and hasMoreOlder() turns false so
    // that scrolling does not repeat the request.
    EXPECT_FALSE(runTask(room.window().loadOlder()));
    EXPECT_EQ(requestCount(pagePath), 1);
    EXPECT_FALSE(room.hasMoreOlder());
    // Scrolling near the top asks no more.
    room.window().userScrolledNearTop();
    runTask(room.settle());
    EXPECT_EQ(requestCount(pagePath), 1);
}

TEST_F(RoomLiveTest, AnOlderPageUnderAGapIsStoredUnderTheWindowsClaimAsStoredNow)
{
    seed(100, t0);
    test::TestRoom& room = makeModel();
    runTask(room.load());
    runTask(room.settle());
    ASSERT_EQ(room.messages().size(), 40u);
    // Another fetch claims the chat's window after this room's newest page (the list's
    // prefetch does), and a gap lies below what the room shows.
    ASSERT_TRUE(runTask(store->history().beginVisibleWindow076(QStringLiteral("c1"), room.storeGeneration())));
    // The room shows the messages from t0 + 60 to t0 + 99. The next page covers t0 + 20 to t0 +
    // 59, so it reaches past a boundary at t0 + 30 and closes the gap in one request. Had the page
    // been discarded because of the other claim, the window would stay at 40 and the boundary
    // would remain.
    runTask(store->history().setHistoryBoundary(QStringLiteral("c1"), Date{(t0 + 30) * 1'000'000}));
    server->clearRequests();
    EXPECT_TRUE(runTask(room.window().loadOlder()));
    EXPECT_EQ(room.messages().size(), 80u);
    EXPECT_EQ(requestCount(pagePath), 1);
    // The page reached the boundary: the gap is closed.
    EXPECT_FALSE(runTask(store->history().historyBoundary(QStringLiteral("c1"))));
}

TEST_F(RoomLiveTest, ClosingWhileAnOlderPageLoadsEndsItsSpinner)
{
    seed(60, t0);
    test::TestRoom& room = makeModel();
    runTask(room.load());
    runTask(room.settle());
    server->clearRequests();
    delay(pagePath, 300);
    // A QCoro task runs as soon as it is called, so the request goes out although nobody awaits it
    // yet. The task is kept and run to its end below.
    auto loading = room.window().loadOlder();
    ASSERT_TRUE(waitUntil([&] { return requestCount(pagePath) == 1; }));
    EXPECT_TRUE(room.loadingOlder());
    room.close();
    // The spinner has to end with close() itself, while the delayed answer is still outstanding.
    // It is checked again after the task has finished, because the late end of the load must not
    // bring it back.
    EXPECT_FALSE(room.loadingOlder());
    EXPECT_FALSE(runTask(std::move(loading)));
    EXPECT_FALSE(room.loadingOlder());
}

TEST_F(RoomLiveTest, ASignOutWhileAnOlderPageLoadsEndsItsSpinnerAndAddsNothing)
{
    seed(60, t0);
    test::TestRoom& room = makeModel();
    runTask(room.load());
    runTask(room.settle());
    server->clearRequests();
    delay(pagePath, 300);
    auto loading = room.window().loadOlder();
    ASSERT_TRUE(waitUntil([&] { return requestCount(pagePath) == 1; }));
    // The room itself stays open here, so only the ended sign-in can stop the page. The window
    // keeps its 40 messages; accepting the answer would have made them 60.
    signOutNow();
    EXPECT_FALSE(runTask(std::move(loading)));
    EXPECT_FALSE(room.loadingOlder());
    EXPECT_EQ(room.messages().size(), 40u);
}

} // namespace
} // namespace qelt::test

namespace qelt::test {
namespace {

TEST_F(RoomLiveTest, AChatOpenedAtAnOldMessagePagesBackToItAndHighlightsIt)
{
    seed(100, t0);
    ChatRoute route = ChatRoute::make(QStringLiteral("c1"), QStringLiteral("Чат"), QStringLiteral("u2"),
                                      QStringLiteral("direct"));
    // The fifth message of the chat: two pages below the newest.
    route.highlightMessageId = QStringLiteral("s5");
    test::TestRoom& room = makeModel(route);
    EXPECT_TRUE(room.messages().empty());
    // load() follows the route's highlight by itself, with no separate seek. The first page starts
    // at s61, the next at s21 and the last at s1, so s5 is in the window only after the third
    // page.
    runTask(room.load());
    EXPECT_TRUE(room.window().hasMessage(QStringLiteral("s5")));
    EXPECT_EQ(room.highlightId(), QStringLiteral("s5"));
    EXPECT_TRUE(room.highlightOn());
    EXPECT_FALSE(room.window().seeking());
}

TEST_F(RoomLiveTest, ASeekForAMessageThatNeverLoadsTellsItOnce)
{
    seed(50, t0);
    test::TestRoom& room = makeModel();
    runTask(room.load());
    RoomSignals seen(room);
    // Without a time the seek cannot tell that it has gone past the message, so it pages to the
    // start of the history: all 50 messages are loaded before it gives up and shows the caller's
    // text.
    runTask(room.window().seek(QStringLiteral("gone"), std::nullopt, QStringLiteral("Сообщение недоступно")));
    EXPECT_FALSE(room.window().seeking());
    ASSERT_EQ(seen.effects.size(), 1u);
    EXPECT_EQ(seen.effects[0], ChatRoomEffect::toast(QStringLiteral("Сообщение недоступно")));
    EXPECT_EQ(room.messages().size(), 50u);
}

TEST_F(RoomLiveTest, ASeekThatRunsOutOfPagesBeforeTheMessagesTimeSaysItIsFarBack)
{
    // 40 a page: the first page and fifteen more reach back 640 of 800 messages.
    seed(800, t0);
    test::TestRoom& room = makeModel();
    runTask(room.load());
    RoomSignals seen(room);
    // The seeded messages are one second apart, so the fifth, s5, was created at t0 + 4.
    const Date fifth{(t0 + 4) * 1'000'000};
    runTask(room.window().seek(QStringLiteral("s5"), fifth, QStringLiteral("Сообщение недоступно")));
    // 16 pages of 40 make 640 and leave 160 older ones. The oldest loaded message is at t0 + 160,
    // still later than t0 + 4, so the seek cannot call s5 gone and shows its own text for "too
    // far" instead of the caller's.
    EXPECT_EQ(room.messages().size(), 640u);
    ASSERT_EQ(seen.effects.size(), 1u);
    EXPECT_EQ(seen.effects[0], ChatRoomEffect::toast(ChatRoomWindow::seekTooFarText));
    EXPECT_FALSE(room.window().hasMessage(QStringLiteral("s5")));

    // A message whose time the loaded history reaches is gone: the caller's text says so.
    seen.effects.clear();
    // t0 + 700 lies between t0 + 160 and t0 + 799, which are already loaded, so the answer is
    // known without another page and the window stays at 640.
    runTask(room.window().seek(QStringLiteral("gone"), Date{(t0 + 700) * 1'000'000}, QStringLiteral("Сообщение недоступно")));
    ASSERT_EQ(seen.effects.size(), 1u);
    EXPECT_EQ(seen.effects[0], ChatRoomEffect::toast(QStringLiteral("Сообщение недоступно")));
    EXPECT_EQ(room.messages().size(), 640u);
}

} // namespace
} // namespace qelt::test

namespace qelt::test {
namespace {

TEST_F(RoomLiveTest, AReactionEventChangesTheStoredAndShownMessage)
{
    test::TestRoom& room = makeModel();
    room.open();
    deliver(room, QStringLiteral("message:new"), messageJSON(QStringLiteral("m1"), QStringLiteral("u2")));
    // The event carries a map from the emoji to the ids of the users who reacted, not just the one
    // change.
    const JSONValue reactions(JSONObject{{QString::fromUtf8("👍"), JSONValue(JSONArray{JSONValue(QStringLiteral("u2"))})}});
    deliver(room, QStringLiteral("message:reaction"),
            chatPayload({{QStringLiteral("id"), JSONValue(QStringLiteral("m1"))}, {QStringLiteral("reactions"), reactions}}));
    ASSERT_EQ(room.messages().size(), 1u);
    const ChatMessage::Reactions expected{{QString::fromUtf8("👍"), QStringList{QStringLiteral("u2")}}};
    EXPECT_EQ(room.messages().front().reactions, expected);
    // The row is checked as well as the window, since a change kept only in the window would be
    // lost at the next reload from the store.
    const std::vector<ChatMessage> rows = stored();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].reactions, expected);
}

// A window save queued before a live event (here behind a busy lane) lands before the
// event's write, so the older copy never overwrites what the server just confirmed.
TEST_F(RoomLiveTest, ALiveChangeIsNeverOverwrittenByAnOlderQueuedWindowSave)
{
    test::TestRoom& room = makeModel();
    room.open();
    const QString thumbs = QString::fromUtf8("👍");
    const struct {
        QString id, event;
        JSONValue data;
    } cases[] = {
        {QStringLiteral("m1"), QStringLiteral("message:edited"),
         messageJSON(QStringLiteral("m1"), QStringLiteral("u2"), std::nullopt, QStringLiteral("правка"))},
        {QStringLiteral("m2"), QStringLiteral("message:reaction"),
         chatPayload({{QStringLiteral("id"), JSONValue(QStringLiteral("m2"))},
                      {QStringLiteral("reactions"),
                       JSONValue(JSONObject{{thumbs, JSONValue(JSONArray{JSONValue(QStringLiteral("u2"))})}})}})},
        {QStringLiteral("m3"), QStringLiteral("message:deleted"),
         chatPayload({{QStringLiteral("id"), JSONValue(QStringLiteral("m3"))}})},
    };
    // All three messages exist before any of them is changed, so each case starts with an old copy
    // in the window that a late save could write back.
    for (const auto& c : cases)
        deliver(room, QStringLiteral("message:new"), messageJSON(c.id, QStringLiteral("u2")));
    ASSERT_EQ(room.messages().size(), 3u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event.toStdString());
        // The hold occupies the lane that window saves go through. Waiting until it is really held
        // makes sure that the save queued next cannot run before the event is delivered.
        WorkerHold lane;
        persist.run(lane.hook());
        lane.waitUntilHeld();
        room.persistWindow(); // the old copy, queued first
        // Sent without settling, because the room has to take the event while the lane is still
        // held and the older save is still waiting.
        socket.deliver(c.event, c.data);
        // Whatever the event wrote past the lane has reached the database by now, and the
        // chat has taken it.
        runTask(store->queue().run([] {}));
        ASSERT_TRUE(waitUntil([&] { return !ingest->isApplyingEvents(); }));
        // Now the queued save may run. The rows are read only after settling, when both the save
        // and the event's own write have finished and their order shows in the result.
        EXPECT_TRUE(lane.release());
        settleLive(room);
        const std::vector<ChatMessage> rows = stored();
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const ChatMessage& m) { return m.id == c.id; });
        if (c.event == QLatin1String("message:deleted")) {
            // An old copy saved after the deletion would put the row back, so its absence is what
            // proves the order for this case.
            EXPECT_EQ(row, rows.end());
            EXPECT_FALSE(room.window().hasMessage(c.id));
        } else {
            // Stops the test before a missing row is dereferenced below.
            ASSERT_NE(row, rows.end());
            if (c.event == QLatin1String("message:edited"))
                EXPECT_EQ(row->text, QStringLiteral("правка"));
            else
                EXPECT_EQ(row->reactions, (ChatMessage::Reactions{{thumbs, {QStringLiteral("u2")}}}));
        }
    }
}

TEST_F(RoomLiveTest, APinEventIsShownOnlyWhileTheHeaderIsAdmitted)
{
    test::TestRoom& room = makeModel();
    room.open();
    const JSONValue pin(JSONObject{{QStringLiteral("id"), JSONValue(QStringLiteral("m1"))},
                                   {QStringLiteral("chatId"), JSONValue(QStringLiteral("c1"))},
                                   {QStringLiteral("senderId"), JSONValue(QStringLiteral("u2"))},
                                   {QStringLiteral("text"), JSONValue(QStringLiteral("важно"))},
                                   {QStringLiteral("createdAt"), JSONValue(QStringLiteral("2026-01-01T10:00:00.000Z"))},
                                   {QStringLiteral("pinnedAt"), JSONValue(QStringLiteral("2026-01-01T10:00:00.000Z"))}});
    const auto payload = [&] { return chatPayload({{QStringLiteral("pins"), JSONValue(JSONArray{pin})}}); };
    // The same payload is delivered with the header not admitted and then admitted, so the
    // admission alone accounts for the pins being ignored first and shown afterwards.
    room.updateReadViewport121(false, {});
    deliver(room, QStringLiteral("message:pinned"), payload());
    EXPECT_TRUE(room.pinsRaw().empty());
    room.updateReadViewport121(true, {});
    // The admission is settled before the second event, so that the event meets a room that
    // already counts its header as shown.
    runTask(room.settle());
    deliver(room, QStringLiteral("message:pinned"), payload());
    ASSERT_EQ(room.pinsRaw().size(), 1u);
    EXPECT_EQ(room.pinsRaw()[0].message.id, QStringLiteral("m1"));
    // The next opening starts from these pins.
    EXPECT_EQ(makeModel().pinsRaw().size(), 1u);
}

} // namespace
} // namespace qelt::test

namespace qelt::test {
namespace {

// The hits of the in-chat search on the fake server, for the signed-in user.
std::vector<MessageSearchHit> searchChat(APIClient& client, const QString& query)
{
    // Uses the session that is current at the call and makes a single search, keeping only the
    // hits; further result pages are not followed.
    return runTask(MessageSearchAPI{client}.search(query, QStringLiteral("c1"), std::nullopt, client.requestSession()))
        .items;
}

TEST_F(RoomLiveTest, ASearchHitThreeHundredMessagesBackIsPagedInAndHighlighted)
{
    seed(400, t0);
    test::TestRoom& room = makeModel();
    runTask(room.load());
    // "seed 99" is the hundredth of 400: 300 below the newest.
    const std::vector<MessageSearchHit> hits = searchChat(*client, QStringLiteral("seed 99"));
    // Among "seed 0" to "seed 399" the text "seed 99" occurs once, as a longer match would need a
    // number from 990 up. The window starts at "seed 360", so seven more pages of 40 reach down to
    // "seed 80" and bring the hit in.
    ASSERT_EQ(hits.size(), 1u);
    ASSERT_FALSE(room.window().hasMessage(hits[0].id));
    RoomSignals seen(room);
    EXPECT_EQ(runTask(room.reveal(hits[0].id, hits[0].createdAt)), ChatRevealOutcome::shown);
    EXPECT_TRUE(room.window().hasMessage(hits[0].id));
    EXPECT_EQ(room.highlightId(), hits[0].id);
    EXPECT_TRUE(room.highlightOn());
    // Unlike a seek, a reveal reports its outcome by its return value, and a successful one shows
    // no toast.
    EXPECT_TRUE(seen.effects.empty());
}

TEST_F(RoomLiveTest, AHitWithoutATimePagesOnUntilItsMessageInsteadOfGivingUp)
{
    seed(100, t0);
    test::TestRoom& room = makeModel();
    runTask(room.load());
    // The oldest of "seed 5", "seed 50" … "seed 59" is the sixth message of the chat.
    const std::vector<MessageSearchHit> hits = searchChat(*client, QStringLiteral("seed 5"));
    // "seed 5" itself and the ten from "seed 50" to "seed 59". The hits run from newest to oldest,
    // so back() is "seed 5".
    ASSERT_EQ(hits.size(), 11u);
    const QString target = hits.back().id;
    // Replaces the search answer with a single hit that has an id and a chat id but no creation
    // time, which the client has to read as a hit without a time.
    server->control("POST", QStringLiteral("/api/__search/answer"),
                    QJsonObject{{"scope", "chat"},
                                {"body", QJsonObject{{"items", QJsonArray{QJsonObject{{"id", target}, {"chatId", "c1"}}}},
                                                     {"nextBefore", ""}}}});
    const std::vector<MessageSearchHit> timeless = searchChat(*client, QStringLiteral("seed 5"));
    ASSERT_EQ(timeless.size(), 1u);
    ASSERT_EQ(timeless[0].createdAt, std::nullopt);
    ASSERT_FALSE(room.window().hasMessage(target));
    // With no time to compare, the reveal may not stop early. The window starts at "seed 60"; the
    // next page reaches "seed 20" and still lacks the target, and only the one after that contains
    // "seed 5".
    EXPECT_EQ(runTask(room.reveal(target, timeless[0].createdAt)), ChatRevealOutcome::shown);
    EXPECT_EQ(room.highlightId(), target);
}

TEST_F(RoomLiveTest, ARevealStopsAtTheMessagesTimeOrTheStartOfTheHistoryAndAClosedRoomEndsIt)
{
    seed(100, t0);
    test::TestRoom& room = makeModel();
    runTask(room.load());
    // Deleted since it was found: the window reaches back past its time and stops there.
    const int pages = requestCount(pagePath);
    // The window reaches back to t0 + 60 and one more page takes it to t0 + 20, past the message's
    // time of t0 + 30. It would have to be there by now, so the reveal ends as missing after
    // exactly one request.
    EXPECT_EQ(runTask(room.reveal(QStringLiteral("gone"), Date{(t0 + 30) * 1'000'000})), ChatRevealOutcome::missing);
    EXPECT_EQ(requestCount(pagePath), pages + 1);
    // The same id without a time cannot be ruled out before the history ends, so this time the
    // rest of the 100 messages is loaded first.
    EXPECT_EQ(runTask(room.reveal(QStringLiteral("gone"), std::nullopt)), ChatRevealOutcome::missing);
    EXPECT_EQ(room.messages().size(), 100u);

    test::TestRoom& other = makeModel();
    runTask(other.load());
    // Set only after load(), so the delay falls on the reveal's own page. The timer then closes
    // the room while that answer is outstanding; giving the room as the timer's context drops the
    // callback should the room be destroyed first.
    delay(pagePath, 300);
    QTimer::singleShot(100, &other, [&other] { other.close(); });
    RoomSignals seen(other);
    // A closed room must be told apart from a message that is gone: the message was not shown to
    // be missing, and the user has left, so no effect may follow.
    EXPECT_EQ(runTask(other.reveal(QStringLiteral("gone"), std::nullopt)), ChatRevealOutcome::closed);
    EXPECT_TRUE(seen.effects.empty());
}

} // namespace
} // namespace qelt::test
