// The header's work under its admission, and the typing and presence lines.

#include "ChatRoom/RoomFixture.h"
#include "ChatStore/ChatRows.h"

#include "ChatsApi/PeerPresence.h"
#include "ChatCompanions/ChatTexts.h"

namespace qelt::test {
namespace {

// Most tests start from loaded(), which already costs one presence request. That is why the
// requests made by a test itself are counted from 2.
class RoomHeaderTest : public SignedInRoomTest {
protected:
    void SetUp() override
    {
        SignedInRoomTest::SetUp();
        clockNow = Date::now();
        seed(3, t0);
    }
    // By default one GET is answered this way; a delay keeps the request open so that a test can
    // act while it runs.
    void answerPresence(const QByteArray& body, int delayMs = 0, int times = 1)
    {
        server->force(presencePath, TestServer::Answer(200, body, {}, delayMs, QStringLiteral("GET"), times));
    }
    // The presence answer is arranged before the load, which asks for it. It belongs to the path
    // of u2, so a route with another peer does not use it.
    test::TestRoom& loaded(ChatRoute route = ChatRoute::make(QStringLiteral("c1"), QStringLiteral("Чат"),
                                                            QStringLiteral("u2"), QStringLiteral("direct")))
    {
        answerPresence(R"({"userId": "u2", "online": true, "hidden": false, "blockedByMe": true})");
        test::TestRoom& room = makeModel(std::move(route));
        runTask(room.load());
        runTask(room.settle());
        return room;
    }
    const QString presencePath = QStringLiteral("/api/users/u2/presence");
    const QString pinsPath = QStringLiteral("/api/chats/c1/pins");
};

TEST_F(RoomHeaderTest, BeforeAnyReportTheHeaderWorksAndShowingItAgainReloadsPinsAndPresence)
{
    test::TestRoom& room = loaded();
    // Unknown visibility counts as visible: the load reloaded both.
    EXPECT_EQ(requestCount(pinsPath), 1);
    EXPECT_EQ(requestCount(presencePath), 1);
    ASSERT_TRUE(room.peerPresence());
    EXPECT_TRUE(room.peerPresence()->online);

    // Only the change from hidden to visible reloads; repeating the same state is no change.
    room.updateReadViewport121(true, {});
    runTask(room.settle());
    EXPECT_EQ(requestCount(pinsPath), 1) << "visible while visible starts nothing";
    // Hidden and shown again, one more request each: 1 + 1 = 2.
    room.updateReadViewport121(false, {});
    room.updateReadViewport121(true, {});
    runTask(room.settle());
    EXPECT_EQ(requestCount(pinsPath), 2);
    EXPECT_EQ(requestCount(presencePath), 2);
    room.updateReadViewport121(true, {});
    runTask(room.settle());
    EXPECT_EQ(requestCount(presencePath), 2);
}

TEST_F(RoomHeaderTest, HidingTheHeaderCancelsItsRunningRequestAndDropsTheAnswer)
{
    test::TestRoom& room = loaded();
    // Clears what the load brought, so a presence seen at the end could only come from the answer
    // that had to be dropped.
    room.presence().setPeerPresence(std::nullopt);
    // An answer that would come long after the test gave up.
    answerPresence(R"({"userId": "u2", "online": true})", 60'000);
    auto refreshing = room.presence().refreshPeerPresence();
    // Waits until the request has reached the server, otherwise hiding might stop the work before
    // there was a request to cancel.
    ASSERT_TRUE(waitUntil([&] { return requestCount(presencePath) == 2; }));
    EXPECT_EQ(room.headerTaskCount(), 1);
    room.updateReadViewport121(false, {});
    // The answer is due after 60 s and the wait allows 5 s, so the task can end in time only by
    // being cancelled.
    runTask(std::move(refreshing), std::chrono::seconds(5));
    EXPECT_EQ(room.headerTaskCount(), 0);
    EXPECT_FALSE(room.peerPresence());
}

TEST_F(RoomHeaderTest, AHungPresenceRequestIsGivenUp)
{
    test::TestRoom& room = loaded();
    room.presence().setPeerPresence(std::nullopt);
    // The room's own limit of 50 ms must end the request long before the answer at 60 s. Nobody
    // cancels it here.
    room.presence().setPresenceTimeout(std::chrono::milliseconds(50));
    answerPresence(R"({"userId": "u2", "online": true})", 60'000);
    runTask(room.presence().refreshPeerPresence(), std::chrono::seconds(5));
    // One request from the load and one from the refresh: giving up does not lead to another try.
    EXPECT_EQ(requestCount(presencePath), 2);
    EXPECT_EQ(room.headerTaskCount(), 0);
    EXPECT_FALSE(room.peerPresence());
}

TEST_F(RoomHeaderTest, CancellingTheCallerCancelsTheHeaderTask)
{
    test::TestRoom& room = loaded();
    answerPresence(R"({"userId": "u2", "online": false})", 60'000);
    const CancelToken caller;
    bool ran = false;
    // The work gets an admission and a cancel token from the room. The request is tied to that
    // token and not to the caller's, so cancelling the caller helps only if the room passes it on.
    auto running = room.runHeaderTask121(
        [&](ChatRoomModel::HeaderAdmission121 admission, CancelToken cancel) -> QCoro::Task<void> {
            ran = true;
            auto asking = api->presence.presence(QStringLiteral("u2"), TaskContext(admission.session, cancel));
            co_await std::move(asking);
        },
        caller);
    // The work must be waiting for the server when the caller is cancelled.
    ASSERT_TRUE(waitUntil([&] { return requestCount(presencePath) == 2; }));
    EXPECT_TRUE(ran);
    caller.cancel();
    runTask(std::move(running), std::chrono::seconds(5));
    EXPECT_EQ(room.headerTaskCount(), 0);

    // A caller cancelled before the start runs nothing.
    bool late = false;
    // Uses the token cancelled above. The task still completes, but the work is never entered.
    runTask(room.runHeaderTask121(
        [&](ChatRoomModel::HeaderAdmission121, CancelToken) -> QCoro::Task<void> {
            late = true;
            co_return;
        },
        caller));
    EXPECT_FALSE(late);
}

TEST_F(RoomHeaderTest, APresenceAnswerAfterTheHistoryWasClearedOrASignOutIsNotApplied)
{
    test::TestRoom& room = loaded();
    room.presence().setPeerPresence(std::nullopt);
    // The 1.5 s leave room to clear the history and reload the window before the answer arrives.
    answerPresence(R"({"userId": "u2", "online": true})", 1500);
    auto refreshing = room.presence().refreshPeerPresence();
    ASSERT_TRUE(waitUntil([&] { return requestCount(presencePath) == 2; }));
    // Keeps the admission from before the clearing, to show below that its clearedAt has changed.
    const auto before = room.headerAdmission121();
    ASSERT_TRUE(before);
    // The expected generation and user tie the change to the room's own store session; applied
    // confirms that they matched.
    const auto cleared = runTask(store->chatRows().clearChat(QStringLiteral("c1"), Date{1'800'000'000'000'000},
                                                 ChatStore::Expected(room.storeGeneration(), QStringLiteral("u1"))));
    ASSERT_TRUE(cleared.applied);
    // The room learns of the new clearing time by reading the store again.
    runTask(room.window().reloadFromStore());
    // The room still admits header work. The running answer is refused because it was admitted
    // under another clearing time, not because admission is gone.
    ASSERT_TRUE(room.headerAdmission121());
    ASSERT_NE(room.headerAdmission121()->clearedAt, before->clearedAt);
    runTask(std::move(refreshing));
    EXPECT_FALSE(room.peerPresence());

    // A sign-out while the request runs.
    answerPresence(R"({"userId": "u2", "online": true})", 500);
    auto again = room.presence().refreshPeerPresence();
    ASSERT_TRUE(waitUntil([&] { return requestCount(presencePath) == 3; }));
    // Here the sign-in itself ends during the request, with the history left alone.
    signOutNow();
    runTask(std::move(again));
    EXPECT_FALSE(room.peerPresence());
}

TEST_F(RoomHeaderTest, AHiddenWindowRunsNoHeaderWork)
{
    test::TestRoom& room = loaded();
    // Without a date the window is hidden rather than cut at a time, and after the reload there is
    // no admission at all.
    const auto hidden = runTask(store->chatRows().clearChat(QStringLiteral("c1"), std::nullopt,
                                                ChatStore::Expected(room.storeGeneration(), QStringLiteral("u1"))));
    ASSERT_TRUE(hidden.applied);
    runTask(room.window().reloadFromStore());
    ASSERT_FALSE(room.headerAdmission121());
    runTask(room.presence().refreshPeerPresence());
    runTask(room.refreshPins());
    // Both counts stay at 1, from the load: the refreshes end without sending anything.
    EXPECT_EQ(requestCount(presencePath), 1);
    EXPECT_EQ(requestCount(pinsPath), 1);
}

TEST_F(RoomHeaderTest, ABlockedFlagIsToldOnlyWhenTheAnswerCarriesOne)
{
    test::TestRoom& room = loaded();
    std::vector<bool> told;
    // Set after loaded(), whose answer also carried the flag, so the list holds only what the
    // refreshes below tell.
    room.presence().onPeerBlocked = [&](bool blocked) { told.push_back(blocked); };
    answerPresence(R"({"userId": "u2", "online": true, "blockedByMe": true})");
    runTask(room.presence().refreshPeerPresence());
    EXPECT_EQ(told, std::vector<bool>{true});
    // Without blockedByMe the callback is not called: a missing flag is not taken for false. The
    // presence itself is still applied and goes offline.
    answerPresence(R"({"userId": "u2", "online": false, "hidden": false, "lastSeenAt": null})");
    runTask(room.presence().refreshPeerPresence());
    EXPECT_EQ(told, std::vector<bool>{true});
    ASSERT_TRUE(room.peerPresence());
    EXPECT_FALSE(room.peerPresence()->online);
    // A failed fetch keeps the line.
    server->force(presencePath, TestServer::Answer(500, R"({"message": "x"})"));
    runTask(room.presence().refreshPeerPresence());
    // The presence of the answer before is still there after the 500.
    ASSERT_TRUE(room.peerPresence());
}

TEST_F(RoomHeaderTest, TypingAndPresenceLinesByKindOfChat)
{
    const ChatTyper boris = ChatTyper::make(QStringLiteral("u2"), QStringLiteral("Борис"));
    test::TestRoom& direct = makeModel();
    EXPECT_EQ(direct.presence().typingText(), std::nullopt);
    EXPECT_FALSE(direct.presence().peerTyping());
    // With no presence fetched yet the label rule still answers for the peer.
    EXPECT_EQ(direct.presenceText(), ChatPresence::label(std::nullopt, clockNow, QTimeZone()));
    PeerPresence online;
    online.online = true;
    direct.presence().setPeerPresence(online);
    EXPECT_EQ(direct.presenceText(), QStringLiteral("в сети"));

    test::TestRoom& group =
        makeModel(ChatRoute::make(QStringLiteral("c1"), QStringLiteral("Группа"), std::nullopt, QStringLiteral("group")));
    // A group has no single peer, so there is no presence line.
    EXPECT_EQ(group.presenceText(), std::nullopt);

    test::TestRoom& system = makeModel(ChatRoute::make(QStringLiteral("c1"), QStringLiteral("Система"),
                                                      QStringLiteral("vamo-system"), QStringLiteral("direct")));
    // The system chat shows a fixed line in place of a presence.
    EXPECT_EQ(system.presenceText(), QStringLiteral("Официальные уведомления VAMO"));

    // Typers through the live handler.
    for (test::TestRoom* room : {&direct, &group, &system}) {
        room->open();
        socket.deliver(QStringLiteral("chat:typing"),
                       JSONValue(JSONObject{{QStringLiteral("chatId"), JSONValue(QStringLiteral("c1"))},
                                            {QStringLiteral("userId"), JSONValue(QStringLiteral("u2"))},
                                            {QStringLiteral("name"), JSONValue(QStringLiteral("Борис"))},
                                            {QStringLiteral("typing"), JSONValue(true)}}));
    }
    for (test::TestRoom* room : {&direct, &group, &system})
        runTask(room->settle());
    const std::vector<ChatTyper> typers{boris};
    EXPECT_TRUE(direct.presence().peerTyping());
    // The flag chooses between the wording for a direct chat and the one for a group; the two must
    // differ for the same typer.
    EXPECT_EQ(direct.presence().typingText(), ChatTexts::typing(true, typers));
    EXPECT_EQ(group.presence().typingText(), ChatTexts::typing(false, typers));
    EXPECT_NE(direct.presence().typingText(), group.presence().typingText());
    // The system chat notes that its peer is typing, but shows no text for it.
    EXPECT_TRUE(system.presence().peerTyping());
    EXPECT_EQ(system.presence().typingText(), std::nullopt);
}

TEST_F(RoomHeaderTest, ATypersAvatarIsThatOfTheirNewestLoadedMessage)
{
    test::TestRoom& room = makeModel();
    ChatMessage older = serverMessage(QStringLiteral("m1"), 1);
    older.senderAvatar = QStringLiteral("/a/old.png");
    ChatMessage newer = serverMessage(QStringLiteral("m2"), 2);
    newer.senderAvatar = QStringLiteral("/a/new.png");
    // This sender has a message in the window but no avatar set on it.
    ChatMessage other = serverMessage(QStringLiteral("m3"), 3, QStringLiteral("u3"));
    room.publish({older, newer, other});
    // Both messages are from u2, and the later one decides.
    EXPECT_EQ(room.presence().typingAvatar(ChatTyper::make(QStringLiteral("u2"), QStringLiteral("Борис"))), QStringLiteral("/a/new.png"));
    // In turn: a typer without an id matches nobody, u9 has no loaded message, and the message of
    // u3 has no avatar. The name is no help in finding one.
    EXPECT_EQ(room.presence().typingAvatar(ChatTyper::make(QString(), QStringLiteral("Борис"))), std::nullopt);
    EXPECT_EQ(room.presence().typingAvatar(ChatTyper::make(QStringLiteral("u9"), QStringLiteral("Вера"))), std::nullopt);
    EXPECT_EQ(room.presence().typingAvatar(ChatTyper::make(QStringLiteral("u3"), QStringLiteral("Гоша"))), std::nullopt);
}

TEST_F(RoomHeaderTest, TheApplicationBecomingActiveRefreshesThePresence)
{
    test::TestRoom& room = loaded();
    room.appDidBecomeActive();
    runTask(room.settle());
    // One request from the load and one from becoming active.
    EXPECT_EQ(requestCount(presencePath), 2);
    test::TestRoom& system = loaded(ChatRoute::make(QStringLiteral("c1"), QStringLiteral("Система"),
                                                   QStringLiteral("vamo-system"), QStringLiteral("direct")));
    system.appDidBecomeActive();
    runTask(system.settle());
    // Counted over the load as well: no presence is asked for the system chat at any point.
    EXPECT_EQ(requestCount(QStringLiteral("/api/users/vamo-system/presence")), 0);
}

TEST_F(RoomHeaderTest, AConnectionThatCameBackRefreshesThePresenceOfThePeerOnly)
{
    test::TestRoom& room = loaded();
    // The connected event carries no payload and goes in through the same routing as chat events.
    runTask(room.handleRouted(RoutedEvent::parse(SocketEvent{SocketEvent::connected, JSONValue(), std::nullopt})));
    runTask(room.settle());
    EXPECT_EQ(requestCount(presencePath), 2);
    test::TestRoom& system = loaded(ChatRoute::make(QStringLiteral("c1"), QStringLiteral("Система"),
                                                   QStringLiteral("vamo-system"), QStringLiteral("direct")));
    runTask(system.handleRouted(RoutedEvent::parse(SocketEvent{SocketEvent::connected, JSONValue(), std::nullopt})));
    runTask(system.settle());
    // Neither the load nor the restored connection asks for the presence of the system account.
    EXPECT_EQ(requestCount(QStringLiteral("/api/users/vamo-system/presence")), 0);
}

} // namespace
} // namespace qelt::test
