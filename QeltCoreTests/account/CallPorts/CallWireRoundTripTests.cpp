// The call wire model against the fake server's call module, both ways: every body the
// values build is accepted by the server, and every call event the server sends
// decodes into its value.

#include "CallModel/CallMergeRequest.h"
#include "CallModel/CallServerEvent.h"
#include "CallModel/CallSignal.h"
#include "SocketRouting/RouterCallPort.h"
#include "SocketRouting/SocketEventRouter.h"

#include "Realtime/RealtimeTestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QJsonDocument>

#include <functional>
#include <set>

using namespace qelt;
using namespace qelt::test;

namespace {

QString t(const char* text)
{
    return QString::fromUtf8(text);
}

// One signed-in client of the fake server, with what it received.
struct Client : SignedInSocket {
    // The port refers to the router, and both refer to the service of the base class. Members are
    // destroyed in reverse order, so the port goes first, then the router, then the base.
    std::unique_ptr<SocketEventRouter> router;
    std::unique_ptr<RouterCallPort> port;
    QObject context;
    std::vector<SocketEvent> received;
    // Index of the first event that next() has not handed out. The list itself only grows.
    std::size_t consumed = 0;

    Client(TestServer& server, const QString& userId) : SignedInSocket(server, userId)
    {
        router = std::make_unique<SocketEventRouter>(*service);
        port = std::make_unique<RouterCallPort>(*service, *router);
        // The subscription gives both the raw event and the value the router decoded from it, so
        // each call event is checked against a direct parse as it arrives, besides the tests' own
        // checks.
        port->subscribeCallEvents(&context, [this](const SocketEvent& e, const CallEvent& call) {
            // Other events are left out, as they would shift the order that next() relies on.
            if (e.name.startsWith(u"call:")) {
                // The router's one read is the value the server's event decodes into.
                EXPECT_EQ(call.server, CallServerEvent::parse(e.name, e.data)) << e.name.toStdString();
                received.push_back(e);
            }
        });
    }

    // The next call event received, which must be named so.
    std::optional<SocketEvent> next(const QString& name)
    {
        // Events are handed out strictly in arrival order and none is skipped. A surplus event
        // therefore fails the next call by its name, which may be a later case than the one that
        // caused it. After ten seconds without an event the result is empty.
        if (!waitUntil([&] { return received.size() > consumed; }, std::chrono::seconds(10)))
            return std::nullopt;
        // Copied, because a later push_back may move the list's storage while the caller still
        // holds the event.
        SocketEvent event = received[consumed++];
        EXPECT_EQ(event.name, name);
        return event;
    }
};

// Reaches the server's control interface instead of a client's socket, so these requests are not
// bodies under test and add nothing to the count of sent ones.
QJsonObject calls(TestServer& server, const QByteArray& method, const char* route, const QJsonObject& body = {})
{
    return server.control(method, QStringLiteral("/__test/calls/") + QString::fromUtf8(route), body);
}

// Starts a server with two users and connects one client for each: Alice is u1, Boris is u2. A
// fatal failure in SetUp keeps the test body from running, so the tests may use both clients
// without checking them.
class CallWireRoundTripTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both variables are in place before the server is created. Nothing here removes them, so
        // they stay set for later tests in the same process.
        qputenv("QELT_TEST_PING_INTERVAL_MS", "300");
        qputenv("QELT_TEST_PING_TIMEOUT_MS", "20000");
        server = TestServer::withSeed(TestServer::twoUsersSeed());
        alice = std::make_unique<Client>(*server, t("u1"));
        boris = std::make_unique<Client>(*server, t("u2"));
        ASSERT_TRUE(waitConnected(*alice->service));
        ASSERT_TRUE(waitConnected(*boris->service));
        // Each socket has joined its user's room once "ready" has come.
        ASSERT_TRUE(waitUntil([&] {
            // A connected client is not enough: an event sent to a user whose socket the server
            // does not list yet could miss it, and next() would then run into its timeout.
            return realtime(*server, "GET", t("sockets"))["sockets"].toArray().size() == 2;
        }));
    }

    // Declared before the clients, so it is destroyed after them and outlives their sockets.
    std::unique_ptr<TestServer> server;
    std::unique_ptr<Client> alice, boris;
};

using E = CallServerEvent;

// Who receives what: the event name and the value it must decode into.
using Expected = std::vector<std::tuple<Client*, QString, CallServerEvent>>;

// The cases share one server and build on each other. Boris joins an empty room and gets no peers;
// Alice then joins, gets Boris, and Boris hears of her. The signals, the invitations and the final
// leave rely on both being there, so a new case has to stand where the room's state fits it.
TEST_F(CallWireRoundTripTest, BodiesAreAcceptedAndServerEventsDecode)
{
    const QString room = t("room-1");
    CallSocketPort& a = *alice->port;
    CallSocketPort& b = *boris->port;
    const CallIceCandidate candidate{"candidate:1 1 udp 2122260223 10.0.0.2 54321 typ host", t("0"), 0};
    // A body names the receiver and the event names the sender: what Alice addresses to u2 reaches
    // Boris with u1 in that place. The data must pass through unchanged.
    const auto signalFromAlice = [&](const JSONValue& data) {
        return CallServerEvent{E::Signal{room, t("u1"), data}};
    };

    // Each a client's body, checked by the server, and what it brings about.
    const std::vector<std::tuple<std::function<void()>, Expected>> cases = {
        {[&] { b.send(t("call:join"), CallOutgoing::join(room, std::nullopt, false, false)); },
         {{boris.get(), t("call:peers"), {E::Peers{room, {}, {}, false, false, false, false}}}}},
        {[&] { a.send(t("call:join"), CallOutgoing::join(room, t("Алиса"), true, true, true)); },
         {{alice.get(), t("call:peers"), {E::Peers{room, {{t("u2"), t("Борис"), {}}}, {}, false, false, false, false}}},
          {boris.get(), t("call:peer-joined"), {E::PeerJoined{room, t("u1"), t("Алиса")}}}}},
        {[&] { a.send(t("call:signal"), CallOutgoing::signal(room, t("u2"), CallSignal::offerData(t("v=0\r\n")))); },
         {{boris.get(), t("call:signal"), signalFromAlice(CallSignal::offerData(t("v=0\r\n")))}}},
        {[&] { a.send(t("call:signal"), CallOutgoing::signal(room, t("u2"), CallSignal::candidateData(candidate))); },
         {{boris.get(), t("call:signal"), signalFromAlice(CallSignal::candidateData(candidate))}}},
        {[&] { a.send(t("call:signal"), CallOutgoing::signal(room, t("u2"), CallSignal::candidateData({}))); },
         {{boris.get(), t("call:signal"), signalFromAlice(CallSignal::candidateData({}))}}},
        {[&] { a.send(t("call:signal"), CallOutgoing::signal(room, t("u2"), CallSignal::mediaData(true, true, false))); },
         {{boris.get(), t("call:signal"), signalFromAlice(CallSignal::mediaData(true, true, false))}}},
        {[&] { a.send(t("call:signal"), CallOutgoing::signal(std::nullopt, t("u2"), CallSignal::netstateData(true))); },
         {{boris.get(), t("call:signal"), {E::Signal{std::nullopt, t("u1"), CallSignal::netstateData(true)}}}}},
        {[&] { a.send(t("call:signal"), CallOutgoing::signal(room, t("u2"), CallSignal::holdData(true))); },
         {{boris.get(), t("call:signal"), signalFromAlice(CallSignal::holdData(true))}}},
        {[&] { b.send(t("call:signal"), CallOutgoing::signal(room, t("u1"), CallSignal::needOfferData(true))); },
         {{alice.get(), t("call:signal"), {E::Signal{room, t("u2"), CallSignal::needOfferData(true)}}}}},
        {[&] { b.send(t("call:signal"), CallOutgoing::signal(room, t("u1"), CallSignal::answerData(t("v=0")))); },
         {{alice.get(), t("call:signal"), {E::Signal{room, t("u2"), CallSignal::answerData(t("v=0"))}}}}},
        {[&] { b.send(t("call:accepted"), CallOutgoing::accepted(room)); }, {}},
        {[&] { a.send(t("call:invite-users"), CallOutgoing::invite(room, {t("u2")}, t("Звонок"), true)); },
         {{alice.get(), t("call:invited"),
           {E::Invited{room, {InvitedPeer{t("u2"), t("Борис"), {}, 45000, 1, false, false}}}}},
          {boris.get(), t("call:ongoing"), {E::Ongoing{room, t("u1"), t("Звонок"), true, t("call-room-1"), false}}}}},
        {[&] { a.send(t("call:invite-users"), CallOutgoing::invite(room, {}, QString(), false)); },
         {{alice.get(), t("call:invited"), {E::Invited{room, {}}}}}},
        {[&] { b.send(t("call:decline"), CallOutgoing::decline(room, true, t("call-room-1"))); },
         {{alice.get(), t("call:declined"), {E::Declined{room, t("u2")}}}}},
        {[&] { b.send(t("call:decline"), CallOutgoing::decline(room, false, std::nullopt)); },
         {{alice.get(), t("call:declined"), {E::Declined{room, t("u2")}}}}},
        {[&] { b.send(t("call:leave"), CallOutgoing::leave(room)); },
         {{alice.get(), t("call:peer-left"), {E::PeerLeft{room, t("u2")}}}}},
        {[&] { b.send(t("call:leave"), CallOutgoing::leave(std::nullopt)); }, {}},
    };

    // The events that no body brings about, pushed by the server to Alice.
    const std::vector<std::pair<QString, CallServerEvent>> pushes = {
        {t("call:peer-net"), {E::PeerNet{room, t("u1"), false, t("Алиса")}}},
        {t("call:busy"), {E::Busy{room, {t("Алиса")}, true}}},
        {t("call:invite-failed"), {E::InviteFailed{room, t("offline")}}},
        {t("call:cancelled"), {E::Cancelled{room, t("call-room-1")}}},
    };

    // Names of the events that came and were checked, compared at the end with the server's own
    // list. Being a set, it holds call:signal once, however many signals pass.
    std::set<QString> decoded;
    // Counts the bodies sent over a socket: 17 cases and 2 merge bodies make 19. Pushes go through
    // the control interface and do not count.
    int sent = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& [send, expected] = cases[i];
        // Read before sending, so that exactly one verdict more means this body has been judged.
        const std::size_t verdictsBefore = std::size_t(calls(*server, "GET", "verdicts")["verdicts"].toArray().size());
        send();
        // Each client has its own queue. The order of the entries matters for events of the same
        // client, not between the two.
        for (const auto& [client, name, value] : expected) {
            const std::optional<SocketEvent> event = client->next(name);
            ASSERT_TRUE(event) << "case " << i << ": no " << name.toStdString();
            EXPECT_EQ(CallServerEvent::parse(event->name, event->data), value) << "case " << i;
            decoded.insert(name);
        }
        // Two cases, call:accepted and the leave without a room, expect no event at all. The
        // verdict is then the one sign that the body arrived, and waiting for it keeps the next
        // case from overtaking.
        ++sent; // and the body has reached the server's check
        ASSERT_TRUE(waitUntil([&] {
            return std::size_t(calls(*server, "GET", "verdicts")["verdicts"].toArray().size()) == verdictsBefore + 1;
        })) << "case " << i;
    }

    for (const auto& [name, value] : pushes) {
        // The control request names the event and the user, and the server supplies the data. That
        // is why the expected values above are fixed ones.
        calls(*server, "POST", "push", {{"event", name}, {"to", "u1"}});
        const std::optional<SocketEvent> event = alice->next(name);
        ASSERT_TRUE(event) << name.toStdString();
        EXPECT_EQ(CallServerEvent::parse(event->name, event->data), value) << name.toStdString();
        decoded.insert(name);
    }

    // Merge requests, then their answers.
    const CallMergeRequest request{t("req-1"), t("room-2"), t("call-2"), room, t("call-room-1"), t("u2")};
    a.send(t("call:merge-request"), request.data());
    std::optional<SocketEvent> offer = alice->next(t("call:merge-offer"));
    ASSERT_TRUE(offer);
    // The general decoder keeps no more than the name of an offer. Its content is read by
    // CallMergeRequest, as the next check does.
    EXPECT_EQ(CallServerEvent::parse(offer->name, offer->data), (CallServerEvent{E::Other{t("call:merge-offer")}}));
    // The offer must carry back all the fields of the request, or the two would not compare equal.
    EXPECT_EQ(CallMergeRequest::fromData(offer->data), request);
    a.send(t("call:merge-ready"), request.data());
    // The names stand in the order of arrival, since next() would fail on the result if the commit
    // came first.
    for (const char* name : {"call:merge-result", "call:merge-commit"}) {
        const std::optional<SocketEvent> answer = alice->next(t(name));
        ASSERT_TRUE(answer) << name;
        EXPECT_TRUE(request.matches(answer->data)) << name;
        decoded.insert(t(name));
    }
    // Added by hand, because the loop above records just the two answers.
    decoded.insert(t("call:merge-offer"));
    sent += 2;

    const QJsonArray verdicts = calls(*server, "GET", "verdicts")["verdicts"].toArray();
    // Equality also catches a body that was judged twice or never.
    EXPECT_EQ(verdicts.size(), sent);
    for (const auto& verdict : verdicts)
        EXPECT_TRUE(verdict.toObject()["ok"].toBool()) << QJsonDocument(verdict.toObject()).toJson().constData();

    std::set<QString> offered;
    for (const auto& name : calls(*server, "GET", "events")["events"].toArray())
        offered.insert(name.toString());
    // The comparison works in both directions. An event the server can send but no step here
    // covers fails the test, and so does one that the server does not list, so a new server event
    // needs a case or a push above.
    EXPECT_EQ(decoded, offered);
}

// The server's check has teeth: bodies outside the contract are refused.
TEST_F(CallWireRoundTripTest, MalformedBodiesAreRefused)
{
    JSONValue join = CallOutgoing::join(t("room-1"), std::nullopt, false, false);
    // The first test sends this same join without the extra key and it is accepted, so the refusal
    // can come from nothing but conferenceControls.
    alice->port->send(t("call:join"), JSONValue(join.object()->setting(t("conferenceControls"), true)));
    // These two bodies are put together key by key, bypassing the builders, to get a reason given
    // as text and signal data that is a bare word.
    alice->port->send(t("call:decline"), JSONValue::object({{t("room"), "room-1"}, {t("reason"), "busy"}}));
    alice->port->send(t("call:signal"), JSONValue::object({{t("room"), nullptr}, {t("to"), "u2"}, {t("data"), "offer"}}));
    // Without this wait the loop below could run over an empty list and pass without having
    // checked anything.
    ASSERT_TRUE(waitUntil([&] { return calls(*server, "GET", "verdicts")["verdicts"].toArray().size() == 3; }));
    for (const auto& verdict : calls(*server, "GET", "verdicts")["verdicts"].toArray())
        EXPECT_FALSE(verdict.toObject()["ok"].toBool()) << QJsonDocument(verdict.toObject()).toJson().constData();
}

// With ids sent as numbers, the events still decode (the numbers as their text); a merge
// request read from such an offer holds texts, so an answer that carries the numbers
// again is not its answer.
TEST_F(CallWireRoundTripTest, NumericIdentifiersFromTheServer)
{
    // Has to come before the joins, as the events they cause are the ones that should carry
    // numbers.
    calls(*server, "POST", "config", {{"numericIds", true}});
    const QString room = t("room-9");
    // Boris joins first, so that Alice's list of peers has him at index 0.
    boris->port->send(t("call:join"), CallOutgoing::join(room, std::nullopt, false, false));
    ASSERT_TRUE(boris->next(t("call:peers")));
    alice->port->send(t("call:join"), CallOutgoing::join(room, t("Алиса"), false, true));
    const std::optional<SocketEvent> peers = alice->next(t("call:peers"));
    ASSERT_TRUE(peers);
    // Proves that the setting took effect and the id really came as a number; the decoded value
    // below no longer shows the difference.
    EXPECT_EQ(peers->data[u"peers"][0][u"userId"].kind(), JSONValue::Kind::Int);
    // The server sends u2 as the number 2, which decodes to the text "2". The room id is no number
    // and stays as it was.
    EXPECT_EQ(CallServerEvent::parse(peers->name, peers->data),
              (CallServerEvent{E::Peers{room, {{t("2"), t("Борис"), {}}}, {}, false, false, false, false}}));
    const std::optional<SocketEvent> joined = boris->next(t("call:peer-joined"));
    ASSERT_TRUE(joined);
    EXPECT_EQ(CallServerEvent::parse(joined->name, joined->data), (CallServerEvent{E::PeerJoined{room, t("1"), t("Алиса")}}));

    const CallMergeRequest sent{t("7"), t("11"), t("12"), t("13"), t("14"), t("u2")};
    alice->port->send(t("call:merge-request"), sent.data());
    const std::optional<SocketEvent> offer = alice->next(t("call:merge-offer"));
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->data[u"callerId"].kind(), JSONValue::Kind::Int);
    const std::optional<CallMergeRequest> request = CallMergeRequest::fromData(offer->data);
    ASSERT_TRUE(request);
    // Reading the offer turns the number 2 into the text "2", so this request is not equal to the
    // one sent, which held "u2".
    EXPECT_EQ(request->callerId, t("2"));
    // Answers with the request as read from the offer, so the body carries texts where the offer
    // had numbers.
    alice->port->send(t("call:merge-ready"), request->data());
    const std::optional<SocketEvent> result = alice->next(t("call:merge-result"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->data[u"callerId"].kind(), JSONValue::Kind::Int);
    // Matching does not convert: the number 2 in the result is not the text "2" in the request.
    EXPECT_FALSE(request->matches(result->data));
}

} // namespace
