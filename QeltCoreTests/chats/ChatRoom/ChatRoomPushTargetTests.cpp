// Push targets, the history completion after a sync, the live events of calls,
// presence and voice messages, stage timings and the demand for reply sources.

#include "ChatRoom/RoomFixture.h"
#include "ChatStore/ChatHistoryWindow076.h"
#include "ChatStore/ChatMessageRows.h"

#include "CallModel/CallEvent.h"
#include "ChatCompanions/ChatReplySourceLoader122.h"
#include "ChatCompanions/RunningGroupCalls.h"

#include <span>

namespace qelt::test {
namespace {

// Drives one chat's room model from outside, through push targets, live socket events, syncs and
// foreground returns, and checks what its window, flags and signals then show. Messages come from
// the test server's seed, from the device's store or straight from publish(), and the fake chat
// list records the targets handed to it and feeds pages and statuses back. Most steps only start
// work, so a test settles the room before it reads the result. Where a test leaves that out, it
// checks what must already hold when the call returns.
class RoomPushTest : public SignedInRoomTest {
protected:
    void SetUp() override
    {
        SignedInRoomTest::SetUp();
        // The list is signed in as u1 from the start. With no owner a push target is not handed
        // on, as the last case of the first test shows.
        chatList.owner = QStringLiteral("u1");
    }
    // What the server seeds as the k-th message (0-based) of a fresh chat.
    ChatMessage seeded(int k)
    {
        // The number in the id runs one ahead of k, while text and time follow k: seeded(19) is
        // s20 with the text "seed 19", created at t0 + 19.
        ChatMessage m = serverMessage(QStringLiteral("s%1").arg(k + 1), t0 + k);
        m.text = QStringLiteral("seed %1").arg(k);
        m.senderName = QString();
        return m;
    }
    // Settles after the delivery, so that a caller may check the room on its next line without
    // waiting itself.
    void deliver(test::TestRoom& room, const QString& name, JSONValue data)
    {
        socket.deliver(name, std::move(data));
        settleLive(room);
    }
    // Adds the chat id to whatever fields the event needs. Passing another chat's id builds an
    // event that the room must ignore.
    JSONValue chatPayload(std::vector<JSONObject::Member> members, const QString& chat = QStringLiteral("c1"))
    {
        members.push_back({QStringLiteral("chatId"), JSONValue(chat)});
        return JSONValue(JSONObject(std::move(members)));
    }
    // What the list's write of a deletion of the chat committed, as the chat takes it.
    static void deletedLive(test::TestRoom& room, const QString& id)
    {
        ChatLiveChange change;
        change.kind = ChatLiveChange::Kind::deleted;
        change.chatId = QStringLiteral("c1");
        change.messageId = id;
        // Goes into the window directly, not through the socket, so the change itself has to say
        // that the database write took place.
        change.wrote = true;
        // The batch carries the room's own store generation, which marks it as belonging to the
        // sign-in that the room was opened under.
        room.window().takeLiveChanges(ChatLiveChanges{room.storeGeneration(), {change}});
    }
    // Stored as the device holds them, under the signed-in account.
    void keep(const std::vector<ChatMessage>& messages)
    {
        runTask(store->prepareAccount(QStringLiteral("u1")));
        runTask(store->messageRows().saveMessages(QStringLiteral("c1"), messages, {}, false, runTask(store->sessionGeneration())));
    }
    static std::vector<QString> idsOf(std::span<const ChatMessage> messages)
    {
        std::vector<QString> out;
        for (const ChatMessage& m : messages)
            out.push_back(m.id);
        return out;
    }
    static bool ordered(std::span<const ChatMessage> messages)
    {
        // Starts at the second message, so an empty list or a single message counts as ordered.
        // Equal creation times are accepted too; only a step back in time fails.
        for (size_t i = 1; i < messages.size(); ++i) {
            if (messages[i].createdAt < messages[i - 1].createdAt)
                return false;
        }
        return true;
    }
    // The tests count requests to this path to tell whether a sync really went to the server.
    const QString pagePath = QStringLiteral("/api/chats/c1/messages");
};

TEST_F(RoomPushTest, APushWithoutAMessageAsksForTheNewestPageAndOnlyValidTargetsAreHandedOn)
{
    seed(2, t0);
    test::TestRoom& room = makeModel();
    room.open();
    // With no message id there is no target to hand on, so the window fetches the newest page
    // itself. The single request counted below is the total for the opening and the push together.
    room.window().messagePushReceived(std::nullopt);
    runTask(room.settle());
    EXPECT_EQ(requestCount(pagePath), 1);
    EXPECT_EQ(room.messages().size(), 2u);

    struct Case {
        QString messageId;
        bool signedIn;
        bool handed;
    };
    // An id passes with up to 128 characters: 128 are handed on, 129 are not. Letters, digits,
    // hyphen and underscore pass, while a space or a dot does not. The last case has a valid id,
    // so there only the missing sign-in can stop it.
    const std::vector<Case> cases{{QStringLiteral("m-1_A"), true, true},
                                  {QString(129, QLatin1Char('a')), true, false},
                                  {QString(128, QLatin1Char('a')), true, true},
                                  {QStringLiteral("m 1"), true, false},
                                  {QStringLiteral("m.1"), true, false},
                                  {QStringLiteral("m1"), false, false}};
    for (const Case& c : cases) {
        // Emptied for each case, so the size checked below is 0 or 1 for this case alone.
        chatList.pushTargets.clear();
        chatList.owner = c.signedIn ? std::optional<QString>(QStringLiteral("u1")) : std::nullopt;
        room.window().messagePushReceived(c.messageId);
        // An assertion that ends the test, because the lines below read element 0, which is not
        // there when nothing was handed on.
        ASSERT_EQ(chatList.pushTargets.size(), c.handed ? 1u : 0u) << c.messageId.toStdString();
        if (c.handed) {
            EXPECT_EQ(chatList.pushTargets[0].chatId, QStringLiteral("c1"));
            EXPECT_EQ(chatList.pushTargets[0].messageId, c.messageId);
            EXPECT_EQ(chatList.pushTargets[0].owner, QStringLiteral("u1"));
        }
    }
}

TEST_F(RoomPushTest, APushTargetPageMergesIntoTheWholeWindowWhenTheChatHasNoGap)
{
    test::TestRoom& room = makeModel();
    room.publish({serverMessage(QStringLiteral("a"), 10), serverMessage(QStringLiteral("b"), 20)});
    // No history boundary is stored for the chat, so the page simply joins a and b. There is
    // nothing to set aside, which is why historyBeforePush() stays empty.
    room.window().applyPushTargetPage({serverMessage(QStringLiteral("p"), 30)});
    runTask(room.settle());
    EXPECT_EQ(idsOf(room.messages()), (std::vector<QString>{"a", "b", "p"}));
    EXPECT_FALSE(room.window().historyBeforePush());
    // The start is the time of the page's oldest message. Date counts in millionths of the
    // fixture's time unit, so 30 becomes 30'000'000.
    EXPECT_EQ(room.window().pushWindowStart(), (Date{30'000'000}));
}

TEST_F(RoomPushTest, APushTargetPageThatLandsAfterASignOutIsNotShown)
{
    test::TestRoom& room = makeModel();
    room.publish({serverMessage(QStringLiteral("a"), 10)});
    room.window().applyPushTargetPage({serverMessage(QStringLiteral("p"), 30)});
    // The sign-in ends while the gap boundary is read.
    signOutNow();
    // Lets the interrupted read run to its end. Without this the check below would pass merely
    // because the page had not yet had its chance to show.
    runTask(room.settle());
    EXPECT_EQ(idsOf(room.messages()), (std::vector<QString>{"a"}));
}

TEST_F(RoomPushTest, UnderAGapAPushTargetPageKeepsLocalAndNewerMessagesAndSetsTheWindowAsideOnce)
{
    // Not opened: the window is what the test publishes.
    test::TestRoom& room = makeModel();
    // Each message stands for one case against a page that starts at 30: a and b are older and
    // must go, d at 35 is newer and stays, and local_1 stays although its time, 15, is older.
    room.publish({serverMessage(QStringLiteral("a"), 10), serverMessage(QStringLiteral("b"), 20),
                  serverMessage(QStringLiteral("d"), 35), localMessage(QStringLiteral("local_1"), 15)});
    // A stored boundary is what tells the window that history is missing. With it the page
    // replaces the older messages; without it the page would merge, as in the test before last.
    runTask(store->history().setHistoryBoundary(QStringLiteral("c1"), Date{5'000'000}));
    // Deleted before the page arrives, so the page still carries the message. The window has to
    // remember the id to keep it out.
    deletedLive(room, QStringLiteral("gone"));
    ASSERT_TRUE(room.deletedLiveIds().contains(QStringLiteral("gone")));
    room.window().applyPushTargetPage({serverMessage(QStringLiteral("p"), 30), serverMessage(QStringLiteral("gone"), 31)});
    runTask(room.settle());
    EXPECT_EQ(idsOf(room.messages()), (std::vector<QString>{"p", "d", "local_1"}));
    ASSERT_TRUE(room.window().historyBeforePush());
    // The window set aside is the whole one from before the page, with a and b, so that they can
    // be brought back once the gap is filled.
    EXPECT_EQ(idsOf(*room.window().historyBeforePush()), (std::vector<QString>{"a", "b", "d", "local_1"}));
    // A later, older page lowers the start; the window set aside stays the first one.
    room.window().applyPushTargetPage({serverMessage(QStringLiteral("o"), 25)});
    runTask(room.settle());
    // The start falls from 30 to 25, so o joins in front of p. Had the window been set aside a
    // second time, the copy would now hold p and would have lost a and b.
    EXPECT_EQ(idsOf(room.messages()), (std::vector<QString>{"o", "p", "d", "local_1"}));
    EXPECT_EQ(idsOf(*room.window().historyBeforePush()), (std::vector<QString>{"a", "b", "d", "local_1"}));
    EXPECT_EQ(room.window().pushWindowStart(), (Date{25'000'000}));
    // Closing the room gives up the window set aside.
    room.close();
    EXPECT_FALSE(room.window().historyBeforePush());
}

TEST_F(RoomPushTest, PushTargetStatusesDriveTheSpinnerAndAGapStartsOneForcedSync)
{
    seed(3, t0);
    test::TestRoom& room = makeModel();
    // Set before the room opens, so no change of status is signalled to it afterwards.
    chatList.setStatus(QStringLiteral("c1"), PushTargetStatus076::loading);
    room.open();
    // The published status is read on subscribing.
    EXPECT_TRUE(room.window().loadingPushTarget());
    // Pages come through the feed; another chat's page is not ours.
    Q_EMIT chatList.feed.pushTargetPage(QStringLiteral("c2"), {serverMessage(QStringLiteral("q"), 20, "u2", "c2")});
    EXPECT_FALSE(room.window().pushWindowStart());
    Q_EMIT chatList.feed.pushTargetPage(QStringLiteral("c1"), {serverMessage(QStringLiteral("p"), 30)});
    // Checked before settling: the start is noted as soon as the page arrives, while the merge
    // waits for the read of the boundary.
    EXPECT_EQ(room.window().pushWindowStart(), (Date{30'000'000}));
    runTask(room.settle());
    chatList.setStatus(QStringLiteral("c1"), PushTargetStatus076::verified);
    EXPECT_FALSE(room.window().loadingPushTarget());
    // A new load begins a new push window, so the start left by the page before is cleared.
    chatList.setStatus(QStringLiteral("c1"), PushTargetStatus076::loading);
    EXPECT_FALSE(room.window().pushWindowStart());
    // Neither the opening, the page nor the statuses so far asked the server for anything. The one
    // request counted at the end therefore belongs to the gap.
    EXPECT_EQ(requestCount(pagePath), 0);
    chatList.setStatus(QStringLiteral("c1"), PushTargetStatus076::historyGap);
    // The same status again is no change.
    chatList.setStatus(QStringLiteral("c1"), PushTargetStatus076::historyGap);
    runTask(room.settle());
    EXPECT_FALSE(room.window().loadingPushTarget());
    EXPECT_EQ(requestCount(pagePath), 1);
}

TEST_F(RoomPushTest, AfterASignOutPushTargetPagesAndStatusesChangeNothing)
{
    test::TestRoom& room = makeModel();
    room.publish({serverMessage(QStringLiteral("a"), 10)});
    room.open();
    // The room stays open and the list goes on sending, so what keeps the page and the status out
    // is the room's own check of the sign-in.
    signOutNow();
    Q_EMIT chatList.feed.pushTargetPage(QStringLiteral("c1"), {serverMessage(QStringLiteral("p"), 30)});
    chatList.setStatus(QStringLiteral("c1"), PushTargetStatus076::loading);
    runTask(room.settle());
    EXPECT_EQ(idsOf(room.messages()), (std::vector<QString>{"a"}));
    EXPECT_FALSE(room.window().pushWindowStart());
    EXPECT_FALSE(room.window().loadingPushTarget());
}

TEST_F(RoomPushTest, ASyncAfterAPushTargetWindowFillsTheGapAndBringsTheWindowSetAsideBack)
{
    // 130 on the server; the device holds the oldest 20, then a push-target page
    // opened a gap above them.
    seed(130, t0);
    runTask(store->prepareAccount(QStringLiteral("u1")));
    std::vector<ChatMessage> oldest;
    // These become s1 to s20, the same ids and times that the server seeds, so the sync can match
    // them to its own rows instead of showing them twice.
    for (int k = 0; k < 20; ++k)
        oldest.push_back(seeded(k));
    runTask(store->messageRows().saveMessages(QStringLiteral("c1"), oldest, {}, false, runTask(store->sessionGeneration())));
    test::TestRoom& room = makeModel();
    std::vector<ChatStageTiming> timings;
    room.window().setOnTiming([&](const ChatStageTiming& t) { timings.push_back(t); });
    // Not opened, so that no reload from the database stands in for the bring-back.
    ASSERT_EQ(room.messages().size(), 20u);
    // The boundary is the time of s20, the newest message on the device. What lies between it and
    // the pushed page is the gap.
    runTask(store->history().setHistoryBoundary(QStringLiteral("c1"), seeded(19).createdAt));
    // One of the set-aside messages is deleted live meanwhile; it never comes back.
    deletedLive(room, QStringLiteral("s5"));
    // These are s100 and s101, far above the boundary. The 19 messages left of the stored 20 after
    // the deletion of s5 are set aside, and only the two pushed ones are shown.
    room.window().applyPushTargetPage({seeded(99), seeded(100)});
    runTask(room.settle());
    ASSERT_TRUE(room.window().historyBeforePush());
    EXPECT_EQ(room.window().historyBeforePush()->size(), 19u);
    EXPECT_EQ(idsOf(room.messages()), (std::vector<QString>{"s100", "s101"}));

    // The sync has to page back from the newest message down to the boundary, then join the
    // fetched messages with those set aside.
    runTask(room.window().syncFromServer(true));
    runTask(room.settle());
    const std::span<const ChatMessage> shown = room.messages();
    EXPECT_TRUE(ordered(shown));
    // All 130 seeded messages but s5. The counts below make sure that s5 itself is the one
    // missing, and that s100, known from both the push and the sync, is there once.
    EXPECT_EQ(shown.size(), 129u);
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const ChatMessage& m) { return m.id == "s5"; }), 0);
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const ChatMessage& m) { return m.id == "s100"; }), 1);
    // With the gap filled, the boundary and the window set aside are both cleared. Left in place,
    // the boundary would make the next pushed page replace the window again.
    EXPECT_FALSE(runTask(store->history().historyBoundary(QStringLiteral("c1"))));
    EXPECT_FALSE(room.window().historyBeforePush());
    const auto completed = std::count_if(timings.begin(), timings.end(), [](const ChatStageTiming& t) {
        return t.stage == ChatStageTiming::Stage::historyComplete;
    });
    EXPECT_EQ(completed, 1);
}

TEST_F(RoomPushTest, ALoadReportsItsStagesAndCommitsThePageWithItsSession)
{
    seed(5, t0);
    test::TestRoom& room = makeModel();
    std::vector<ChatStageTiming> timings;
    room.window().setOnTiming([&](const ChatStageTiming& t) { timings.push_back(t); });
    std::vector<std::pair<std::vector<ChatMessage>, APIRequestSession>> committed;
    // The signal hands over the page together with the session it was fetched under, so both are
    // copied for the checks at the end.
    QObject::connect(&room, &ChatRoomModel::committedMedia090, &room,
                     [&](const std::vector<ChatMessage>& m, const APIRequestSession& s) { committed.push_back({m, s}); });
    runTask(room.load());
    runTask(room.settle());
    std::vector<std::pair<ChatStageTiming::Stage, qint64>> stages;
    for (const ChatStageTiming& t : timings)
        stages.push_back({t.stage, t.count});
    // Both order and counts are fixed. The device holds nothing, so the cache reports 0; then the
    // five messages are fetched, shown and reported as the complete history.
    EXPECT_EQ(stages, (std::vector<std::pair<ChatStageTiming::Stage, qint64>>{
                          {ChatStageTiming::Stage::cache, 0},
                          {ChatStageTiming::Stage::latestHTTP, 5},
                          {ChatStageTiming::Stage::latestPublished, 5},
                          {ChatStageTiming::Stage::historyComplete, 5}}));
    ASSERT_EQ(committed.size(), 1u);
    EXPECT_EQ(committed[0].first.size(), 5u);
    EXPECT_TRUE(committed[0].second == room.requestSession());
}

TEST_F(RoomPushTest, APageWhoseWindowClaimWasTakenMeanwhileIsNotCommitted)
{
    seed(5, t0);
    test::TestRoom& room = makeModel();
    int committed = 0;
    QObject::connect(&room, &ChatRoomModel::committedMedia090, &room,
                     [&](const std::vector<ChatMessage>&, const APIRequestSession&) { ++committed; });
    // Another fetch claims the window after the page was saved and shown.
    QObject::connect(&room, &ChatPaneRoom::messagesChanged, &room, [&] {
        // The size test waits until the whole page is shown. runTask finishes the claim inside the
        // signal, so the newer claim already stands when the code that shows the page goes on.
        if (room.messages().size() == 5u)
            runTask(store->history().beginVisibleWindow076(QStringLiteral("c1"), room.storeGeneration()));
    });
    runTask(room.load());
    runTask(room.settle());
    // Losing the claim does not take the messages off the screen; it only keeps the page from
    // being announced as committed.
    EXPECT_EQ(room.messages().size(), 5u);
    EXPECT_EQ(committed, 0);
}

TEST_F(RoomPushTest, ASyncRecordsOneRuntimeSampleWithItsOutcome)
{
    auto runtime = std::make_shared<RecordingRuntime>();
    client->runtimeHooks071().attach(runtime);
    seed(2, t0);
    test::TestRoom& room = makeModel();
    runTask(room.window().syncFromServer(true));
    // The second sync is answered with 404, which has to be recorded as a client outcome. The
    // first one, already done, is the ok.
    server->force(pagePath, answer(404, messageBody("нет")));
    runTask(room.window().syncFromServer(true));
    std::vector<RuntimeSample071::Outcome> outcomes;
    ASSERT_TRUE(waitUntil([&] {
        // Emptied on every poll, since each one reads all entries from the start; otherwise the
        // same sample would be counted again and again.
        outcomes.clear();
        for (const auto& e : runtime->entries) {
            if (e.sample.kind == RuntimeSample071::Kind::sync)
                outcomes.push_back(e.sample.outcome);
        }
        return outcomes.size() >= 2;
    }));
    EXPECT_EQ(outcomes, (std::vector<RuntimeSample071::Outcome>{RuntimeSample071::Outcome::ok,
                                                                 RuntimeSample071::Outcome::client}));
    for (const auto& e : runtime->entries) {
        if (e.sample.kind == RuntimeSample071::Kind::sync) {
            EXPECT_EQ(e.owner, QStringLiteral("u1"));
        }
    }
    client->runtimeHooks071().detach();
}

TEST_F(RoomPushTest, ASyncFollowsTheBottom)
{
    seed(2, t0);
    test::TestRoom& room = makeModel();
    RoomSignals seen(room);
    // The signals are recorded from before the sync. Only the last scroll is compared, so others
    // may come before it.
    runTask(room.window().syncFromServer(true));
    ASSERT_FALSE(seen.scrolls.empty());
    EXPECT_EQ(seen.scrolls.back(), ChatScrollIntent::followBottom());
}

TEST_F(RoomPushTest, ComingToTheForegroundReconnectsAndSyncsAtMostOncePerWindow)
{
    seed(2, t0);
    test::TestRoom& room = makeModel();
    room.appDidBecomeActive();
    runTask(room.settle());
    // The test moves no clock between the two calls, so the second falls into the same window: the
    // socket reconnects again, giving 2, but the newest page is asked for only once.
    room.appDidBecomeActive();
    runTask(room.settle());
    EXPECT_EQ(socket.reconnects, 2);
    EXPECT_EQ(requestCount(pagePath), 1);
    EXPECT_EQ(room.messages().size(), 2u);
}

TEST_F(RoomPushTest, TheForegroundAsksThePresenceBeforeThePinsAndANewConnectionThePinsFirst)
{
    seed(2, t0);
    test::TestRoom& room = makeModel();
    runTask(room.load());
    room.open();
    runTask(room.settle());
    // Reads the request log, keeps the two paths whose order matters and then clears the log, so
    // each call sees only what was asked since the one before.
    const auto order = [&] {
        QStringList asked;
        for (const QJsonValue& request : server->requests()) {
            const QString path = request.toObject().value(QStringLiteral("path")).toString();
            if (path == u"/api/chats/c1/pins" || path == u"/api/users/u2/presence")
                asked.push_back(path);
        }
        server->clearRequests();
        return asked;
    };
    // Called for its clearing alone: it drops what the load and the opening asked.
    order();
    room.appDidBecomeActive();
    runTask(room.settle());
    EXPECT_EQ(order(), (QStringList{"/api/users/u2/presence", "/api/chats/c1/pins"}));
    socket.deliver(QStringLiteral("socket:connected"), JSONValue(JSONObject{}));
    runTask(room.settle());
    EXPECT_EQ(order(), (QStringList{"/api/chats/c1/pins", "/api/users/u2/presence"}));
}

TEST_F(RoomPushTest, CallEventsSetTheFlags)
{
    test::TestRoom& room = makeModel();
    room.open();
    struct Step {
        const char* name;
        std::optional<bool> video;
        bool ongoing;
        bool ongoingVideo;
    };
    // A start takes the video flag from the event and treats a missing one as false. An end
    // without the field leaves the flag as it was, so after the second step the call is over but
    // its video flag is still true.
    const std::vector<Step> steps{{"call:ongoing", true, true, true},
                                  {"call:cancelled", std::nullopt, false, true},
                                  {"call:ongoing", std::nullopt, true, false},
                                  {"call:cancelled", false, false, false}};
    for (const Step& s : steps) {
        std::vector<JSONObject::Member> members;
        // A missing value leaves the field out of the payload instead of sending a null.
        if (s.video)
            members.push_back({QStringLiteral("video"), JSONValue(*s.video)});
        deliver(room, QString::fromLatin1(s.name), chatPayload(std::move(members)));
        EXPECT_EQ(room.callOngoing(), s.ongoing) << s.name;
        EXPECT_EQ(room.callOngoingVideo(), s.ongoingVideo) << s.name;
    }
    // Another chat's call is not ours.
    deliver(room, QStringLiteral("call:ongoing"), chatPayload({}, QStringLiteral("c2")));
    EXPECT_FALSE(room.callOngoing());
}

TEST_F(RoomPushTest, AChatOpenedWhileTheAccountsGroupCallRunsShowsItUntilItEnds)
{
    RunningGroupCalls calls;
    // Feeds the account's record of running calls directly, with no socket in between. The lambda
    // returns nothing, which ASSERT_TRUE needs, since it leaves by a plain return.
    const auto announce = [&](const char* name, const QString& chat, std::optional<bool> video) {
        std::vector<JSONObject::Member> members;
        if (video)
            members.push_back({QStringLiteral("video"), JSONValue(*video)});
        const std::optional<CallEvent> event =
            CallEvent::fromNameAndData(QString::fromLatin1(name), chatPayload(std::move(members), chat));
        ASSERT_TRUE(event);
        calls.apply(*event);
    };
    announce("call:ongoing", QStringLiteral("c1"), true);
    announce("call:ongoing", QStringLiteral("c2"), false);
    announce("call:cancelled", QStringLiteral("c2"), std::nullopt);
    // Builds the room by hand to pass it the shared record of calls. The models are held by
    // pointer, so a returned reference stays good while later rooms are added.
    const auto open = [&](const QString& chat) -> test::TestRoom& {
        ChatRoomDependencies d = deps();
        d.runningCalls = &calls;
        auto model = std::make_unique<test::TestRoom>(
            ChatRoute::make(chat, QStringLiteral("Семья"), std::nullopt, QStringLiteral("group")), d, persist);
        model->setSleep(clock.sleep());
        runTask(model->prepare());
        models.push_back(std::move(model));
        return *models.back();
    };

    // Opened after the call rang: the banner's state is there from the start.
    test::TestRoom& room = open(QStringLiteral("c1"));
    EXPECT_TRUE(room.callOngoing());
    EXPECT_TRUE(room.callOngoingVideo());
    // A call that ended before the chat opened is not shown.
    test::TestRoom& ended = open(QStringLiteral("c2"));
    EXPECT_FALSE(ended.callOngoing());

    int changes = 0;
    // Connected after the opening, so the count holds only later changes; the end of the call must
    // signal once.
    QObject::connect(&room, &ChatRoomModel::callOngoingChanged, &room, [&] { ++changes; });
    announce("call:cancelled", QStringLiteral("c1"), std::nullopt);
    EXPECT_FALSE(room.callOngoing());
    EXPECT_TRUE(room.callOngoingVideo());
    EXPECT_EQ(changes, 1);

    // Joining the call from the chat takes the invitation away for the chat opened again too.
    announce("call:ongoing", QStringLiteral("c1"), false);
    EXPECT_TRUE(room.callOngoing());
    // Clears the call in the shared record as well as in this room. Otherwise the room opened on
    // the next line but one would offer the invitation again.
    room.willStartGroupCall();
    EXPECT_FALSE(room.callOngoing());
    EXPECT_FALSE(open(QStringLiteral("c1")).callOngoing());
}

TEST_F(RoomPushTest, APresenceEventOfThePeerIsShownAndRememberedButNotInAGroup)
{
    test::TestRoom& room = makeModel();
    room.open();
    runTask(room.settle());
    const JSONValue online = JSONValue(JSONObject({{QStringLiteral("userId"), JSONValue(QStringLiteral("u2"))},
                                                   {QStringLiteral("online"), JSONValue(true)}}));
    deliver(room, QStringLiteral("presence:update"), online);
    ASSERT_TRUE(room.peerPresence());
    EXPECT_TRUE(room.peerPresence()->online);
    // The event is also kept under the path of the presence request, so a later lookup finds the
    // fresh value.
    const std::optional<JSONValue> remembered = api->frame.remembered(QStringLiteral("/users/u2/presence"));
    ASSERT_TRUE(remembered);
    EXPECT_TRUE((*remembered)[u"online"].isTrue());
    // Someone else's presence is not the peer's.
    deliver(room, QStringLiteral("presence:update"),
            JSONValue(JSONObject({{QStringLiteral("userId"), JSONValue(QStringLiteral("u3"))},
                                  {QStringLiteral("online"), JSONValue(false)}})));
    EXPECT_TRUE(room.peerPresence()->online);

    test::TestRoom& group = makeModel(ChatRoute::make(QStringLiteral("g1"), QStringLiteral("Группа"), std::nullopt,
                                                     QStringLiteral("group")));
    group.open();
    // The same event that the direct chat accepted: a group has no single peer whose presence it
    // could show.
    deliver(group, QStringLiteral("presence:update"), online);
    EXPECT_FALSE(group.peerPresence());
}

TEST_F(RoomPushTest, APresenceEventIsRememberedWhereThePresenceLookupReadsIt)
{
    // An id that the path encodes: the event's copy and the lookup's must be one entry.
    const QString peer = QStringLiteral("u 2");
    test::TestRoom& room =
        makeModel(ChatRoute::make(QStringLiteral("c1"), QStringLiteral("Чат"), peer, QStringLiteral("direct")));
    room.open();
    runTask(room.settle());
    // The remembered entry is offline but knows the gender, and the event brings only the online
    // flag. The result must have both, which works only if the event finds this entry under the
    // same key and merges into it.
    api->presence.rememberPresence(peer, PeerPresence{false, std::nullopt, false, QStringLiteral("female"), std::nullopt});
    deliver(room, QStringLiteral("presence:update"),
            JSONValue(JSONObject({{QStringLiteral("userId"), JSONValue(peer)}, {QStringLiteral("online"), JSONValue(true)}})));
    ASSERT_TRUE(room.peerPresence());
    EXPECT_EQ(room.peerPresence()->gender, QStringLiteral("female"));
    const std::optional<PeerPresence> remembered = api->presence.rememberedPresence(peer);
    ASSERT_TRUE(remembered);
    EXPECT_TRUE(remembered->online);
}

TEST_F(RoomPushTest, AListenedVoiceMessageTakesTheNewAttachmentsFromTheDatabase)
{
    test::TestRoom& room = makeModel();
    room.open();
    ChatMessage voice = serverMessage(QStringLiteral("v1"), 10);
    Attachment a;
    a.kind = QStringLiteral("audio");
    a.url = QStringLiteral("https://example.invalid/v.ogg");
    voice.attachments = {a};
    // The same voice message goes into the database and the window, so a difference seen later can
    // only come from the event.
    runTask(store->messageRows().saveMessages(QStringLiteral("c1"), {voice}, {}, false, room.storeGeneration()));
    room.publish({voice});
    // Same kind and url as before, with the listener added; the comparison below therefore fails
    // if the old attachment is kept.
    const JSONValue listened = JSONValue(JSONObject({{QStringLiteral("kind"), JSONValue(QStringLiteral("audio"))},
                                                     {QStringLiteral("url"), JSONValue(a.url)},
                                                     {QStringLiteral("listenedBy"), JSONValue(JSONArray{JSONValue(QStringLiteral("u2"))})}}));
    deliver(room, QStringLiteral("message:listened"),
            chatPayload({{QStringLiteral("id"), JSONValue(QStringLiteral("v1"))},
                         {QStringLiteral("attachments"), JSONValue(JSONArray{listened})}}));
    ASSERT_EQ(room.messages().size(), 1u);
    ASSERT_EQ(room.messages()[0].attachments.size(), 1u);
    EXPECT_EQ(room.messages()[0].attachments[0], Attachment::fromJSON(listened));
    EXPECT_TRUE(room.window().liveIds().contains(QStringLiteral("v1")));
    // Without an attachments array nothing changes.
    const quint64 before = room.revision();
    deliver(room, QStringLiteral("message:listened"), chatPayload({{QStringLiteral("id"), JSONValue(QStringLiteral("v1"))}}));
    EXPECT_EQ(room.revision(), before);
}

TEST_F(RoomPushTest, OnlyTheThirtyTwoSmallestVisibleRepliesAskForTheirSourcesAndADeletedOneNever)
{
    test::TestRoom& room = makeModel();
    std::vector<ChatMessage> window;
    QSet<QString> visible;
    for (int k = 0; k < 40; ++k) {
        // Numbers are padded to two digits so that the order of the ids as text is the order of k:
        // r09 comes before r10, and the 32 smallest are r00 to r31.
        ChatMessage m = serverMessage(QStringLiteral("r%1").arg(k, 2, 10, QLatin1Char('0')), 100 + k);
        m.replyToId = QStringLiteral("src%1").arg(k, 2, 10, QLatin1Char('0'));
        window.push_back(m);
        visible.insert(m.id);
    }
    room.publish(window);
    deletedLive(room, QStringLiteral("src03"));
    ASSERT_TRUE(room.deletedLiveIds().contains(QStringLiteral("src03")));
    room.updateReplySourceDemand122(visible, false, true);
    const QSet<QString> wanted = room.mediaAdmission().replySourceDemand();
    // The limit is applied before the deleted source is dropped: r00 to r31 ask for 32 sources,
    // and without src03 there are 31. The free place is not given to src32.
    EXPECT_EQ(wanted.size(), 31);
    EXPECT_TRUE(wanted.contains(QStringLiteral("src31")));
    EXPECT_FALSE(wanted.contains(QStringLiteral("src32")));
    EXPECT_FALSE(wanted.contains(QStringLiteral("src03")));
    ASSERT_TRUE(room.mediaAdmission().replySourceLoader());
    EXPECT_TRUE(room.mediaAdmission().replySourceLoader()->isActive());
    // The composer's reply counts only when asked for.
    room.startReply(serverMessage(QStringLiteral("r39"), 139));
    // The second argument brings in the composer's reply. What is wanted then is r39 itself, the
    // message being answered, not the source that r39 replies to.
    room.updateReplySourceDemand122(visible, true, true);
    EXPECT_TRUE(room.mediaAdmission().replySourceDemand().contains(QStringLiteral("r39")));
    room.close();
    EXPECT_FALSE(room.mediaAdmission().replySourceLoader()->isActive());
    EXPECT_TRUE(room.mediaAdmission().replySourceDemand().isEmpty());
    // Closing stops the loader, but a load already begun may still be running; it is waited for
    // before the test ends.
    runTask(room.mediaAdmission().replySourceLoader()->settle());
}

} // namespace
} // namespace qelt::test
