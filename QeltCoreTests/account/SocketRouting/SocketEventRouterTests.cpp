// The router reads each socket event once into its family, and the chat list and an
// open chat take the same decoded message from it.

#include "ChatRoom/RoomFixture.h"

#include "ChatList/ChatListStore.h"
#include "Push/PushIdentifier.h"
#include "SocketRouting/SocketEventRouter.h"
#include "Harness/LogCapture.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <numeric>

namespace qelt::test {
namespace {

QString familyOf(const RoutedEvent::Value& value)
{
    return std::visit(
        [](const auto& v) -> QString {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, ConnectionEvent>)
                return QStringLiteral("connection");
            else if constexpr (std::is_same_v<V, MessageEvent>)
                return QStringLiteral("message");
            else if constexpr (std::is_same_v<V, ChatEvent>)
                return QStringLiteral("chat");
            else if constexpr (std::is_same_v<V, TypingEvent>)
                return QStringLiteral("typing");
            else if constexpr (std::is_same_v<V, PresenceEvent>)
                return QStringLiteral("presence");
            else if constexpr (std::is_same_v<V, CallEvent>)
                return QStringLiteral("call");
            else if constexpr (std::is_same_v<V, ThemeUpdateEvent>)
                return QStringLiteral("theme");
            else if constexpr (std::is_same_v<V, SettingsEvent>)
                return QStringLiteral("settings");
            else
                return QStringLiteral("other");
        },
        value);
}

TEST(RoutedEventTest, EachNameFallsIntoItsFamily)
{
    const struct {
        const char* name;
        const char* family;
    } cases[] = {
        {"socket:connected", "connection"},   {"socket:disconnected", "connection"}, {"socket:refused", "connection"},
        {"message:new", "message"},           {"message:edited", "message"},        {"message:deleted", "message"},
        {"message:reaction", "message"},      {"message:listened", "message"},      {"message:pinned", "message"},
        {"message:unpinned", "message"},      {"chat:updated", "chat"},             {"chat:read", "chat"},
        {"chat:member-updated", "chat"},      {"chat:member:removed", "chat"},      {"chat:member:added", "chat"},
        {"user:block-updated", "chat"},       {"chat:typing", "typing"},            {"presence:update", "presence"},
        {"call:ongoing", "call"},             {"call:cancelled", "call"},           {"theme:updated", "theme"},
        {"theme:deleted", "theme"},           {"settings:updated", "settings"},     {"story:new", "other"},
        {"message:newer", "other"},           {"", "other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RoutedEvent routed = RoutedEvent::parse(SocketEvent{QString::fromLatin1(c.name), JSONValue(), std::nullopt});
        EXPECT_EQ(familyOf(routed.value), QString::fromLatin1(c.family));
    }
}

TEST(RoutedEventTest, PayloadsAreReadIntoTheirValues)
{
    const JSONValue typing = JSONValue::fromData(R"({"chatId":"c1","userId":"u2","name":"Борис","typing":false})");
    EXPECT_EQ(std::get<TypingEvent>(RoutedEvent::parse({QStringLiteral("chat:typing"), typing, std::nullopt}).value),
              (TypingEvent{QStringLiteral("c1"), QStringLiteral("u2"), QStringLiteral("Борис"), false}));
    const JSONValue unsaid = JSONValue::fromData(R"({"chatId":"c1","userId":"u2","typing":"false"})");
    EXPECT_EQ(std::get<TypingEvent>(RoutedEvent::parse({QStringLiteral("chat:typing"), unsaid, std::nullopt}).value).typing,
              std::nullopt);

    const JSONValue call = JSONValue::fromData(R"({"chatId":"c1","video":true})");
    const CallEvent ongoing =
        std::get<CallEvent>(RoutedEvent::parse({QStringLiteral("call:ongoing"), call, std::nullopt}).value);
    EXPECT_EQ(ongoing.kind, CallEvent::Kind::ongoing);
    EXPECT_EQ(ongoing.chatId, QStringLiteral("c1"));
    EXPECT_TRUE(ongoing.video);

    const JSONValue read = JSONValue::fromData(R"({"chatId":"c1","userId":"u2"})");
    EXPECT_EQ(std::get<ChatEvent>(RoutedEvent::parse({QStringLiteral("chat:read"), read, std::nullopt}).value),
              (ChatEvent{ChatEvent::Kind::read, QStringLiteral("c1"), QStringLiteral("u2")}));

    // A message that does not read still names its chat, so the list refreshes it.
    const JSONValue broken = JSONValue::fromData(R"({"chatId":"c1","id":17})");
    const MessageEvent created =
        std::get<MessageEvent>(RoutedEvent::parse({QStringLiteral("message:new"), broken, std::nullopt}).value);
    EXPECT_EQ(created.chatId, QStringLiteral("c1"));
    EXPECT_FALSE(std::get<MessageEvent::Created>(created.value).message);

    const JSONValue listened = JSONValue::fromData(R"({"chatId":"c1","id":"m1"})");
    const MessageEvent heard =
        std::get<MessageEvent>(RoutedEvent::parse({QStringLiteral("message:listened"), listened, std::nullopt}).value);
    EXPECT_EQ(std::get<MessageEvent::Listened>(heard.value), (MessageEvent::Listened{QStringLiteral("m1"), std::nullopt}));

    // A notification names a post or a status only by a text.
    const auto notification = [](const char* json) {
        const RoutedEvent routed =
            RoutedEvent::parse({QStringLiteral("notification"), JSONValue::fromData(json), std::nullopt});
        return std::get<FeedEvent::Notification>(std::get<FeedEvent>(routed.value).value);
    };
    EXPECT_EQ(notification(R"({"type":"status_like","statusId":"s1","postId":"p1"})"),
              (FeedEvent::Notification{QStringLiteral("status_like"), QStringLiteral("p1"), QStringLiteral("s1")}));
    EXPECT_EQ(notification(R"({"type":"status_like","statusId":42,"postId":7})"),
              (FeedEvent::Notification{QStringLiteral("status_like"), std::nullopt, std::nullopt}));
    EXPECT_EQ(notification(R"({"type":true,"statusId":""})"),
              (FeedEvent::Notification{std::nullopt, std::nullopt, QString()}));

    // Theme events come read: the theme controller takes them as they are.
    const JSONValue theme = JSONValue::fromData(R"({"id":"sky","name":"Небо","palette":{"mode":"light","primary":"#3A7BD5"}})");
    const ThemeEvent updated =
        std::get<ThemeUpdateEvent>(RoutedEvent::parse({QStringLiteral("theme:updated"), theme, std::nullopt}).value).event;
    const auto& payload = std::get<ThemeEvent::Updated>(updated.value).payload;
    ASSERT_TRUE(payload && payload->palette());
    EXPECT_EQ(payload->palette()->primary.hexString(), QStringLiteral("#3A7BD5"));
    EXPECT_EQ(payload->palette()->id, QStringLiteral("sky"));
    const ThemeEvent deleted = std::get<ThemeUpdateEvent>(
        RoutedEvent::parse({QStringLiteral("theme:deleted"), JSONValue::fromData(R"({"id":"t7"})"), std::nullopt}).value).event;
    EXPECT_EQ(std::get<ThemeEvent::Deleted>(deleted.value).id, QStringLiteral("t7"));
    const ThemeEvent bare = std::get<ThemeUpdateEvent>(
        RoutedEvent::parse({QStringLiteral("theme:default"), JSONValue(), std::nullopt}).value).event;
    EXPECT_EQ(bare, (ThemeEvent{ThemeEvent::DefaultChanged{std::nullopt}}));
}

TEST(RoutedEventTest, EveryCallEventIsReadOnceIntoItsKind)
{
    using Kind = CallEvent::Kind;
    const JSONValue room = JSONValue::fromData(R"({"room":"r1","callId":"k1"})");
    const struct {
        const char* name;
        Kind kind;
    } cases[] = {
        {"ready", Kind::ready},
        {"call:peers", Kind::peers},
        {"call:invited", Kind::invited},
        {"call:peer-joined", Kind::peerJoined},
        {"call:signal", Kind::signal},
        {"call:peer-net", Kind::peerNet},
        {"call:peer-left", Kind::peerLeft},
        {"call:declined", Kind::declined},
        {"call:busy", Kind::busy},
        {"call:invite-failed", Kind::inviteFailed},
        {"call:cancelled", Kind::cancelled},
        {"call:ongoing", Kind::ongoing},
        {"call:microphone-muted", Kind::microphoneMuted},
        {"call:moderation-result", Kind::moderationResult},
        {"call:merge-offer", Kind::mergeOffer},
        {"call:merge-commit", Kind::mergeCommit},
        {"call:merge-result", Kind::mergeResult},
        {"call:unheard-of", Kind::other},
        {"call:", Kind::other},
        // Names one letter away from the family's, of the same length.
        {"call:signaI", Kind::other},
        {"call:peer-nex", Kind::other},
        {"call:merge-resulT", Kind::other},
        {"call:Busy", Kind::other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        const RoutedEvent routed = RoutedEvent::parse(SocketEvent{name, room, std::nullopt});
        const auto* call = std::get_if<CallEvent>(&routed.value);
        ASSERT_TRUE(call);
        EXPECT_EQ(call->kind, c.kind);
        // The server's event comes decoded: its subscribers never read it again.
        EXPECT_EQ(call->server, CallServerEvent::parse(name, room));
    }
    // Names that only look like the family's stay out of it.
    for (const char* name : {"calls:peers", "Call:peers", "ready:now", "socket:ready"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(std::holds_alternative<CallEvent>(
            RoutedEvent::parse(SocketEvent{QString::fromLatin1(name), room, std::nullopt}).value));
    }
}

TEST(RoutedEventTest, AMalformedCallPayloadKeepsItsKindAndReadsAsEmpty)
{
    using Kind = CallEvent::Kind;
    const struct {
        const char* name;
        const char* payload;
        Kind kind;
        CallServerEvent server;
    } cases[] = {
        {"call:peers", "[1,2]", Kind::peers, {CallServerEvent::Peers{}}},
        {"call:peer-left", "null", Kind::peerLeft, {CallServerEvent::PeerLeft{}}},
        {"call:signal", R"(["u2"])", Kind::signal, {CallServerEvent::Signal{}}},
        {"call:ongoing", "true", Kind::ongoing, {CallServerEvent::Ongoing{}}},
        {"call:cancelled", "\"c1\"", Kind::cancelled, {CallServerEvent::Cancelled{}}},
        {"call:merge-offer", "17", Kind::mergeOffer, {CallServerEvent::Other{QStringLiteral("call:merge-offer")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const JSONValue data = JSONValue::fromData(QByteArray(c.payload));
        const auto call = std::get<CallEvent>(RoutedEvent::parse({QString::fromLatin1(c.name), data, std::nullopt}).value);
        EXPECT_EQ(call.kind, c.kind);
        EXPECT_EQ(call.server, c.server);
        EXPECT_FALSE(call.chatId);
        EXPECT_FALSE(call.video);
        EXPECT_FALSE(call.signal);
    }
    // A chat id that is no text names no chat; a video flag that is no true is no video call.
    const auto odd = std::get<CallEvent>(
        RoutedEvent::parse({QStringLiteral("call:ongoing"), JSONValue::fromData(R"({"chatId":{"id":"c1"},"video":"yes"})"),
                            std::nullopt})
            .value);
    EXPECT_EQ(odd.kind, Kind::ongoing);
    EXPECT_FALSE(odd.chatId);
    EXPECT_FALSE(odd.video);
}

TEST(RoutedEventTest, ACallSignalCarriesThePeerSignalReadOnce)
{
    const struct {
        const char* name;
        const char* payload;
        std::optional<CallSignal> signal;
    } cases[] = {
        {"call:signal", R"({"room":"r","from":"u2","data":{"type":"hold","on":true}})", CallSignal{CallSignal::Hold{true}}},
        {"call:signal", R"({"room":"r","from":"u2","data":{"type":"candidate","candidate":{"candidate":"c1","sdpMid":"0","sdpMLineIndex":0}}})",
         CallSignal{CallSignal::Candidate{CallIceCandidate{"c1", QStringLiteral("0"), 0}}}},
        {"call:signal", R"({"room":"r","from":"u2","data":{"kind":"hold"}})", CallSignal{CallSignal::Unknown{}}},
        {"call:signal", R"({"room":"r","from":"u2","data":"offer"})", std::nullopt},
        {"call:signal", R"({"room":"r","from":"u2"})", std::nullopt},
        {"call:peer-joined", R"({"room":"r","userId":"u2","data":{"type":"hold","on":true}})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        const auto call = std::get<CallEvent>(
            RoutedEvent::parse({QString::fromLatin1(c.name), JSONValue::fromData(QByteArray(c.payload)), std::nullopt}).value);
        EXPECT_EQ(call.signal, c.signal);
    }
}

// A source that delivers nothing: the tests hand the router its events themselves.
struct SilentSource : SocketEventSource {
    QMetaObject::Connection subscribeEvents(QObject*, std::function<void(const SocketEvent&)>) override { return {}; }
};

TEST(SocketEventRouterTest, TheCallStreamCarriesTheCallFamilyAndTheLinkAfterTheFamilies)
{
    SilentSource source;
    SocketEventRouter router(source);
    QObject context;
    std::vector<QString> seen;
    const APIRequestSession session{{QStringLiteral("u1"), 3}, 5};
    router.subscribeCallSignalling(&context, [&](const SocketEvent& event, const CallEvent& call) {
        // The engine drops an event of another join's session: the raw event comes along.
        EXPECT_EQ(event.originalSession084, session);
        seen.push_back(QStringLiteral("calls ") + event.name + QStringLiteral(" ")
                       + QString::number(int(call.kind)));
    });
    router.subscribeConnection(&context, [&](const SocketEvent& event, const ConnectionEvent&) {
        seen.push_back(QStringLiteral("connection ") + event.name);
    });
    router.subscribeCalls(&context, [&](const SocketEvent& event, const CallEvent&) {
        seen.push_back(QStringLiteral("call ") + event.name);
    });
    for (const char* name : {"socket:connected", "ready", "message:new", "socket:refused", "call:signal",
                             "presence:update", "socket:disconnected"})
        router.route(SocketEvent{QString::fromLatin1(name), JSONValue(), session});
    const auto kind = [](CallEvent::Kind k) { return QString::number(int(k)); };
    EXPECT_EQ(seen, (std::vector<QString>{
                        QStringLiteral("connection socket:connected"),
                        QStringLiteral("calls socket:connected ") + kind(CallEvent::Kind::connected),
                        QStringLiteral("call ready"),
                        QStringLiteral("calls ready ") + kind(CallEvent::Kind::ready),
                        QStringLiteral("connection socket:refused"),
                        QStringLiteral("call call:signal"),
                        QStringLiteral("calls call:signal ") + kind(CallEvent::Kind::signal),
                        QStringLiteral("connection socket:disconnected"),
                        QStringLiteral("calls socket:disconnected ") + kind(CallEvent::Kind::disconnected),
                    }));
}

// Events handed over in their frame come out as the same events handed over as values: a
// call's steady kinds typed from the frame (their data made only for a handler that reads it),
// every other event read from its data as before.
TEST(SocketEventRouterTest, EventsInTheirFrameAreRoutedAsTheSameEventsAsValues)
{
    const struct {
        const char* name;
        const char* payload;
        QString family;
        bool dataLeftInFrame; // after the call stream, for a handler that never read it
    } cases[] = {
        {"call:signal", R"({"room":"g","from":"u2","data":{"type":"media","muted":true}})", QStringLiteral("calls"), true},
        {"call:peer-net", R"({"room":"g","userId":"u2","online":true})", QStringLiteral("calls"), true},
        {"call:signal", R"({"room":"g","from":7,"data":{"type":"hold"}})", QStringLiteral("calls"), false},
        {"call:peers", R"({"room":"g","peers":[{"userId":"u2"}]})", QStringLiteral("calls"), false},
        {"chat:typing", R"({"chatId":"c1","userId":"u2","typing":true})", QStringLiteral("typing"), false},
    };
    SilentSource source;
    JSONFrame frame;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        const QString name = QString::fromLatin1(c.name);
        const JSONValue value = JSONValue::fromData(c.payload);
        const auto take = [&](const SocketEvent& event) {
            SocketEventRouter router(source);
            QObject context;
            std::vector<std::pair<QString, QString>> seen; // family, the value typed
            std::optional<CallEvent> call;
            bool inFrame = false;
            router.subscribeCallSignalling(&context, [&](const SocketEvent& routed, const CallEvent& typed) {
                inFrame = routed.data.frame().present();
                call = typed;
                seen.emplace_back(QStringLiteral("calls"), QString());
            });
            router.subscribeTyping(&context, [&](const SocketEvent& routed, const TypingEvent&) {
                seen.emplace_back(QStringLiteral("typing"), QString::fromUtf8(routed.data.encoded()));
            });
            router.route(event);
            return std::tuple(seen, call, inFrame);
        };
        const auto [asValue, valueCall, valueInFrame] = take(SocketEvent{name, value, std::nullopt});
        const auto [fromFrame, frameCall, frameInFrame]
            = take(SocketEvent{name, JSONFrameData::inFrame(frame.parse(c.payload)), std::nullopt});
        ASSERT_EQ(fromFrame.size(), 1u);
        EXPECT_EQ(fromFrame.front().first, c.family);
        EXPECT_EQ(fromFrame, asValue);
        EXPECT_EQ(frameCall, valueCall);
        EXPECT_FALSE(valueInFrame);
        EXPECT_EQ(frameInFrame, c.dataLeftInFrame);
    }
}

// The call family reaches a listener that connects after the router has routed events with
// nobody listening, whichever way it connects: it takes every event from then on.
TEST(SocketEventRouterTest, ALateListenerOfTheCallFamilyTakesEveryLaterEvent)
{
    using Connect = std::function<void(SocketEventRouter& router, SocketEventRouter& relay, QObject& context,
                                       QStringList& seen)>;
    const auto listen = [](QStringList& seen) {
        return [&seen](const SocketEvent& event, const CallEvent&) { seen << event.name; };
    };
    const struct {
        const char* path;
        Connect connect;
    } cases[] = {
        {"its subscription",
         [&](SocketEventRouter& router, SocketEventRouter&, QObject& context, QStringList& seen) {
             router.subscribeCalls(&context, listen(seen));
         }},
        {"the signal, without a context",
         [&](SocketEventRouter& router, SocketEventRouter&, QObject&, QStringList& seen) {
             QObject::connect(&router, &SocketEventRouter::calls, listen(seen));
         }},
        {"the signal by name, relayed by another object's signal",
         [&](SocketEventRouter& router, SocketEventRouter& relay, QObject& context, QStringList& seen) {
             relay.subscribeCalls(&context, listen(seen));
             ASSERT_TRUE(QObject::connect(&router, SIGNAL(calls(qelt::SocketEvent, qelt::CallEvent)), &relay,
                                          SIGNAL(calls(qelt::SocketEvent, qelt::CallEvent))));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        SilentSource source;
        SocketEventRouter router(source);
        SocketEventRouter relay(source);
        QObject context;
        QStringList seen;
        for (const char* name : {"call:signal", "ready"})
            router.route(SocketEvent{QString::fromLatin1(name), JSONValue(), std::nullopt});
        c.connect(router, relay, context, seen);
        for (const char* name : {"call:busy", "socket:connected", "ready", "call:signal"})
            router.route(SocketEvent{QString::fromLatin1(name), JSONValue(), std::nullopt});
        EXPECT_EQ(seen, (QStringList{QStringLiteral("call:busy"), QStringLiteral("ready"), QStringLiteral("call:signal")}));
    }
}

// The call stream's handlers run in the order they subscribed, end with their context (also
// when an earlier handler of the same event destroys it), and one subscribed during an event
// takes only the next.
TEST(SocketEventRouterTest, CallStreamHandlersEndWithTheirContextAndLateOnesWaitForTheNextEvent)
{
    SilentSource source;
    SocketEventRouter router(source);
    QObject first;
    auto second = std::make_unique<QObject>();
    QObject late;
    QStringList seen;
    bool subscribed = false;
    router.subscribeCallSignalling(&first, [&](const SocketEvent& event, const CallEvent&) {
        seen << QStringLiteral("first ") + event.name;
        if (event.name == u"call:busy")
            second.reset();
        if (!subscribed) {
            subscribed = true;
            router.subscribeCallSignalling(&late, [&](const SocketEvent& e, const CallEvent&) {
                seen << QStringLiteral("late ") + e.name;
            });
        }
    });
    router.subscribeCallSignalling(second.get(), [&](const SocketEvent& event, const CallEvent&) {
        seen << QStringLiteral("second ") + event.name;
    });
    for (const char* name : {"call:signal", "call:peers", "call:busy", "call:peer-left"})
        router.route(SocketEvent{QString::fromLatin1(name), JSONValue(), std::nullopt});
    EXPECT_EQ(seen, (QStringList{QStringLiteral("first call:signal"), QStringLiteral("second call:signal"),
                                 QStringLiteral("first call:peers"), QStringLiteral("second call:peers"),
                                 QStringLiteral("late call:peers"), QStringLiteral("first call:busy"),
                                 QStringLiteral("late call:busy"), QStringLiteral("first call:peer-left"),
                                 QStringLiteral("late call:peer-left")}));
}

// A family's subscribers run in the order they subscribed, each until its context ends (also
// when an earlier handler of the same event destroys it) or its connection is disconnected
// (also from inside an event); one subscribed during an event takes only the next.
TEST(SocketEventRouterTest, FamilySubscribersEndWithTheirContextOrTheirConnection)
{
    SilentSource source;
    SocketEventRouter router(source);
    QObject first;
    auto second = std::make_unique<QObject>();
    QObject third;
    QObject late;
    QStringList seen;
    QMetaObject::Connection thirds;
    bool subscribed = false;
    router.subscribeTyping(&first, [&](const SocketEvent& event, const TypingEvent&) {
        seen << QStringLiteral("first ") + event.name;
        if (event.name == u"chat:typing" && event.data[u"n"].intValue() == 2)
            second.reset();
        if (event.data[u"n"].intValue() == 3)
            QObject::disconnect(thirds);
        if (!subscribed) {
            subscribed = true;
            router.subscribeTyping(&late, [&](const SocketEvent& e, const TypingEvent&) {
                seen << QStringLiteral("late ") + QString::number(e.data[u"n"].intValue().value_or(-1));
            });
        }
    });
    router.subscribeTyping(second.get(), [&](const SocketEvent& event, const TypingEvent&) {
        seen << QStringLiteral("second ") + QString::number(event.data[u"n"].intValue().value_or(-1));
    });
    thirds = router.subscribeTyping(&third, [&](const SocketEvent& event, const TypingEvent&) {
        seen << QStringLiteral("third ") + QString::number(event.data[u"n"].intValue().value_or(-1));
    });
    // Another family's subscriber of the same context is not touched by the disconnect.
    router.subscribeChats(&third, [&](const SocketEvent& event, const ChatEvent&) {
        seen << QStringLiteral("chat ") + QString::number(event.data[u"n"].intValue().value_or(-1));
    });
    for (int n = 1; n <= 4; ++n) {
        router.route(SocketEvent{QStringLiteral("chat:typing"), JSONValue::object({{"n", n}}), std::nullopt});
        router.route(SocketEvent{QStringLiteral("chat:read"), JSONValue::object({{"n", n}}), std::nullopt});
    }
    for (QString& line : seen)
        line.replace(QStringLiteral("chat:typing"), QString());
    EXPECT_EQ(seen, (QStringList{QStringLiteral("first "), QStringLiteral("second 1"), QStringLiteral("third 1"),
                                 QStringLiteral("chat 1"), QStringLiteral("first "), QStringLiteral("third 2"),
                                 QStringLiteral("late 2"), QStringLiteral("chat 2"), QStringLiteral("first "),
                                 QStringLiteral("late 3"), QStringLiteral("chat 3"), QStringLiteral("first "),
                                 QStringLiteral("late 4"), QStringLiteral("chat 4")}));
    // The connection a subscription gave reads as ended once it is.
    EXPECT_FALSE(thirds);
    QObject::disconnect(thirds);
    router.route(SocketEvent{QStringLiteral("chat:read"), JSONValue::object({{"n", 5}}), std::nullopt});
    EXPECT_EQ(seen.back(), QStringLiteral("chat 5"));
}

// A source that hands plain events over as their frames, unread, and the rest as events, as
// the socket service does; a session it has been told is over is no longer current.
struct FramingSource : SocketEventSource {
    QMetaObject::Connection subscribeEvents(QObject*, std::function<void(const SocketEvent&)> handler) override
    {
        eventHandlers.push_back(std::move(handler));
        return {};
    }
    std::optional<std::pair<QMetaObject::Connection, QMetaObject::Connection>>
    subscribeFrames(QObject*, std::function<void(const SocketFrame&)> frames,
                    std::function<void(const SocketEvent&)> rest) override
    {
        frameHandlers.push_back(std::move(frames));
        eventHandlers.push_back(std::move(rest));
        return std::pair(QMetaObject::Connection(), QMetaObject::Connection());
    }
    bool sessionCurrent(const std::optional<APIRequestSession>& session) const override
    {
        return !ended || session != ended;
    }

    void frame(const QByteArray& packet, const std::optional<APIRequestSession>& session)
    {
        for (const auto& handler : frameHandlers)
            handler(SocketFrame{packet, session});
    }
    void event(const QString& name, const JSONValue& data, const std::optional<APIRequestSession>& session)
    {
        for (const auto& handler : eventHandlers)
            handler(SocketEvent{name, data, session});
    }

    std::vector<std::function<void(const SocketEvent&)>> eventHandlers;
    std::vector<std::function<void(const SocketFrame&)>> frameHandlers;
    std::optional<APIRequestSession> ended;
};

// What each family's subscribers saw, in the order they saw it: the "n" of each event.
struct Arrivals {
    explicit Arrivals(SocketEventRouter& router)
    {
        const auto take = [this](const SocketEvent& event) { seen.push_back(event.data[u"n"].intValue().value_or(-1)); };
        router.subscribeConnection(&context, [take](const SocketEvent& e, const ConnectionEvent&) { take(e); });
        router.subscribeMessages(&context, [this, take](const SocketEvent& e, const MessageEvent& m) {
            if (const auto* created = std::get_if<MessageEvent::Created>(&m.value); created && created->message)
                messageIds << created->message->id;
            take(e);
        });
        router.subscribeChats(&context, [take](const SocketEvent& e, const ChatEvent&) { take(e); });
        router.subscribeTyping(&context, [take](const SocketEvent& e, const TypingEvent&) { take(e); });
        router.subscribeOther(&context, [take](const SocketEvent& e, const OtherEvent&) { take(e); });
        router.subscribeCallSignalling(&context, [this, take](const SocketEvent& e, const CallEvent& call) {
            // The link's own events come to the call stream as well, after their family.
            if (call.kind != CallEvent::Kind::connected && call.kind != CallEvent::Kind::disconnected) {
                signals_ << call.kind;
                take(e);
            }
        });
    }
    QObject context;
    std::vector<qint64> seen;
    QStringList messageIds;
    QList<CallEvent::Kind> signals_;
};

QByteArray packet(const char* name, const QByteArray& payload, const QByteArray& more = {})
{
    return "2[\"" + QByteArray(name) + "\"," + payload + more + "]";
}

// A burst of every kind of event, some handed over as frames read on the worker, some as
// events (as an acknowledged event, the link's own and a repeated route come): each family's
// subscribers see them in the order they came, across many hand-offs, and an event never
// overtakes a frame still being read before it.
TEST(SocketEventRouterTest, EarlyMessageHandlersAreToldFirstInTheirOrderAndTheRestAfterInTheirs)
{
    SilentSource source;
    SocketEventRouter router(source);
    QObject context;
    auto gone = std::make_unique<QObject>();
    QStringList seen;
    bool subscribed = false;
    const auto named = [&](const char* name) {
        return [&seen, name](const SocketEvent& event, const MessageEvent&) {
            seen << QString::fromLatin1(name) + QString::number(event.data[u"n"].intValue().value_or(-1));
        };
    };
    router.subscribeMessages(&context, [&](const SocketEvent& event, const MessageEvent& value) {
        named("a")(event, value);
        // Subscribed while the event is handed on: told from the next event, still early.
        if (!std::exchange(subscribed, true))
            router.subscribeMessagesEarly(&context, named("late"));
    });
    router.subscribeMessagesEarly(&context, named("b"));
    router.subscribeMessagesEarly(gone.get(), named("gone"));
    router.subscribeMessages(&context, named("c"));
    router.subscribeMessagesEarly(&context, named("d"));
    const auto send = [&](int n) {
        router.route(SocketEvent{QStringLiteral("message:deleted"), JSONValue::object({{"id", "m"}, {"chatId", "c1"}, {"n", n}}),
                                 std::nullopt});
    };
    send(1);
    gone.reset();
    send(2);
    // A later subscription outside a dispatch puts the late early one in its place.
    router.subscribeMessages(&context, named("e"));
    send(3);
    EXPECT_EQ(seen, (QStringList{"b1", "gone1", "d1", "a1", "c1", "b2", "d2", "a2", "c2", "late2", "b3", "d3", "late3",
                                 "a3", "c3", "e3"}));
}

// A handler told after the early ones comes after each of them, even one subscribed later
// (a chat opened after the list), and before every other handler, even one subscribed first.
TEST(SocketEventRouterTest, AfterEarlyMessageHandlersComeBetweenTheEarlyOnesAndTheRest)
{
    SilentSource source;
    SocketEventRouter router(source);
    QObject context;
    QStringList seen;
    const auto named = [&](const char* name) {
        return [&seen, name](const SocketEvent&, const MessageEvent&) { seen << QString::fromLatin1(name); };
    };
    router.subscribeMessages(&context, named("rest1"));
    router.subscribeMessagesEarly(&context, named("early1"));
    router.subscribeMessagesAfterEarly(&context, named("after1"));
    router.subscribeMessages(&context, named("rest2"));
    router.subscribeMessagesEarly(&context, named("early2"));
    router.subscribeMessagesAfterEarly(&context, named("after2"));
    router.route(SocketEvent{QStringLiteral("message:deleted"), JSONValue::object({{"id", "m"}, {"chatId", "c1"}}),
                             std::nullopt});
    EXPECT_EQ(seen, (QStringList{"early1", "early2", "after1", "after2", "rest1", "rest2"}));
}

TEST(SocketEventRouterTest, AMixedBurstOfFramesAndEventsIsHandedOnInArrivalOrder)
{
    FramingSource source;
    SocketEventRouter router(source);
    Arrivals arrivals(router);
    const APIRequestSession session{{QStringLiteral("u1"), 3}, 5};
    constexpr int count = 700;
    int messages = 0;
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        switch (i % 7) {
        case 0:
            source.frame(packet("message:new", R"({"n":)" + n + R"(,"id":"m)" + n
                                                   + R"(","chatId":"c1","senderId":"u2","text":"привет","createdAt":"2026-01-01T10:00:00.000Z"})"),
                         session);
            ++messages;
            break;
        case 1:
            source.frame(packet("chat:typing", R"({"n":)" + n + R"(,"chatId":"c1","userId":"u2","typing":true})"), session);
            break;
        case 2:
            // A call's steady kind, typed straight from the frame.
            source.frame(packet("call:signal", R"({"n":)" + n + R"(,"room":"g","from":"u2","data":{"type":"hold"}})"),
                         session);
            break;
        case 3:
            // Two arguments: the frame does not read it, the decoder does.
            source.frame(packet("story:new", R"({"n":)" + n + "}", R"(,"more")"), session);
            break;
        case 4:
            source.event(QStringLiteral("chat:read"), JSONValue::object({{"n", i}, {"chatId", "c1"}}), session);
            break;
        case 5:
            source.event(i % 2 ? SocketEvent::connected : SocketEvent::disconnected, JSONValue::object({{"n", i}}),
                         session);
            break;
        case 6:
            router.route(SocketEvent{QStringLiteral("message:new"),
                                     JSONValue::object({{"n", i}, {"id", QStringLiteral("m%1").arg(i)}, {"chatId", "c1"},
                                                        {"senderId", "u2"}, {"createdAt", "2026-01-01T10:00:00.000Z"}}),
                                     session});
            ++messages;
            break;
        }
        if (i == 0) {
            // The first frame of the turn, with nothing read before it, is read at once.
            EXPECT_EQ(arrivals.seen, std::vector<qint64>{0});
            EXPECT_FALSE(router.isReading());
        }
    }
    // Nothing overtook the frames the worker is still reading.
    EXPECT_EQ(arrivals.seen, std::vector<qint64>{0});
    EXPECT_TRUE(router.isReading());
    ASSERT_TRUE(waitUntil([&] { return !router.isReading(); }));
    std::vector<qint64> expected(count);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(arrivals.seen, expected);
    ASSERT_EQ(arrivals.messageIds.size(), messages);
    for (int i = 0; i < messages; ++i)
        EXPECT_EQ(arrivals.messageIds[i], QStringLiteral("m%1").arg(i / 2 * 7 + (i % 2 ? 6 : 0)));
    EXPECT_EQ(arrivals.signals_.size(), count / 7);
    EXPECT_EQ(arrivals.signals_.count(CallEvent::Kind::signal), count / 7);

    // With nothing being read, an event is handed on at once, as before.
    source.event(QStringLiteral("chat:read"), JSONValue::object({{"n", count}}), session);
    EXPECT_EQ(arrivals.seen.back(), count);
}

// A frame that does not read is dropped with a warning, and the stream goes on in order; one
// the decoder mends comes mended.
TEST(SocketEventRouterTest, AFrameThatDoesNotReadIsDroppedAndTheRestComeInOrder)
{
    FramingSource source;
    SocketEventRouter router(source);
    Arrivals arrivals(router);
    std::vector<QString> mended;
    router.subscribeOther(&arrivals.context, [&](const SocketEvent& e, const OtherEvent&) {
        if (e.name == u"mended")
            mended.push_back(e.data.stringValue().value_or(QString()));
    });
    LogCapture log("ru.soluvan.qelt.socket.router");
    source.frame(packet("x", R"({"n":0})"), std::nullopt);
    source.frame(R"(2["bad",{])", std::nullopt);
    source.frame(R"(2[7,{}])", std::nullopt);
    source.event(QStringLiteral("y"), JSONValue::object({{"n", 1}}), std::nullopt);
    source.frame(R"(2["mended","\ud800"])", std::nullopt);
    source.frame(packet("z", R"({"n":2})"), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !router.isReading(); }));
    EXPECT_EQ(arrivals.seen, (std::vector<qint64>{0, 1, -1, 2}));
    EXPECT_EQ(mended, (std::vector<QString>{QString(QChar(0xFFFD))}));
    EXPECT_EQ(log.of(QtWarningMsg).size(), 2u);
}

// Frames read for a sign-in that ended before they were handed on go nowhere; what came
// after them (the link's end, the next sign-in's frames) still comes, in order. The turn's
// first frame was handed on at once, while the sign-in held.
TEST(SocketEventRouterTest, FramesReadForASignInThatHasEndedAreDropped)
{
    FramingSource source;
    SocketEventRouter router(source);
    Arrivals arrivals(router);
    const APIRequestSession first{{QStringLiteral("u1"), 3}, 5};
    const APIRequestSession second{{QStringLiteral("u2"), 4}, 6};
    const auto message = [](int n) {
        return packet("message:new", R"({"n":)" + QByteArray::number(n) + R"(,"id":"m)" + QByteArray::number(n)
                                         + R"(","chatId":"c1","senderId":"u2","createdAt":"2026-01-01T10:00:00.000Z"})");
    };
    for (int n = 0; n < 3; ++n)
        source.frame(message(n), first);
    // The first sign-in ends while its frames are still being read.
    source.ended = first;
    source.event(SocketEvent::disconnected, JSONValue::object({{"n", 3}}), first);
    for (int n = 4; n < 6; ++n)
        source.frame(message(n), second);
    ASSERT_TRUE(waitUntil([&] { return !router.isReading(); }));
    EXPECT_EQ(arrivals.seen, (std::vector<qint64>{0, 3, 4, 5}));
    EXPECT_EQ(arrivals.messageIds, (QStringList{QStringLiteral("m0"), QStringLiteral("m4"), QStringLiteral("m5")}));
}

// A frame that comes alone in its turn of the event loop is handed on at once, without the
// worker's hop; a second frame in the same turn is a burst's, and an event after it waits for it.
TEST(SocketEventRouterTest, AFrameAloneInItsTurnIsHandedOnAtOnceAndTheTurnsNextOnesWait)
{
    FramingSource source;
    SocketEventRouter router(source);
    Arrivals arrivals(router);
    const APIRequestSession session{{QStringLiteral("u1"), 3}, 5};
    const auto message = [](int n) {
        return packet("message:new", R"({"n":)" + QByteArray::number(n) + R"(,"id":"m)" + QByteArray::number(n)
                                         + R"(","chatId":"c1","senderId":"u2","createdAt":"2026-01-01T10:00:00.000Z"})");
    };
    source.frame(message(0), session);
    EXPECT_EQ(arrivals.seen, std::vector<qint64>{0});
    EXPECT_EQ(arrivals.messageIds, QStringList{QStringLiteral("m0")});
    source.frame(message(1), session);
    source.event(QStringLiteral("chat:read"), JSONValue::object({{"n", 2}, {"chatId", "c1"}}), session);
    EXPECT_EQ(arrivals.seen, std::vector<qint64>{0});
    EXPECT_TRUE(router.isReading());
    ASSERT_TRUE(waitUntil([&] { return !router.isReading(); }));
    EXPECT_EQ(arrivals.seen, (std::vector<qint64>{0, 1, 2}));
    // A later turn's first frame is read at once again.
    QCoreApplication::processEvents();
    source.frame(message(3), session);
    EXPECT_EQ(arrivals.seen, (std::vector<qint64>{0, 1, 2, 3}));
    EXPECT_FALSE(router.isReading());
}

// A typing mark read at once leaves its turn to the frame after it, as a sender's stop of
// typing comes with their message: that message is read at once and told; a typing mark
// behind another frame still waits with the turn's burst.
TEST(SocketEventRouterTest, ATypingMarkLeavesItsTurnToTheMessageBehindIt)
{
    FramingSource source;
    SocketEventRouter router(source);
    Arrivals arrivals(router);
    int told = 0;
    QObject context;
    router.subscribeMessageFrames(&context, [&] { ++told; });
    const APIRequestSession session{{QStringLiteral("u1"), 3}, 5};
    const auto typing = [](int n) {
        return packet("chat:typing", R"({"n":)" + QByteArray::number(n) + R"(,"chatId":"c1","userId":"u2","typing":false})");
    };
    const auto message = [](int n) {
        return packet("message:new", R"({"n":)" + QByteArray::number(n) + R"(,"id":"m)" + QByteArray::number(n)
                                         + R"(","chatId":"c1","senderId":"u2","createdAt":"2026-01-01T10:00:00.000Z"})");
    };
    source.frame(typing(0), session);
    source.frame(message(1), session);
    EXPECT_EQ(arrivals.seen, (std::vector<qint64>{0, 1}));
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(router.isReading());
    // The turn is the message's now: a typing mark after it is the burst's.
    source.frame(typing(2), session);
    source.frame(message(3), session);
    EXPECT_EQ(arrivals.seen, (std::vector<qint64>{0, 1}));
    ASSERT_TRUE(waitUntil([&] { return !router.isReading(); }));
    EXPECT_EQ(arrivals.seen, (std::vector<qint64>{0, 1, 2, 3}));
    EXPECT_EQ(told, 1);
}

// A lone frame of a message event tells the frame subscribers before it is read, and so
// before its family hears of it; other frames, a burst's later ones and a subscriber whose
// context has gone are not told.
TEST(SocketEventRouterTest, ALoneMessageFrameIsToldBeforeItIsRead)
{
    FramingSource source;
    SocketEventRouter router(source);
    Arrivals arrivals(router);
    std::vector<qint64> toldAfter; // how many events had been seen at each tell
    auto context = std::make_unique<QObject>();
    router.subscribeMessageFrames(context.get(), [&] { toldAfter.push_back(qint64(arrivals.seen.size())); });
    const APIRequestSession session{{QStringLiteral("u1"), 3}, 5};
    const auto message = [](const char* name, int n) {
        return packet(name, R"({"n":)" + QByteArray::number(n) + R"(,"id":"m)" + QByteArray::number(n)
                                + R"(","chatId":"c1","senderId":"u2","createdAt":"2026-01-01T10:00:00.000Z"})");
    };
    source.frame(message("message:new", 0), session);
    EXPECT_EQ(toldAfter, std::vector<qint64>{0});
    QCoreApplication::processEvents();
    source.frame(packet("chat:read", R"({"n":1,"chatId":"c1"})"), session);
    QCoreApplication::processEvents();
    // Any event of the family is told of, not only a new message.
    source.frame(message("message:deleted", 2), session);
    source.frame(message("message:new", 3), session); // the turn's second frame
    ASSERT_TRUE(waitUntil([&] { return !router.isReading(); }));
    EXPECT_EQ(toldAfter, (std::vector<qint64>{0, 2}));
    EXPECT_EQ(arrivals.seen, (std::vector<qint64>{0, 1, 2, 3}));
    context.reset();
    QCoreApplication::processEvents();
    source.frame(message("message:new", 4), session);
    EXPECT_EQ(toldAfter.size(), 2u);
    EXPECT_EQ(arrivals.seen.back(), 4);
}

// A handler that spins the event loop in the middle of a burst lets the later bursts be handed
// on inside it, in order, and the event it holds stays whole until it returns.
TEST(SocketEventRouterTest, AHandlerThatSpinsTheEventLoopKeepsItsEventWholeAndTheOrder)
{
    FramingSource source;
    SocketEventRouter router(source);
    Arrivals arrivals(router);
    const APIRequestSession session{{QStringLiteral("u1"), 3}, 5};
    QStringList kept;
    QObject spinner;
    int spins = 0;
    router.subscribeMessages(&spinner, [&](const SocketEvent& event, const MessageEvent& value) {
        const auto* created = std::get_if<MessageEvent::Created>(&value.value);
        if (!created || !created->message || event.data[u"n"].intValue() != 5 || spins++)
            return;
        // Every later burst is handed on in here, ending their bursts.
        waitUntil([&] { return !router.isReading(); });
        kept << created->message->id << created->message->text.value_or(QString()) << event.data[u"id"].stringValue().value_or(QString());
    });
    constexpr int count = 3 * 256 + 10;
    for (int n = 0; n < count; ++n)
        source.frame(packet("message:new", R"({"n":)" + QByteArray::number(n) + R"(,"id":"m)" + QByteArray::number(n)
                                               + R"(","chatId":"c1","senderId":"u2","text":"текст )" + QByteArray::number(n)
                                               + R"(","createdAt":"2026-01-01T10:00:00.000Z"})"),
                     session);
    ASSERT_TRUE(waitUntil([&] { return !router.isReading(); }));
    std::vector<qint64> expected(count);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(arrivals.seen, expected);
    EXPECT_EQ(spins, 1);
    EXPECT_EQ(kept, (QStringList{QStringLiteral("m5"), QStringLiteral("текст 5"), QStringLiteral("m5")}));
}

// A sent server message of the expected chat, as the application's strict reader has it.
class StrictReader final : public PushMessageReaders076 {
public:
    std::optional<ChatMessage> decodedCore(const JSONValue& json, const QString& chatId) const override
    {
        ++decodes;
        auto message = ChatMessage::fromJSON(json, Date::now());
        return message ? admittedCore(json, *message, chatId) : std::nullopt;
    }
    std::optional<ChatMessage> admittedCore(const JSONValue& json, ChatMessage decoded,
                                            const QString& chatId) const override
    {
        const auto id = json[u"id"].stringValue();
        if (!id || !isPushIdentifier(*id) || json[u"chatId"].stringValue() != chatId
            || decoded.status != ChatMessage::Status::sent)
            return std::nullopt;
        ++admitted;
        return decoded;
    }
    std::optional<ChatMessage> decoded(const JSONValue& json, const QString& chatId, const QString&) const override
    {
        return decodedCore(json, chatId);
    }
    mutable int decodes = 0;
    mutable int admitted = 0;
};

class SharedDecodeTest : public SignedInRoomTest {
protected:
    // Counts the decodes and marks what it decoded, so that a copy decoded anywhere
    // else shows.
    SocketEventRouter router{socket, [this](const JSONValue& json) {
                                 ++decodes;
                                 std::optional<ChatMessage> message = ChatMessage::fromJSON(json, Date::now());
                                 if (message)
                                     message->senderName = marker;
                                 return message;
                             }};
    int decodes = 0;
    const QString marker = QStringLiteral("Борис из роутера");
};

// Counts the rows of the message table written on the database's worker.
std::atomic<int> messageRowWrites{0};
void countMessageRows(void*, int, const char*, const char* table, sqlite3_int64)
{
    if (std::strcmp(table, "message") == 0)
        ++messageRowWrites;
}

TEST_F(SharedDecodeTest, OneIncomingMessageOfAnOpenChatIsDecodedOnceAndWrittenOnce)
{
    ChatListStore::Companions companions;
    const auto readers = std::make_shared<StrictReader>();
    companions.readers = readers;
    ChatListStore list(*api, *store, router, std::nullopt, std::move(companions));
    list.setMyId([] { return std::optional<QString>(QStringLiteral("u1")); });
    // This list over the counting router is the writer; the fixture's is not.
    chatList.ingest = &list;
    ingest.reset();

    ChatRoomDependencies d = deps();
    d.events = &router;
    test::TestRoom room(ChatRoute::make(QStringLiteral("c1"), QStringLiteral("Чат"), QStringLiteral("u2"),
                                       QStringLiteral("direct")),
                       d, persist);
    room.setSleep(clock.sleep());
    runTask(room.prepare());
    room.open();
    runTask(store->queue().access([](Database& db) { sqlite3_update_hook(db.handle(), &countMessageRows, nullptr); }));
    messageRowWrites = 0;

    const JSONValue payload = JSONValue::fromData(
        R"({"id":"m1","chatId":"c1","senderId":"u2","text":"привет","createdAt":"2026-01-01T10:00:00.000Z"})");
    socket.deliver(QStringLiteral("message:new"), payload, client->requestSession());
    ASSERT_TRUE(waitUntil([&] { return !list.isApplyingEvents(); }));
    runTask(room.settle());

    EXPECT_EQ(decodes, 1);
    // The list held the router's message to the strict reading and wrote it.
    EXPECT_EQ(readers->decodes, 0);
    EXPECT_EQ(readers->admitted, 1);
    ASSERT_EQ(room.messages().size(), 1u);
    EXPECT_EQ(room.messages().front().senderName, marker);
    const std::vector<ChatMessage> rows = stored();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().senderName, marker);
    EXPECT_EQ(messageRowWrites.load(), 1);
    runTask(store->queue().access([](Database& db) { sqlite3_update_hook(db.handle(), nullptr, nullptr); }));
    room.close();
    runTask(room.settle());
    // The message's chat is new to the list, so it loads the list. That load parses its
    // answer on a worker shared by the whole program; left running, it would go on in a
    // later test and reach this test's client, gone by then.
    EXPECT_TRUE(waitUntil([&] { return !list.isRefreshing(); }));
}

} // namespace
} // namespace qelt::test
