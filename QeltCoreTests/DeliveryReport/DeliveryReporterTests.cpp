// Delivery marks: which socket messages and pushes name a message to mark, and the
// marks as the fake server receives them, with the list reload of an unknown chat.

#include "ChatsApi/ChatsFixture.h"
#include "DeliveryReport/DeliveryReporter.h"

using namespace qelt;
using namespace qelt::test;

namespace {

// Stands in for the socket: send() turns a name and a JSON text into an event and emits it to the
// subscribers. The class is declared in a .cpp file with Q_OBJECT, so the .moc include at the end
// of the file is needed for its signal to link.
class FakeEvents final : public QObject, public SocketEventSource {
    Q_OBJECT
public:
    QMetaObject::Connection subscribeEvents(QObject* context, std::function<void(const SocketEvent&)> handler) override
    {
        // With context as the receiver, Qt drops the connection when that object is destroyed, so
        // the handler is not called after its owner is gone.
        return connect(this, &FakeEvents::event, context, std::move(handler));
    }
    void send(const QString& name, const char* json)
    {
        SocketEvent e;
        e.name = name;
        e.data = JSONValue::fromData(QByteArray(json));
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
    // A sender counts as me whether the id is the text "42" or the number 42, at the top level or
    // inside sender. A senderId that is present but empty still wins over the sender object, so
    // that message is marked. With no sender, or with my own id unknown, the message is marked as
    // well; a missing message id or an empty chat id gives no target.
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
    // Unlike a socket message, a push may lack the message id: a missing or empty one still gives
    // a target for the chat alone. The type must be "message", so a call or a push without a type
    // gives none.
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
    // The receipt is there, but without the type "message" it is not taken.
    EXPECT_FALSE(PushDeliveryReceipt::receipt(JSONValue::fromData(R"({"receipt":"r1"})")));
    const auto request = PushDeliveryReceipt::request(QStringLiteral("r1"), QStringLiteral("https://example.org/api"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->url.toString(), QStringLiteral("https://example.org/api/chats/delivered-receipt"));
    EXPECT_EQ(request->body, QByteArray(R"({"receipt":"r1"})"));
}

class DeliveryReport : public ChatsTest {};

TEST_F(DeliveryReport, OthersSocketMessagesAreMarkedAndAnUnknownChatReloadsTheList)
{
    const QString chat = makeGroup();
    FakeEvents events;
    int missing = 0;
    // missing counts the calls of the reporter's callback for an unknown chat; it is captured by
    // reference and so must outlive the reporter.
    DeliveryReporter reporter(alice->chats, events, [&] { ++missing; });
    const QString path = QStringLiteral("/api/chats/%1/delivered").arg(chat);
    // Counts what the server has received on this chat's path, so marks still under way are not
    // included.
    const auto marks = [&] { return int(server->requests(path).size()); };
    const QByteArray other = QStringLiteral(R"({"chatId":"%1","id":"m1","senderId":"u2"})").arg(chat).toUtf8();
    const QByteArray own = QStringLiteral(R"({"chatId":"%1","id":"m2","sender":{"id":"u1"}})").arg(chat).toUtf8();

    // fromSocket would give a target for this message even without a known own id, as the table
    // above shows; it is the reporter that holds back until setMyId supplies one.
    events.send(QStringLiteral("message:new"), other.constData()); // before anybody is signed in
    QCoreApplication::processEvents();
    EXPECT_EQ(marks(), 0);
    reporter.setMyId([] { return std::optional<QString>(QStringLiteral("u1")); });
    // Two events that must add no mark: my own message, and another person's message under a name
    // other than message:new.
    events.send(QStringLiteral("message:new"), own.constData());
    events.send(QStringLiteral("message:edited"), other.constData());
    events.send(QStringLiteral("message:new"), other.constData());
    // The socket handler gives the test nothing to await, so the event loop is turned until the
    // mark arrives. The limit of 200 passes turns a lost mark into a failed check instead of a
    // hang.
    for (int i = 0; i < 200 && marks() < 1; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    runTask(reporter.report(chat, QStringLiteral("m3")));
    // One mark from the socket event and one from the direct report; a third would mean that the
    // own or the edited message was marked too.
    EXPECT_EQ(marks(), 2);
    EXPECT_EQ(missing, 0);

    server->force(QStringLiteral("/api/chats/gone/delivered"), TestServer::Answer(404, R"({"message":"нет"})"));
    // Without a message id the report is for the chat as a whole. The 404 is taken in by the
    // reporter and ends in one callback, not in an exception.
    runTask(reporter.report(QStringLiteral("gone"), std::nullopt));
    EXPECT_EQ(missing, 1);
    server->force(QStringLiteral("/api/chats/gone/delivered"), TestServer::Answer(500, R"({"message":"oops"})"));
    runTask(reporter.report(QStringLiteral("gone"), std::nullopt));
    // A 500 does not say that the chat is unknown, so the count stays at 1 and no further reload
    // is asked for.
    EXPECT_EQ(missing, 1);
}

#include "DeliveryReporterTests.moc"
