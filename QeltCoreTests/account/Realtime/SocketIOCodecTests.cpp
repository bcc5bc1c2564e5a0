#include "Realtime/SocketIOCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace qelt;

namespace {
// The decoded value, or none for a codec error.
template<typename T>
std::optional<T> ok(const std::variant<T, SocketIOCodecError>& v)
{
    if (const T* value = std::get_if<T>(&v))
        return *value;
    return std::nullopt;
}
} // namespace

TEST(EngineIOPacketTests, DecodesEveryTypeAndRoundTrips)
{
    for (int t = 0; t <= 6; ++t) {
        const QByteArray frame = QByteArray::number(t) + "payload";
        const auto packet = ok(EngineIOPacket::decode(frame));
        ASSERT_TRUE(packet) << t;
        EXPECT_EQ(int(packet->type), t);
        EXPECT_EQ(packet->payload, "payload");
        EXPECT_EQ(packet->encoded(), frame);
    }
    EXPECT_EQ(ok(EngineIOPacket::decode("")), std::nullopt);
    EXPECT_EQ(ok(EngineIOPacket::decode("7")), std::nullopt);
    EXPECT_EQ(ok(EngineIOPacket::decode("x2")), std::nullopt);
}

TEST(EngineIOPacketTests, DecodeTypeAgreesWithDecode)
{
    for (const char* frame : {"", "0", "4x", "6", "7", "x2", "/4"}) {
        const auto type = ok(EngineIOPacket::decodeType(QByteArrayView(frame)));
        const auto packet = ok(EngineIOPacket::decode(QByteArray(frame)));
        ASSERT_EQ(type.has_value(), packet.has_value()) << frame;
        if (type) {
            EXPECT_EQ(*type, packet->type) << frame;
        }
    }
}

// A view is read up to its end and no further, even when more bytes follow in memory.
TEST(SocketIOPacketTests, DecodeViewStopsAtTheEndOfItsView)
{
    const struct {
        const char* buffer;
        qsizetype length;
        std::optional<JSONValue> data; // none: an error
    } cases[] = {
        {R"(2["a",1]])", 8, JSONValue::array({"a", 1})},            // a bracket more would be trailing junk
        {R"(2["a",12])", 7, std::nullopt},                          // cut inside the array
        {R"(2["a",12])", 9, JSONValue::array({"a", 12})},
        {R"(2["ёж",{"k":"🦔"}]tail)", 22, JSONValue::array({"ёж", JSONValue::object({{"k", "🦔"}})})},
        {R"(2["x"]9)", 6, JSONValue::array({"x"})},
    };
    for (const auto& c : cases) {
        const auto packet = ok(SocketIOPacket::decodeView(QByteArrayView(c.buffer, c.length)));
        ASSERT_EQ(packet.has_value(), c.data.has_value()) << c.buffer;
        if (packet) {
            EXPECT_EQ(packet->type, SocketIOPacket::Type::Event) << c.buffer;
            EXPECT_EQ(packet->data, c.data) << c.buffer;
        }
    }
}

TEST(EngineIOHandshakeTests, ReadsTheOpenPacket)
{
    const auto h = ok(EngineIOHandshake::fromPayload(
        R"({"sid":"abc","upgrades":[],"pingInterval":300,"pingTimeout":200,"maxPayload":1000})"));
    ASSERT_NE(h, std::nullopt);
    EXPECT_EQ(h->sid, "abc");
    EXPECT_EQ(h->pingIntervalMs, 300);
    EXPECT_EQ(h->pingTimeoutMs, 200);
    EXPECT_EQ(h->maxPayload, 1000);

    for (const char* bad : {"", "{", "[]", R"({"pingInterval":1,"pingTimeout":1})",
                            R"({"sid":"","pingInterval":1,"pingTimeout":1})",
                            R"({"sid":"a","pingInterval":"1","pingTimeout":1})",
                            R"({"sid":"a","pingInterval":0,"pingTimeout":1})",
                            R"({"sid":"a","pingInterval":1.5,"pingTimeout":1})", R"({"sid":7,"pingInterval":1,"pingTimeout":1})"})
        EXPECT_EQ(ok(EngineIOHandshake::fromPayload(bad)), std::nullopt) << bad;
}

TEST(SocketIOPacketTests, DecodesWellFormedPackets)
{
    struct Case {
        const char* wire;
        SocketIOPacket::Type type;
        const char* nsp;
        std::optional<quint64> ackId;
        std::optional<JSONValue> data;
        int attachments;
    };
    using T = SocketIOPacket::Type;
    const Case cases[] = {
        {"0", T::Connect, "/", {}, {}, 0},
        {R"(0{"token":"t"})", T::Connect, "/", {}, JSONValue::object({{"token", "t"}}), 0},
        {"1", T::Disconnect, "/", {}, {}, 0},
        {R"(2["hi",{"a":1}])", T::Event, "/", {}, JSONValue::array({"hi", JSONValue::object({{"a", 1}})}), 0},
        {R"(212["hi"])", T::Event, "/", 12, JSONValue::array({"hi"}), 0},
        {R"(2/admin,3["x",null])", T::Event, "/admin", 3, JSONValue::array({"x", nullptr}), 0},
        {R"(37[])", T::Ack, "/", 7, JSONValue::array({}), 0},
        {R"(4{"message":"no"})", T::ConnectError, "/", {}, JSONValue::object({{"message", "no"}}), 0},
        {R"(4"no")", T::ConnectError, "/", {}, JSONValue("no"), 0},
        {R"(51-["b",{"_placeholder":true,"num":0}])", T::BinaryEvent, "/", {},
         JSONValue::array({"b", JSONValue::object({{"_placeholder", true}, {"num", 0}})}), 1},
        {R"(2["ы",{"t":"€"}])", T::Event, "/", {}, JSONValue::array({"ы", JSONValue::object({{"t", "€"}})}), 0},
    };
    for (const Case& c : cases) {
        const auto p = ok(SocketIOPacket::decode(QByteArray(c.wire)));
        ASSERT_NE(p, std::nullopt) << c.wire;
        EXPECT_EQ(p->type, c.type) << c.wire;
        EXPECT_EQ(p->nsp, QString::fromUtf8(c.nsp)) << c.wire;
        EXPECT_EQ(p->ackId, c.ackId) << c.wire;
        EXPECT_EQ(p->data, c.data) << c.wire;
        EXPECT_EQ(p->attachments, c.attachments) << c.wire;
        // What we encode decodes to the same packet.
        const auto again = ok(SocketIOPacket::decode(p->encoded()));
        ASSERT_NE(again, std::nullopt) << c.wire;
        EXPECT_EQ(*again, *p) << c.wire;
    }
}

// A JavaScript server cuts a text inside a surrogate pair and writes the lone half as an
// escape: the event is still read, with U+FFFD in its place.
TEST(SocketIOPacketTests, AnEventWithALoneSurrogateEscapeIsRead)
{
    const auto packet
        = ok(SocketIOPacket::decode(QByteArray(R"(2["message:new",{"text":"Привет \ud83e","id":7}])")));
    ASSERT_NE(packet, std::nullopt);
    EXPECT_EQ(packet->type, SocketIOPacket::Type::Event);
    EXPECT_EQ(packet->data, JSONValue::array({"message:new", JSONValue::object({{"text", QStringLiteral("Привет \ufffd")},
                                                                                {"id", 7}})}));
}

TEST(SocketIOPacketTests, RefusesMalformedPackets)
{
    const char* cases[] = {
        "",                    // nothing
        "7",                   // unknown type
        "x",                   //
        "2",                   // event without data
        "2[",                  // broken JSON
        "2{}",                 // event data not an array
        "2[]",                 // event without a name
        "2[1]",                // name not a text
        "2[null]",             //
        R"(2["x",undefined])", // not JSON
        R"(2["x"]trailing)",   //
        "1{}",                 // disconnect with data
        "0[]",                 // connect data not an object
        "0\"x\"",              //
        "3[]",                 // ack without id
        "31{}",                // ack data not an array
        "4",                   // connect error without reason
        "41",                  // connect error with a number
        "5[\"x\"]",            // binary without count
        "5-[\"x\"]",           //
        "5a-[\"x\"]",          //
        "51-",                 // binary event without data
        "299999999999999999999999[\"x\"]", // ack id beyond 64 bits
        "2/admin",             // event without data in a namespace
    };
    for (const char* wire : cases)
        EXPECT_EQ(ok(SocketIOPacket::decode(QByteArray(wire))), std::nullopt) << wire;
}

TEST(SocketIOPacketTests, EventHelpers)
{
    const auto packet = SocketIOPacket::event("chat:typing", {JSONValue::object({{"chatId", "c1"}}), 2});
    EXPECT_EQ(packet.encoded(), R"(2["chat:typing",{"chatId":"c1"},2])");
    EXPECT_EQ(packet.eventName(), "chat:typing");
    ASSERT_EQ(packet.eventArguments().size(), 2u);
    EXPECT_EQ(packet.eventArguments()[1], JSONValue(2));
    EXPECT_TRUE(SocketIOPacket::event("x", {}).eventArguments().empty());
    EXPECT_THROW(SocketIOPacket::event("x", {JSONValue(std::nan(""))}).encoded(), JSONEncodeError);
}

// A plain event is split in place when the frame reads it, else through the decoder; both
// give the same name and argument, and only an event of the default namespace with no
// acknowledgement asked is one.
TEST(SocketIOPlainEventTests, ThePacketIsSplitInPlaceOrByTheDecoderAlike)
{
    enum class Decoder { event, error, none };
    const struct {
        const char* packet;
        bool inPlace;
        Decoder decoder;
        const char* name;
        std::optional<JSONValue> argument; // none: no argument (null from the decoder)
    } cases[] = {
        {R"(2["chat:typing",{"chatId":"c1","typing":true}])", true, Decoder::event, "chat:typing",
         JSONValue::object({{"chatId", "c1"}, {"typing", true}})},
        {R"(2["ready"])", true, Decoder::event, "ready", std::nullopt},
        {R"(2["ёж",[1,"🦔"]])", true, Decoder::event, "ёж", JSONValue::array({1, "🦔"})},
        // A second argument: only the decoder splits it, and takes the first.
        {R"(2["x",1,2])", false, Decoder::event, "x", JSONValue(1)},
        // A lone surrogate escape: the decoder mends it.
        {R"(2["m","\ud800"])", false, Decoder::event, "m", JSONValue(QString(QChar(0xFFFD)))},
        {R"(2["bad",{])", false, Decoder::error, "", std::nullopt},
        {R"(2[7,{}])", false, Decoder::error, "", std::nullopt},
        // An acknowledgement asked, another namespace, another type: no plain event.
        {R"(21["x",1])", false, Decoder::none, "", std::nullopt},
        {R"(2/chat,["x",1])", false, Decoder::none, "", std::nullopt},
        {R"(3["x"])", false, Decoder::error, "", std::nullopt},
        {R"(0{"sid":"s"})", false, Decoder::none, "", std::nullopt},
    };
    JSONFrame parser;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.packet);
        const QByteArrayView packet(c.packet);
        const auto inPlace = SocketIOPlainEvent::read(parser, packet);
        ASSERT_EQ(inPlace.has_value(), c.inPlace);
        if (inPlace) {
            EXPECT_EQ(QString::fromUtf8(inPlace->name.data(), qsizetype(inPlace->name.size())),
                      QString::fromUtf8(c.name));
            EXPECT_EQ(inPlace->argument.present(), c.argument.has_value());
            if (c.argument) {
                EXPECT_EQ(inPlace->argument.value(), *c.argument);
            }
        }
        const auto decoded = SocketIOPlainEvent::decoded(packet);
        switch (c.decoder) {
        case Decoder::event: {
            const auto* event = std::get_if<SocketIOPlainEvent::Decoded>(&decoded);
            ASSERT_NE(event, nullptr);
            EXPECT_EQ(event->name, QString::fromUtf8(c.name));
            EXPECT_EQ(event->argument, c.argument.value_or(JSONValue()));
            break;
        }
        case Decoder::error:
            EXPECT_TRUE(std::holds_alternative<SocketIOCodecError>(decoded));
            break;
        case Decoder::none:
            EXPECT_TRUE(std::holds_alternative<std::monostate>(decoded));
            break;
        }
    }
}

// Random and mutated input never crashes; whatever decodes survives a round trip.
TEST(SocketIOPacketTests, FuzzedInputNeverCrashes)
{
    std::mt19937 rng(20240607);
    const QByteArray seeds[] = {R"(2["message:new",{"id":"m1","text":"привет","n":[1,2.5,true,null]}])",
                                R"(0{"sid":"x"})", R"(51-["b",{"_placeholder":true,"num":0}])", R"(2/ns,42["a"])",
                                R"(4{"message":"unauthorized"})", R"(37[{"ok":true}])"};
    const char alphabet[] = "0123456789[]{}\",:/-.aeZ\\ \x01\xd1\x8b\xff";
    int decoded = 0;
    int plainEvents = 0;
    JSONFrame parser;
    for (int round = 0; round < 20000; ++round) {
        QByteArray input = seeds[rng() % std::size(seeds)];
        const int edits = 1 + int(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            const int pos = input.isEmpty() ? 0 : int(rng() % (input.size() + 1));
            const char c = alphabet[rng() % (sizeof(alphabet) - 1)];
            switch (rng() % 3) {
            case 0: input.insert(pos, c); break;
            case 1: if (pos < input.size()) input.remove(pos, 1); break;
            default: if (pos < input.size()) input[pos] = c; break;
            }
        }
        if (round % 5 == 0) { // now and then, pure noise
            input.resize(int(rng() % 24));
            for (char& c : input)
                c = char(rng() % 256);
        }
        (void)EngineIOPacket::decode(input);
        (void)EngineIOHandshake::fromPayload(input);
        const auto result = SocketIOPacket::decode(input);
        EXPECT_EQ(ok(SocketIOPacket::decodeView(input)), ok(result)) << input.toStdString();
        // A plain event split in place reads as the decoder reads it.
        if (const auto plain = SocketIOPlainEvent::read(parser, input)) {
            const auto split = SocketIOPlainEvent::decoded(input);
            const auto* event = std::get_if<SocketIOPlainEvent::Decoded>(&split);
            ASSERT_NE(event, nullptr) << input.toStdString();
            EXPECT_EQ(event->name, QString::fromUtf8(plain->name.data(), qsizetype(plain->name.size())));
            EXPECT_EQ(event->argument, plain->argument.present() ? plain->argument.value() : JSONValue());
            ++plainEvents;
        }
        if (const auto packet = ok(result)) {
            ++decoded;
            const auto again = ok(SocketIOPacket::decode(packet->encoded()));
            ASSERT_NE(again, std::nullopt) << input.toStdString();
            EXPECT_EQ(*again, *packet) << input.toStdString();
        }
    }
    EXPECT_GT(decoded, 0);
    EXPECT_GT(plainEvents, 0);
}
