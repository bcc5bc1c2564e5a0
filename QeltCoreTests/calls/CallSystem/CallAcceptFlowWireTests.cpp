// The accept flow's messages against the fake server: an accept whose join fails
// is not taken back; the caller is told of no decline.

#include "CallModel/CallServerEvent.h"
#include "CallModel/CallSignal.h"
#include "CallSystem/CallAcceptFlow.h"

#include "Realtime/RealtimeTestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QJsonDocument>

using namespace qelt;
using namespace qelt::test;

namespace {

QString t(const char* text)
{
    return QString::fromUtf8(text);
}

// The base class is built first, so its service exists when the recorder attaches to it, and
// events are recorded from before the connection is awaited.
struct Client : SignedInSocket {
    EventRecorder recorder{*service};

    Client(TestServer& server, const QString& userId) : SignedInSocket(server, userId) {}
};

// Returns the server's own list of the messages it has judged, read over its control interface
// rather than through either client.
QJsonArray verdicts(TestServer& server)
{
    return server.control("GET", QStringLiteral("/__test/calls/verdicts"))["verdicts"].toArray();
}

TEST(CallAcceptFlowWireTest, FailedJoinLeavesTheAcceptStanding)
{
    // The variables are set before the server and the clients are created, and they stay set for
    // the rest of the process.
    qputenv("QELT_TEST_PING_INTERVAL_MS", "300");
    qputenv("QELT_TEST_PING_TIMEOUT_MS", "20000");
    const std::unique_ptr<TestServer> server = TestServer::withSeed(TestServer::twoUsersSeed());
    Client alice(*server, t("u1")), boris(*server, t("u2"));
    ASSERT_TRUE(waitConnected(*alice.service));
    ASSERT_TRUE(waitConnected(*boris.service));
    // A client can consider itself connected before the server lists its socket, so the server's
    // view is awaited as well.
    ASSERT_TRUE(waitUntil([&] { return realtime(*server, "GET", t("sockets"))["sockets"].toArray().size() == 2; }));

    const QString room = t("room-1");
    alice.service->emitEvent(t("call:join"), CallOutgoing::join(room, t("Алиса"), false, true));
    // Waiting for the reply makes sure that the join is handled before the accept is sent from the
    // other socket; otherwise the order of the verdicts would not be fixed.
    ASSERT_TRUE(waitUntil([&] { return alice.recorder.count(t("call:peers")) == 1; }));

    CallAcceptFlow flow([&](const QString& name, const JSONValue& body) { boris.service->emitEvent(name, body); },
                        [](const QString&) {});
    flow.setOnAcceptCall([](const CallAcceptFlow::Call&) -> QCoro::Task<bool> { co_return false; });
    runTask(flow.accepted(CallAcceptFlow::Call(room, t("Алиса"), false, t("KIT-1"))));

    // A later decline by hand is the next thing the server hears: nothing came between.
    flow.declined(room, std::nullopt);
    // The decline serves as an end mark. Had the failed join sent anything, it would stand third
    // in the list, in the decline's place.
    ASSERT_TRUE(waitUntil([&] { return verdicts(*server).size() == 3; }));
    const QJsonArray all = verdicts(*server);
    QStringList events;
    for (const auto& verdict : all) {
        events << verdict.toObject()["event"].toString();
        EXPECT_TRUE(verdict.toObject()["ok"].toBool()) << QJsonDocument(verdict.toObject()).toJson().constData();
    }
    EXPECT_EQ(events, (QStringList{t("call:join"), t("call:accepted"), t("call:decline")}));
    // The reason shows that this is the decline made by hand, since the unanswered form carries
    // none.
    EXPECT_EQ(all[2].toObject()["body"].toObject()["reason"].toString(), t("declined"));
    EXPECT_FALSE(flow.pending());
    EXPECT_FALSE(flow.acceptedRoom());
}

} // namespace
