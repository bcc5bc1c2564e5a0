// Delivery marks: which socket messages and pushes name a message to mark, and the
// marks as the fake server receives them, with the list reload of an unknown chat.

#include "Api/AppConfig.h"
#include "Settings/UserDefaults.h"
#include "ChatsApi/ChatsFixture.h"
#include "DeliveryReport/DeliveryReporter.h"
#include "SocketRouting/SocketEventRouter.h"
#include "Support/AfterPaint.h"
#include "Support/SharedTask.h"

#include <thread>

using namespace qelt;
using namespace qelt::test;

namespace {

class FakeEvents final : public QObject, public SocketEventSource {
    Q_OBJECT
public:
    QMetaObject::Connection subscribeEvents(QObject* context, std::function<void(const SocketEvent&)> handler) override
    {
        return connect(this, &FakeEvents::event, context, std::move(handler));
    }
    void send(const QString& name, const char* json, std::optional<APIRequestSession> session = std::nullopt)
    {
        SocketEvent e;
        e.name = name;
        e.data = JSONValue::fromData(QByteArray(json));
        e.originalSession084 = session;
        Q_EMIT event(e);
    }
Q_SIGNALS:
    void event(const qelt::SocketEvent& e);
};

using Target = DeliveryReporter::Target;

} // namespace

TEST(DeliveryTargets, OnlyOthersMessagesWithBothIdsAreMarked)
{
    const std::optional<QString> me = QStringLiteral("42");
    const std::vector<std::tuple<const char*, std::optional<QString>, std::optional<Target>>> cases{
        {R"({"chatId":"c1","id":"m1","senderId":"u2"})", me, Target{"c1", QStringLiteral("m1")}},
        {R"({"chatId":"c1","id":"m1","senderId":"42"})", me, std::nullopt},
        {R"({"chatId":"c1","id":"m1","senderId":42})", me, std::nullopt},
        {R"({"chatId":"c1","id":"m1","sender":{"id":42}})", me, std::nullopt},
        {R"({"chatId":"c1","id":"m1","senderId":"","sender":{"id":"42"}})", me, Target{"c1", QStringLiteral("m1")}},
        {R"({"chatId":"c1","id":"m1"})", me, Target{"c1", QStringLiteral("m1")}},
        {R"({"chatId":"c1","id":"m1","senderId":"42"})", std::nullopt, Target{"c1", QStringLiteral("m1")}},
        {R"({"chatId":"c1","senderId":"u2"})", me, std::nullopt},
        {R"({"chatId":"","id":"m1"})", me, std::nullopt},
        {R"([])", me, std::nullopt},
    };
    for (const auto& [json, myId, expected] : cases) {
        SCOPED_TRACE(json);
        EXPECT_EQ(DeliveryReporter::fromSocket(JSONValue::fromData(QByteArray(json)), myId), expected);
    }
    const std::vector<std::pair<const char*, std::optional<Target>>> pushes{
        {R"({"type":"message","chatId":"c1","messageId":"m1"})", Target{"c1", QStringLiteral("m1")}},
        {R"({"type":"message","chatId":"c1"})", Target{"c1", std::nullopt}},
        {R"({"type":"message","chatId":"c1","messageId":""})", Target{"c1", std::nullopt}},
        {R"({"type":"call","chatId":"c1","messageId":"m1"})", std::nullopt},
        {R"({"chatId":"c1","messageId":"m1"})", std::nullopt},
    };
    for (const auto& [json, expected] : pushes) {
        SCOPED_TRACE(json);
        EXPECT_EQ(DeliveryReporter::fromPush(JSONValue::fromData(QByteArray(json))), expected);
    }
    EXPECT_EQ(PushDeliveryReceipt::receipt(JSONValue::fromData(R"({"type":"message","receipt":"r1"})")),
              QStringLiteral("r1"));
    EXPECT_FALSE(PushDeliveryReceipt::receipt(JSONValue::fromData(R"({"type":"message","receipt":""})")));
    EXPECT_FALSE(PushDeliveryReceipt::receipt(JSONValue::fromData(R"({"receipt":"r1"})")));
    const auto request = PushDeliveryReceipt::request(QStringLiteral("r1"), QStringLiteral("https://example.org/api"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->url.toString(), QStringLiteral("https://example.org/api/chats/delivered-receipt"));
    EXPECT_EQ(request->body, QByteArray(R"({"receipt":"r1"})"));
    EXPECT_EQ(request->method, QByteArray("POST"));
    EXPECT_EQ(request->headers, (std::vector<std::pair<QByteArray, QByteArray>>{{"Content-Type", "application/json"}}));
    EXPECT_TRUE(request->ignoresCache);
    EXPECT_EQ(request->timeout, 5);
}

// The prefix a push process uses: the one remembered when not empty, else the application's.
TEST(PushDeliveryReceiptTest, TheRememberedPrefixWinsUnlessEmpty)
{
    UserDefaults defaults{UserDefaults::inMemory};
    EXPECT_EQ(PushDeliveryReceipt::apiPrefix(nullptr), AppConfig::apiPrefix());
    EXPECT_EQ(PushDeliveryReceipt::apiPrefix(&defaults), AppConfig::apiPrefix());
    PushDeliveryReceipt::rememberAPIPrefix(QStringLiteral("https://example.org/api"), &defaults);
    EXPECT_EQ(PushDeliveryReceipt::apiPrefix(&defaults), QStringLiteral("https://example.org/api"));
    PushDeliveryReceipt::rememberAPIPrefix(QString(), &defaults);
    EXPECT_EQ(defaults.string(PushDeliveryReceipt::apiPrefixKey), QString());
    EXPECT_EQ(PushDeliveryReceipt::apiPrefix(&defaults), AppConfig::apiPrefix());
    PushDeliveryReceipt::rememberAPIPrefix(QStringLiteral("https://x.test/api"), nullptr); // nothing to write to
}

class DeliveryReport : public ChatsTest {};

// A reporter over a router of its own events, with u1 signed in.
struct Reporting {
    FakeEvents events;
    SocketEventRouter router{events};
    DeliveryReporter reporter;

    explicit Reporting(ChatsAPI& chats) : reporter(chats, router, [] {})
    {
        reporter.setMyId([] { return std::optional<QString>(QStringLiteral("u1")); });
    }
};

TEST_F(DeliveryReport, OthersSocketMessagesAreMarkedAndAnUnknownChatReloadsTheList)
{
    const QString chat = makeGroup();
    FakeEvents events;
    SocketEventRouter router(events);
    int missing = 0;
    DeliveryReporter reporter(alice->chats, router, [&] { ++missing; });
    const QString path = QStringLiteral("/api/chats/%1/delivered").arg(chat);
    const auto marks = [&] { return int(server->requests(path).size()); };
    const QByteArray other = QStringLiteral(R"({"chatId":"%1","id":"m1","senderId":"u2"})").arg(chat).toUtf8();
    const QByteArray own = QStringLiteral(R"({"chatId":"%1","id":"m2","sender":{"id":"u1"}})").arg(chat).toUtf8();

    events.send(QStringLiteral("message:new"), other.constData()); // before anybody is signed in
    QCoreApplication::processEvents();
    EXPECT_EQ(marks(), 0);
    reporter.setMyId([] { return std::optional<QString>(QStringLiteral("u1")); });
    events.send(QStringLiteral("message:new"), own.constData());
    events.send(QStringLiteral("message:edited"), other.constData());
    events.send(QStringLiteral("message:new"), other.constData());
    for (int i = 0; i < 200 && marks() < 1; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    runTask(reporter.report(chat, QStringLiteral("m3")));
    EXPECT_EQ(marks(), 2);
    EXPECT_EQ(missing, 0);

    server->force(QStringLiteral("/api/chats/gone/delivered"), TestServer::Answer(404, R"({"message":"нет"})"));
    runTask(reporter.report(QStringLiteral("gone"), std::nullopt));
    EXPECT_EQ(missing, 1);
    server->force(QStringLiteral("/api/chats/gone/delivered"), TestServer::Answer(500, R"({"message":"oops"})"));
    runTask(reporter.report(QStringLiteral("gone"), std::nullopt));
    EXPECT_EQ(missing, 1);
}

// An unknown chat answered after the sign-in that asked ended reloads no list.
TEST_F(DeliveryReport, AnUnknownChatAnsweredAfterASignOutReloadsNothing)
{
    FakeEvents events;
    SocketEventRouter router(events);
    int missing = 0;
    DeliveryReporter reporter(alice->chats, router, [&] { ++missing; });
    const QString path = QStringLiteral("/api/chats/gone/delivered");
    server->force(path, TestServer::Answer(404, R"({"message":"нет"})", {}, 300));
    auto reporting = reporter.report(QStringLiteral("gone"), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return server->requests(path).size() == 1u; }));
    signOut(*alice);
    runTask(std::move(reporting));
    EXPECT_EQ(missing, 0);
}

// A mark is sent once the event has reached every subscriber, and only while the sign-in
// it came under holds: one that ended in between sends nothing under the next one.
TEST_F(DeliveryReport, AMarkOfASignInThatEndedBeforeItWasSentIsDropped)
{
    const QString chat = makeGroup();
    Reporting reporting(alice->chats);
    FakeEvents& events = reporting.events;
    DeliveryReporter& reporter = reporting.reporter;
    const QString path = QStringLiteral("/api/chats/%1/delivered").arg(chat);
    const QByteArray other = QStringLiteral(R"({"chatId":"%1","id":"m1","senderId":"u2"})").arg(chat).toUtf8();

    events.send(QStringLiteral("message:new"), other.constData(), alice->client.requestSession());
    signOut(*alice);
    signIn(*alice, QStringLiteral("u1"));
    runTask(reporter.report(chat, QStringLiteral("probe")));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(server->requests(path).size(), 1u);
}

// A mark waits for what was posted to the main thread before its first turn, as the
// database's worker posts the answer of the message's write: that runs first (here it
// ends the sign-in, so the mark is dropped).
TEST_F(DeliveryReport, AMarkIsSentAfterWhatWasPostedBehindItsEvent)
{
    const QString chat = makeGroup();
    Reporting reporting(alice->chats);
    FakeEvents& events = reporting.events;
    const QString path = QStringLiteral("/api/chats/%1/delivered").arg(chat);
    const QByteArray other = QStringLiteral(R"({"chatId":"%1","id":"m1","senderId":"u2"})").arg(chat).toUtf8();

    events.send(QStringLiteral("message:new"), other.constData(), alice->client.requestSession());
    std::thread worker([&] {
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                alice->tokens.clear();
                alice->cache.setUser(std::nullopt);
            },
            Qt::QueuedConnection);
    });
    worker.join();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(server->requests(path).size(), 0u);
}

// A mark waits for the database's work under way (the message's write) and then for the
// paint that work's answer asked for, posted at the lowest priority in the answer's turn:
// here that paint ends the sign-in, so a mark sent before it would have reached the server.
TEST_F(DeliveryReport, AMarkWaitsForTheDatabasesWorkAndThenForThePaintItsAnswerAskedFor)
{
    const QString chat = makeGroup();
    const QString path = QStringLiteral("/api/chats/%1/delivered").arg(chat);
    const QByteArray other = QStringLiteral(R"({"chatId":"%1","id":"m1","senderId":"u2"})").arg(chat).toUtf8();
    for (const bool paintEndsTheSignIn : {false, true}) {
        SCOPED_TRACE(paintEndsTheSignIn);
        signIn(*alice, QStringLiteral("u1"));
        const std::size_t before = server->requests(path).size();
        Reporting reporting(alice->chats);
        SharedTask written;
        int asked = 0;
        reporting.reporter.setSettled([&]() -> QCoro::Task<void> {
            ++asked;
            co_await written;
        });
        reporting.events.send(QStringLiteral("message:new"), other.constData(), alice->client.requestSession());
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(server->requests(path).size(), before);

        AfterPaint paint;
        paint.post([&] {
            if (paintEndsTheSignIn) {
                alice->tokens.clear();
                alice->cache.setUser(std::nullopt);
            }
        });
        written.finish();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (paintEndsTheSignIn)
            signIn(*alice, QStringLiteral("u1"));
        // A mark sent after these reaches the server after them.
        runTask(reporting.reporter.report(chat, QStringLiteral("probe")));
        EXPECT_EQ(server->requests(path).size(), before + (paintEndsTheSignIn ? 1 : 2));
    }
}

// The marks of messages that came together wait together: each is sent once, and only
// under the sign-in its message came in.
TEST_F(DeliveryReport, TheMarksOfMessagesThatCameTogetherAreEachSentOnce)
{
    const QString chat = makeGroup();
    Reporting reporting(alice->chats);
    FakeEvents& events = reporting.events;
    DeliveryReporter& reporter = reporting.reporter;
    const APIRequestSession current = alice->client.requestSession();
    APIRequestSession earlier = current;
    earlier.scope.generation += 1;
    const QString path = QStringLiteral("/api/chats/%1/delivered").arg(chat);
    const auto send = [&](const char* id, const APIRequestSession& session) {
        const QByteArray json = QStringLiteral(R"({"chatId":"%1","id":"%2","senderId":"u2"})").arg(chat, id).toUtf8();
        events.send(QStringLiteral("message:new"), json.constData(), session);
    };
    send("a", current);
    send("b", earlier);
    send("c", current);
    const auto marked = [&] {
        QStringList ids;
        for (const QJsonValue& entry : server->control("GET", QStringLiteral("/api/__chats/log"))["log"].toArray())
            if (entry[QStringLiteral("path")].toString() == path)
                ids << QJsonDocument::fromJson(entry[QStringLiteral("body")].toString().toUtf8())
                           .object()[QStringLiteral("messageId")]
                           .toString();
        return ids;
    };
    for (int i = 0; i < 200 && marked().size() < 2; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // A mark sent after these reaches the server after them: nothing else was on its way.
    runTask(reporter.report(chat, QStringLiteral("probe")));
    QStringList seen = marked();
    seen.sort();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("probe")}));
}

// What reaches the reporter is the router's decoded message; a payload the strict decoder
// refuses but the lenient read accepts is marked all the same, and a frame of a connection
// opened for an earlier sign-in marks nothing.
TEST_F(DeliveryReport, EveryMessageTheLenientReadAcceptsIsMarkedThroughTheRouter)
{
    const QString chat = makeGroup();
    Reporting reporting(alice->chats);
    FakeEvents& events = reporting.events;
    DeliveryReporter& reporter = reporting.reporter;
    const APIRequestSession current = alice->client.requestSession();
    APIRequestSession earlier = current;
    earlier.scope.generation += 1;

    struct Case {
        const char* payload; // %1 is the chat
        std::optional<APIRequestSession> session;
        bool marked;
    };
    const std::vector<Case> cases{
        {R"({"chatId":"%1","id":"a","senderId":"u2","text":"привет"})", current, true},
        {R"({"chatId":"%1","id":"b","senderId":7})", std::nullopt, true},
        {R"({"chatId":"%1","id":"c","sender":{"id":"u2"}})", current, true},
        {R"({"chatId":"%1","id":"d"})", current, true},
        {R"({"chatId":"%1","id":"e","senderId":"","sender":{"id":"u1"}})", current, true},
        {R"({"chatId":"%1","id":"f","senderId":"u1"})", current, false},
        {R"({"chatId":"%1","id":"g","sender":{"id":"u1"}})", current, false},
        {R"({"chatId":"%1","senderId":"u2"})", current, false},
        {R"({"chatId":"%1","id":"h","senderId":"u2"})", earlier, false},
    };
    const QString path = QStringLiteral("/api/chats/%1/delivered").arg(chat);
    const auto marked = [&] {
        QStringList ids;
        for (const QJsonValue& entry : server->control("GET", QStringLiteral("/api/__chats/log"))["log"].toArray()) {
            if (entry[QStringLiteral("path")].toString() != path)
                continue;
            const QJsonObject body = QJsonDocument::fromJson(entry[QStringLiteral("body")].toString().toUtf8()).object();
            ids << body[QStringLiteral("messageId")].toString();
        }
        return ids;
    };
    QStringList expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        const QByteArray json = QString::fromUtf8(c.payload).arg(chat).toUtf8();
        const QString id = JSONValue::fromData(json)["id"].stringValue().value_or(QString());
        events.send(QStringLiteral("message:new"), json.constData(), c.session);
        if (c.marked)
            expected << id;
        for (int i = 0; i < 200 && marked().size() < expected.size(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // A mark that should not be there was sent before the probe; were it late, the
        // next case's comparison finds it.
        runTask(reporter.report(chat, QStringLiteral("probe")));
        expected << QStringLiteral("probe");
        QStringList seen = marked();
        seen.sort();
        QStringList wanted = expected;
        wanted.sort();
        EXPECT_EQ(seen.join(u',').toStdString(), wanted.join(u',').toStdString());
    }
}

#include "DeliveryReporterTests.moc"
