// Call engines talking through the fake server's call module over real sockets: the
// server answers the joins, relays the signals with their sender and carries the
// moderation. Peer connections are fakes that link once an answer is applied; timers
// run on a virtual clock that the tests never advance, so only the network is waited for.

#include "CallEngine/CallEngineServerMember.h"
#include "CallPorts/CallTiming.h"
#include "Chats/ChatLastMessage.h"
#include "Chats/ChatMessage.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// Holds one fake server seeded with three users and a ServerMember for each, so engine(0),
// engine(1) and engine(2) are u1, u2 and u3. The members share one virtual clock but talk over
// sockets: a test uses waitUntil for what crosses the network and moves the clock for what a timer
// decides. Members are declared after the server and so destroyed before it; each one leaves its
// call while the server object still exists.
class CallEngineServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both variables enter the environment before the server is built, so its start already
        // finds them. Nothing here unsets them, so they stay for later tests of the same process.
        qputenv("QELT_TEST_PING_INTERVAL_MS", "300");
        qputenv("QELT_TEST_PING_TIMEOUT_MS", "20000");
        server = TestServer::withSeed(TestServer::threeUsersSeed());
        for (const char* id : {"u1", "u2", "u3"})
            members.push_back(std::make_unique<ServerMember>(*server, QString::fromLatin1(id), clock));
        // A fatal assertion in SetUp makes GoogleTest skip the test body, so no test runs with a
        // member that did not connect.
        for (const auto& m : members)
            ASSERT_TRUE(waitConnected(*m->client.service));
        // A client that counts itself connected does not prove that the server has registered the
        // socket, so the server's own list has to show all three before a test starts.
        ASSERT_TRUE(waitUntil([&] {
            return realtime(*server, "GET", QStringLiteral("sockets"))["sockets"].toArray().size() == 3;
        }));
    }

    // Sends one request to the server's call test routes and returns its JSON answer: calls("GET",
    // "verdicts") asks for /__test/calls/verdicts.
    QJsonObject calls(const QByteArray& method, const char* route, const QJsonObject& body = {})
    {
        return server->control(method, QStringLiteral("/__test/calls/") + QString::fromUtf8(route), body);
    }
    CallEngine& engine(int i) { return *members[std::size_t(i)]->engine; }
    // One verdict whose ok is false or absent fails the whole check. An empty list gives true, so
    // the call belongs after the engines have sent something.
    bool allVerdictsOk()
    {
        for (const auto& v : calls("GET", "verdicts")["verdicts"].toArray())
            if (!v.toObject()["ok"].toBool())
                return false;
        return true;
    }

    std::shared_ptr<FakeCallClock> clock = std::make_shared<FakeCallClock>();
    std::unique_ptr<TestServer> server;
    std::vector<std::unique_ptr<ServerMember>> members;
};

} // namespace

TEST_F(CallEngineServerTest, ADirectCallConnectsHoldsAndEnds)
{
    const QString room = QStringLiteral("dm-12");
    engine(0).join(room, false, std::nullopt, std::nullopt, QStringLiteral("Борис"), true, true, false,
                   QStringLiteral("u2"));
    // The acknowledgement comes over the socket, so it is waited for in real time; advancing the
    // virtual clock would not bring it.
    ASSERT_TRUE(waitUntil([&] { return engine(0).serverAcked(); }));
    clock->advance(CallTiming::phaseMinInterval); // a phase shows for a second at least
    EXPECT_EQ(engine(0).phase(), CallPhase::ringing);
    EXPECT_EQ(engine(0).serverCallId(), QStringLiteral("call-dm-12"));

    engine(1).acceptIncoming(room, false, QStringLiteral("Алиса"));
    ASSERT_TRUE(waitUntil([&] {
        // Reaching talking needs both network answers and timer checks. Each poll of the condition
        // therefore moves the virtual clock a tenth of a second while waitUntil gives the sockets
        // their turn.
        clock->advance(0.1);
        return engine(0).phase() == CallPhase::talking && engine(1).phase() == CallPhase::talking;
    }));
    ASSERT_TRUE(engine(0).peers().value(QStringLiteral("u2")));
    EXPECT_EQ(engine(0).peers().value(QStringLiteral("u2"))->displayName(), QStringLiteral("u2 name")) << "the name u2 announced";

    engine(0).setHold(true);
    ASSERT_TRUE(waitUntil([&] { return engine(1).peers().value(QStringLiteral("u1"))->remoteHold; }));
    engine(0).setHold(false);
    ASSERT_TRUE(waitUntil([&] { return !engine(1).peers().value(QStringLiteral("u1"))->remoteHold; }));

    engine(1).leave();
    ASSERT_TRUE(waitUntil([&] { return !engine(0).active(); }));
    EXPECT_EQ(engine(0).systemEndReason(), CallSystemEndReason::remote);
    EXPECT_TRUE(allVerdictsOk()) << "every body the engines sent has the server's shape";
}

TEST_F(CallEngineServerTest, AModeratorMutesAndRemovesInAConference)
{
    // The grant is configured before anybody joins, so the server already knows u1 as a moderator
    // when it admits it. u2 gets no grant, which the empty action list further down relies on.
    calls("POST", "config", QJsonObject{{QStringLiteral("moderators"), QJsonArray{QStringLiteral("u1")}}});
    const QString room = QStringLiteral("group-123");
    // u1 comes in last, and each engine is admitted before the next one joins, so the order of
    // arrival in the room is fixed.
    for (int i : {1, 2, 0}) {
        engine(i).join(room, false, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return engine(i).admittedOnce(); }));
    }
    ASSERT_TRUE(waitUntil([&] {
        clock->advance(0.1);
        for (int i = 0; i < 3; ++i)
            if (engine(i).peers().size() != 2 || engine(i).phase() != CallPhase::talking)
                return false;
        return true;
    }));
    ASSERT_TRUE(engine(0).conferenceLatched116());
    ASSERT_EQ(engine(0).moderationActions116(QStringLiteral("u2")).size(), 2);
    EXPECT_TRUE(engine(1).moderationActions116(QStringLiteral("u3")).isEmpty()) << "u2 was not granted it";

    // The optional stays empty until the coroutine has its answer, so the wait can tell "not
    // answered yet" from an answer of false. The coroutine writes to it by reference; the wait
    // below keeps it in scope until then.
    std::optional<bool> muted;
    startDetached([&]() -> QCoro::Task<void> {
        QCoro::Task<bool> task = engine(0).moderate116(CallModerationAction116::muteMicrophone, QStringLiteral("u2"));
        muted = co_await std::move(task);
    });
    ASSERT_TRUE(waitUntil([&] { return muted.has_value(); }));
    EXPECT_EQ(muted, true);
    ASSERT_TRUE(waitUntil([&] { return engine(1).muted(); })) << "the target's microphone goes off";
    ASSERT_TRUE(waitUntil([&] { return engine(0).peers().value(QStringLiteral("u2"))->remoteMuted; }));

    std::optional<bool> removed;
    startDetached([&]() -> QCoro::Task<void> {
        QCoro::Task<bool> task =
            engine(0).moderate116(CallModerationAction116::removeParticipant, QStringLiteral("u3"));
        removed = co_await std::move(task);
    });
    ASSERT_TRUE(waitUntil([&] { return removed.has_value(); }));
    EXPECT_EQ(removed, true);
    ASSERT_TRUE(waitUntil([&] { return !engine(0).peers().value(QStringLiteral("u3")) && !engine(1).peers().value(QStringLiteral("u3")); }));
    EXPECT_TRUE(engine(0).active()) << "the conference goes on";
    EXPECT_TRUE(allVerdictsOk());
}

TEST_F(CallEngineServerTest, AnInvitationIntoARunningCallRingsUntilDeclinedOrJoined)
{
    const QString room = QStringLiteral("group-7");
    for (int i : {0, 1}) {
        engine(i).join(room, false, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return engine(i).admittedOnce(); }));
    }
    // Returns a copy of the entry u1's engine shows for this person, or nothing once the person is
    // off the list. Declined and joined are told apart that way: a declined person still has an
    // entry for a while, a joined one has none.
    auto stateOf = [&](const QString& id) -> std::optional<InvitedPeer> {
        for (const InvitedPeer& p : engine(0).orderedInvited())
            if (p.id == id)
                return p;
        return std::nullopt;
    };
    const InvitedPeer vera{QStringLiteral("u3"), QStringLiteral("Вера"), std::nullopt, std::nullopt, std::nullopt,
                           false, false};
    ASSERT_EQ(engine(0).invite({vera}), CallEngine::InviteResult::sent);
    // The engine lists the person as soon as it invites, so the state alone would not show that
    // the server answered. The log line proves that the server's list was taken before the state
    // is read.
    ASSERT_TRUE(waitUntil([&] { return members[0]->fakes.logged(QStringLiteral("событие call:invited")); }));
    ASSERT_TRUE(stateOf(QStringLiteral("u3")));
    EXPECT_TRUE(stateOf(QStringLiteral("u3"))->isWaiting()) << "the server's first revision keeps it ringing";

    // Vera declines from her device.
    members[2]->port->send(QStringLiteral("call:decline"), JSONValue::object({{"room", room}, {"reason", "declined"}}));
    ASSERT_TRUE(waitUntil([&] { return stateOf(QStringLiteral("u3")) && stateOf(QStringLiteral("u3"))->declined; }));

    // Asked again, she comes in: she is in the call, no longer invited.
    ASSERT_EQ(engine(0).reinvite(vera), CallEngine::InviteResult::sent);
    // The earlier entry read declined; waiting for it to ring again makes sure that the join below
    // ends the second invitation, not the first.
    ASSERT_TRUE(waitUntil([&] { return stateOf(QStringLiteral("u3")) && stateOf(QStringLiteral("u3"))->isWaiting(); }));
    engine(2).join(room, false, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return engine(0).peers().value(QStringLiteral("u3")) != nullptr; }));
    EXPECT_FALSE(stateOf(QStringLiteral("u3")));
    EXPECT_TRUE(allVerdictsOk()) << "the invite has the server's shape";
}

// Each call of a chat has its own id, so a second call soon after the first rings again,
// and the chat gets the server's record of each call as a message.
TEST_F(CallEngineServerTest, EachCallOfAChatHasItsOwnIdAndLeavesItsRecordInTheChat)
{
    // The chat is created on the server with both members before the first call, so that each call
    // has a chat to leave its record in.
    const QString room = QStringLiteral("c-12");
    server->control("POST", QStringLiteral("/api/__chats/chat"),
                    QJsonObject{{QStringLiteral("id"), room}, {QStringLiteral("type"), QStringLiteral("direct")},
                                {QStringLiteral("members"), QJsonArray{QStringLiteral("u1"), QStringLiteral("u2")}}});
    std::vector<JSONValue> rung;
    std::vector<JSONValue> records;
    // Receiver of the connection below. It is declared after the two vectors and so destroyed
    // before them, which cuts the connection while the vectors the handler writes to still exist.
    QObject context;
    QObject::connect(members[1]->client.service.get(), &SocketService::events, &context, [&](const SocketEvent& e) {
        if (e.name == u"call:ongoing")
            rung.push_back(e.data);
        else if (e.name == u"message:new" && e.data[u"type"] == JSONValue("call"))
            records.push_back(e.data);
    });

    // A call nobody answers, then one that is answered.
    for (const bool answered : {false, true}) {
        // Each round ends with one more ring and one more record than the last: sizes 1 and 1
        // after the unanswered call, 2 and 2 after the answered one. Waiting for the record before
        // the next round keeps rung[i] and records[i] about the same call.
        engine(0).join(room, true, std::nullopt, std::nullopt, QStringLiteral("Борис"), true, true, false,
                       QStringLiteral("u2"));
        ASSERT_TRUE(waitUntil([&] { return engine(0).serverAcked() && rung.size() == (answered ? 2u : 1u); }));
        if (answered) {
            engine(1).acceptIncoming(room, false, QStringLiteral("Алиса"));
            ASSERT_TRUE(waitUntil([&] {
                clock->advance(0.1);
                return engine(0).phase() == CallPhase::talking;
            }));
            engine(1).leave();
            ASSERT_TRUE(waitUntil([&] { return !engine(0).active(); }));
        } else {
            engine(0).leave();
        }
        ASSERT_TRUE(waitUntil([&] { return records.size() == (answered ? 2u : 1u); }));
    }
    ASSERT_EQ(rung.size(), 2u);
    EXPECT_NE(rung[0][u"callId"], rung[1][u"callId"]) << "a second call is a new call";
    EXPECT_EQ(records[0][u"call"][u"callId"], rung[0][u"callId"]);
    EXPECT_EQ(records[1][u"call"][u"callId"], rung[1][u"callId"]);
    for (const JSONValue& record : records) {
        EXPECT_EQ(record[u"chatId"], JSONValue(room));
        EXPECT_EQ(record[u"senderId"], JSONValue("u1")) << "the caller's record";
        EXPECT_EQ(record[u"call"][u"video"], JSONValue(true));
        // The chat list takes it as the chat's last message, a call at its time: without
        // words it lost the chat's place and read «Нет сообщений».
        const std::optional<ChatMessage> message = ChatMessage::fromJSON(record, Date::now());
        ASSERT_TRUE(message);
        const ChatLastMessage::Digest digest = ChatLastMessage::digest(*message, std::nullopt);
        EXPECT_EQ(digest.lastAt, message->createdAt);
        EXPECT_EQ(digest.lastKind, QStringLiteral("call"));
    }
    EXPECT_EQ(records[0][u"call"][u"status"], JSONValue("missed"));
    EXPECT_EQ(records[1][u"call"][u"status"], JSONValue("answered"));
    EXPECT_TRUE(allVerdictsOk());
}
