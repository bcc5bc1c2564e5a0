// The room's construction, session guard, window publication and highlight.

#include "ChatRoom/RoomFixture.h"
#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/ChatPendingRows.h"
#include "ChatStore/ChatRows.h"

#include "Api/APIError.h"

#include <span>

namespace qelt::test {
namespace {

// Keeps the order of the messages, so comparing the result checks both which messages are shown
// and how they are sorted.
std::vector<QString> ids(std::span<const ChatMessage> messages)
{
    std::vector<QString> out;
    for (const ChatMessage& m : messages)
        out.push_back(m.id);
    return out;
}

using Ids = std::vector<QString>;

// Traced through: m1 and m2 share time 10 and are ordered by id, m0 follows at 20, and local_1
// comes last although its time is 1. The second m2 is dropped as a duplicate, and local_9 is
// dropped because its sender is u2 and not the signed-in user.
TEST_F(RoomTest, PublicationOrdersServerBeforeLocalAndKeepsTheFirstOfEachId)
{
    signInAs(QStringLiteral("u1"));
    test::TestRoom& room = makeModel();
    ChatMessage first = serverMessage(QStringLiteral("m2"), 10);
    ChatMessage duplicate = first;
    duplicate.text = QStringLiteral("second copy");
    room.publish({localMessage(QStringLiteral("local_1"), 1), first, serverMessage(QStringLiteral("m1"), 10),
                  duplicate, localMessage(QStringLiteral("local_9"), 5, QStringLiteral("u2")),
                  serverMessage(QStringLiteral("m0"), 20)});
    EXPECT_EQ(ids(room.messages()), (Ids{"m1", "m2", "m0", "local_1"}));
    // The text tells the two copies of m2 apart: the first to be passed in wins, not the latest.
    EXPECT_EQ(room.messages()[1].text, QStringLiteral("m2"));
    EXPECT_EQ(room.revision(), 1u);
    // The user's own unsent message counts as the last own one, even though it has no server id
    // yet.
    EXPECT_EQ(room.window().lastMineId(), QStringLiteral("local_1"));
}

// Publishing an equal list neither raises the revision nor repeats a bottom or followBottom
// scroll. A scroll to a given message still goes out, because a jump to a message already in the
// window changes nothing in the list.
TEST_F(RoomTest, AnUnchangedPublicationSendsOnlyAMessageScroll)
{
    signInAs(QStringLiteral("u1"));
    test::TestRoom& room = makeModel();
    RoomSignals seen(room);
    auto& scrolls = seen.scrolls;
    const std::vector<ChatMessage> list{serverMessage(QStringLiteral("m1"), 1)};
    room.publish(list, ChatScrollIntent::bottom());
    EXPECT_EQ(int(scrolls.size()), 1);
    room.publish(list, ChatScrollIntent::bottom());
    room.publish(list, ChatScrollIntent::followBottom());
    EXPECT_EQ(int(scrolls.size()), 1);
    EXPECT_EQ(room.revision(), 1u);
    room.publish(list, ChatScrollIntent::message(QStringLiteral("m1")));
    ASSERT_EQ(int(scrolls.size()), 2);
    EXPECT_EQ(scrolls.back(), ChatScrollIntent::message(QStringLiteral("m1")));
}

// No sign-in is made, and the room still counts as being in its current session. The local message
// has an empty sender, which must not be matched with the absent user and shown as own.
TEST_F(RoomTest, WithNobodySignedInNoLocalMessageIsShown)
{
    test::TestRoom& room = makeModel();
    EXPECT_FALSE(room.ownerId());
    EXPECT_TRUE(room.isCurrentSession());
    room.publish({localMessage(QStringLiteral("local_1"), 1, QString()), serverMessage(QStringLiteral("m1"), 1)});
    EXPECT_EQ(ids(room.messages()), (Ids{"m1"}));
    EXPECT_FALSE(room.isAdmin());
}

// The published list holds local_1 and m1 and never m7. The window has to put m7 in the local
// message's place from what learnAccepted found, so the order of steps matters: the store is
// reconciled first, then the window learns of it, then the list is published.
TEST_F(RoomTest, ALocalMessageTheServerAcceptedIsShownAsTheServersCopy)
{
    signInAs(QStringLiteral("u1"));
    test::TestRoom& room = makeModel();
    const ChatMessage local = localMessage(QStringLiteral("local_1"), 1);
    runTask(store->messageRows().upsert(local));
    ChatMessage copy = serverMessage(QStringLiteral("m7"), 2, QStringLiteral("u1"));
    // The client id is what ties the server's copy to the local message it replaces.
    copy.clientId = local.id;
    // The call also takes the room's store generation and a capture of the client's session. The
    // ASSERT stops the test if the pair was not accepted, as the rest would then prove nothing.
    ASSERT_TRUE(runTask(store->pendingRows().reconcile(copy, local, room.storeGeneration(),
                                         client->commitCapture(client->requestSession()))));
    runTask(room.window().learnAccepted({local}));
    room.publish({local, serverMessage(QStringLiteral("m1"), 1)});
    EXPECT_EQ(ids(room.messages()), (Ids{"m1", "m7"}));
}

// The rows are saved before the room is made, so that its first paint can find them; no load is
// run here.
TEST_F(RoomTest, TheFirstPaintShowsTheStoredWindowUnlessTheRouteSeeksAMessage)
{
    signInAs(QStringLiteral("u1"));
    runTask(store->prepareAccount(QStringLiteral("u1")));
    runTask(store->messageRows().saveMessages(QStringLiteral("c1"),
                                {serverMessage(QStringLiteral("m1"), 1), serverMessage(QStringLiteral("m2"), 2)}, {},
                                false, std::nullopt));
    test::TestRoom& room = makeModel();
    EXPECT_EQ(ids(room.messages()), (Ids{"m1", "m2"}));
    EXPECT_FALSE(room.window().loading());

    // The same chat with the same stored rows, but the route now seeks m1. Nothing is painted and
    // loading stays on, even though m1 itself is among the stored messages.
    ChatRoute seeking = room.config();
    seeking.highlightMessageId = QStringLiteral("m1");
    test::TestRoom& other = makeModel(seeking);
    EXPECT_TRUE(other.messages().empty());
    EXPECT_TRUE(other.window().loading());
}

// The stored row belongs to u1. Once u3 is the user, it must not be painted, and the window stays
// in its loading state.
TEST_F(RoomTest, TheFirstPaintShowsNothingOnceTheSignedInUserChanged)
{
    signInAs(QStringLiteral("u1"));
    runTask(store->prepareAccount(QStringLiteral("u1")));
    runTask(store->messageRows().saveMessages(QStringLiteral("c1"), {serverMessage(QStringLiteral("m1"), 1)}, {}, false,
                                              std::nullopt));
    // With false as the second argument the test calls prepare itself, which leaves room to change
    // the user between construction and first paint.
    test::TestRoom& room = makeModel(ChatRoute::make(QStringLiteral("c1"), QStringLiteral("Чат"), QStringLiteral("u2"),
                                                     QStringLiteral("direct")),
                                     false);
    signedIn = QStringLiteral("u3");
    runTask(room.prepare());
    EXPECT_TRUE(room.messages().empty());
    EXPECT_TRUE(room.window().loading());
}

// The guard is bound to one sign-in and not to a user id, so returning as u1 does not revive a
// room that was made for u1 earlier.
TEST_F(RoomTest, TheGuardFailsForGoodAfterASignOutOrAnAccountSwitch)
{
    signInAs(QStringLiteral("u1"));
    test::TestRoom& room = makeModel();
    EXPECT_TRUE(room.isCurrentSession());
    EXPECT_TRUE(runTask(room.confirmSession()));
    signOutNow();
    EXPECT_FALSE(room.isCurrentSession());
    signInAs(QStringLiteral("u2"));
    EXPECT_FALSE(room.isCurrentSession());
    signInAs(QStringLiteral("u1"));
    // A new sign-in of the same user is another session.
    EXPECT_FALSE(room.isCurrentSession());
}

// Nobody signs out here; clearing the store is enough. The order of the two checks matters:
// confirmSession finds the mismatch, and isCurrentSession, which needs no task to be run, reports
// the failure afterwards.
TEST_F(RoomTest, TheGuardComparesTheDatabaseGenerationReadOnItsWorker)
{
    signInAs(QStringLiteral("u1"));
    test::TestRoom& room = makeModel();
    ASSERT_TRUE(runTask(store->clear()));
    EXPECT_FALSE(runTask(room.confirmSession()));
    EXPECT_FALSE(room.isCurrentSession());
}

// An APIError is shown with its own user message. Any other exception, here a runtime_error with
// the text "x", gets the general network text, so its what() never reaches the user.
TEST_F(RoomTest, FailureToastsCarryTheErrorsTextAndStopAfterTheSession)
{
    signInAs(QStringLiteral("u1"));
    test::TestRoom& room = makeModel();
    RoomSignals seen(room);
    auto& effects = seen.effects;
    const APIError serverError = APIError::transport(-1001, QStringLiteral("timed out"));
    room.reportFailure(std::make_exception_ptr(std::runtime_error("x")));
    room.reportFailure(std::make_exception_ptr(serverError));
    ASSERT_EQ(int(effects.size()), 2);
    EXPECT_EQ(effects[0],
              ChatRoomEffect::toast(QStringLiteral("Ошибка: Ошибка сети. Проверьте подключение.")));
    EXPECT_EQ(effects[1],
              ChatRoomEffect::toast(ChatRoomModel::failurePrefix + serverError.userMessage()));
    signOutNow();
    // The same kind of failure that gave a toast above gives none now: the count stays at 2.
    room.reportFailure(std::make_exception_ptr(std::runtime_error("x")));
    EXPECT_EQ(int(effects.size()), 2);
}

// The route, the peer, the listed chat and the stored chat can each forbid writing, and no
// permissive source overrides a forbidding one. In the last row the list says writable and the
// store says read-only, and the answer is no. With nothing known about the chat, writing is
// allowed.
TEST_F(RoomTest, WhoMaySendMessages)
{
    signInAs(QStringLiteral("u1"));
    ChatSummary listed;
    listed.id = QStringLiteral("c1");
    struct Case {
        const char* name;
        bool routeReadOnly;
        QString routePeer;
        // An empty optional means that the chat is absent from that source, which is not the same
        // as being there with the flag set to false.
        std::optional<bool> listReadOnly;
        std::optional<bool> storedReadOnly;
        bool expected;
    } cases[] = {
        {"unknown chat", false, QStringLiteral("u2"), std::nullopt, std::nullopt, true},
        {"route read-only", true, QStringLiteral("u2"), std::nullopt, std::nullopt, false},
        {"system peer", false, QStringLiteral("vamo-system"), std::nullopt, std::nullopt, false},
        {"list read-only", false, QStringLiteral("u2"), true, std::nullopt, false},
        {"list writable, stored read-only", false, QStringLiteral("u2"), false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each row, or the list set by an earlier row would decide the next one.
        chatList.list.reset();
        if (c.listReadOnly) {
            ChatSummary s = listed;
            s.readOnly = *c.listReadOnly;
            chatList.list = std::vector<ChatSummary>{s};
        }
        runTask(store->prepareAccount(QStringLiteral("u1")));
        std::vector<ChatSummary> saved;
        if (c.storedReadOnly) {
            ChatSummary s = listed;
            s.readOnly = *c.storedReadOnly;
            saved.push_back(s);
        }
        // Saved before the room is made below, so that the room can find the stored flag when it
        // is asked.
        runTask(store->chatRows().saveChats(saved));
        ChatRoute route = ChatRoute::make(QStringLiteral("c1"), QStringLiteral("Чат"), c.routePeer,
                                          QStringLiteral("direct"));
        route.readOnly = c.routeReadOnly;
        EXPECT_EQ(makeModel(route).canSendMessages(), c.expected);
    }
}

// On the test clock m1 lights up at 0, m2 at 1.0, the highlight is still on at 2.0 and off at 2.5.
// One highlight therefore lasts more than 1.0 and at most 1.5, so m1's end has passed by 2.0 and
// must not have switched off m2's.
TEST_F(RoomTest, ASecondHighlightKeepsItOnUntilItsOwnEnd)
{
    signInAs(QStringLiteral("u1"));
    test::TestRoom& room = makeModel();
    RoomSignals seen(room);
    auto& scrolls = seen.scrolls;
    room.showHighlight(QStringLiteral("m1"));
    clock.advance(1.0);
    room.showHighlight(QStringLiteral("m2"));
    clock.advance(1.0);
    EXPECT_TRUE(room.highlightOn());
    clock.advance(0.5);
    EXPECT_FALSE(room.highlightOn());
    // The id stays after the highlight is off, so highlightOn and not the id says whether anything
    // is lit.
    EXPECT_EQ(room.highlightId(), QStringLiteral("m2"));
    EXPECT_EQ(int(scrolls.size()), 2);
}

// Clearing models destroys the room while its highlight is still running, so the reference must
// not be used after that. The clock is then moved past the highlight's end, and nothing may be
// left waiting on it.
TEST_F(RoomTest, AHighlightEndingAfterTheModelIsGoneTouchesNothing)
{
    signInAs(QStringLiteral("u1"));
    test::TestRoom& room = makeModel();
    room.showHighlight(QStringLiteral("m1"));
    models.clear();
    clock.advance(2.0);
    EXPECT_EQ(clock.pending(), 0);
}

// Making a room must not ask the server for pins. The request comes with load, which is not run
// here.
TEST_F(RoomTest, RememberedPinsAreShownWithoutARequest)
{
    signInAs(QStringLiteral("u1"));
    test::TestRoom& room = makeModel();
    EXPECT_TRUE(room.pins().empty());
    EXPECT_EQ(requestCount(QStringLiteral("/api/chats/c1/pins")), 0);
}

// The size is checked before the id is added, and the set is emptied when it is already past the
// limit. The loop therefore leaves limit + 1 ids, the next mark empties the set and leaves {m5},
// and "new" makes two.
TEST_F(RoomTest, LiveIdsStartAfreshPastTheirLimit)
{
    signInAs(QStringLiteral("u1"));
    test::TestRoom& room = makeModel();
    // Up to one past the limit they are all kept.
    for (int i = 0; i <= ChatRoomWindow::liveIdLimit; ++i)
        room.markLive(QStringLiteral("m%1").arg(i));
    EXPECT_EQ(room.window().liveIds().size(), ChatRoomWindow::liveIdLimit + 1);
    // The next one, even one already there, finds the set emptied first.
    room.markLive(QStringLiteral("m5"));
    EXPECT_EQ(room.window().liveIds(), QSet<QString>{QStringLiteral("m5")});
    room.markLive(QStringLiteral("new"));
    EXPECT_EQ(room.window().liveIds().size(), 2);
}

} // namespace
} // namespace qelt::test
