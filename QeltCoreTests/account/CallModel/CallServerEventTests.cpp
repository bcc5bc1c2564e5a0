/*
 * Checks how a server event's name and JSON payload become one typed event, and how the people
 * listed in it are read. Small builders turn UTF-8 literals into JSON values, strings and invited
 * people; tables then compare whole decoded events with expected ones, so a wrong field anywhere
 * in an event fails its row. Wrong kinds are expected to give defaults and unknown names an event
 * that carries the name. The list of invited people is also read directly, because its rules for
 * ids, times and revisions decide who is dropped and who stays.
 */
#include "CallModel/CallServerEvent.h"

#include "Harness/LogCapture.h"

#include <gtest/gtest.h>

#include <QtCore/QSet>

using namespace qelt;

namespace {

using E = CallServerEvent;

JSONValue json(const char* text)
{
    return JSONValue::fromData(QByteArray(text));
}

// The literals hold Cyrillic names, so they must be decoded as UTF-8; read as Latin-1, each such
// letter would become two wrong characters.
QString t(const char* text)
{
    return QString::fromUtf8(text);
}

// The avatar comes last here but third in the struct, which lets most rows leave it out. The two
// closing flags are false because a person just read from a payload is still waiting for an
// answer.
InvitedPeer invited(const char* id, const char* name, std::optional<qint64> remaining = std::nullopt,
                    std::optional<qint64> revision = std::nullopt, std::optional<QString> avatar = std::nullopt)
{
    return InvitedPeer{t(id), t(name), std::move(avatar), remaining, revision, false, false};
}

struct Case {
    const char* name;
    const char* data;
    CallServerEvent expected;
};

TEST(CallServerEventTests, DecodesEveryEvent)
{
    // Fallbacks depend on absence, not on wrong kinds: call:declined takes "by" when userId is
    // null, but a userId of ["u5"] gives an empty id and "by" is not used. In call:cancelled a
    // null roomId gives way to chatId "c1", and "room" is ignored. The text "true" counts as true
    // for video, yet as false for mine and online; "TRUE" and 1 are false for video too. Of the
    // six peers in the first row three come out, with 42 as the text "42".
    const Case cases[] = {
        {"call:peers",
         "{\"room\":\"r\",\"peers\":[{\"userId\":\"u2\",\"name\":\"Боря\",\"avatarUrl\":\"/uploads/b.jpg\"},"
         "{\"userId\":42},{\"userId\":\"\"},{\"userId\":null},{\"name\":\"x\"},7],"
         "\"pending\":[{\"userId\":\"u3\",\"name\":\" Вера \",\"remainingMs\":30000,\"inviteRevision\":2}],"
         "\"denied\":false,\"full\":true,\"mine\":\"true\",\"pick\":true}",
         {E::Peers{t("r"),
                   {{t("u2"), t("Боря"), t("/uploads/b.jpg")}, {t("42"), {}, {}}, {QString(), {}, {}}},
                   {invited("u3", "Вера", 30000, 2)},
                   false,
                   true,
                   false,
                   true}}},
        {"call:invited", "{\"room\":12,\"peers\":[{\"userId\":5,\"name\":\"\"}]}",
         {E::Invited{t("12"), {invited("5", "Участник")}}}},
        {"call:peer-joined", "{\"room\":\"r\",\"userId\":\"u2\",\"name\":\"Боря\"}",
         {E::PeerJoined{t("r"), t("u2"), t("Боря")}}},
        {"call:signal", "{\"room\":\"r\",\"from\":\"u2\",\"data\":{\"type\":\"hold\",\"on\":true}}",
         {E::Signal{t("r"), t("u2"), json("{\"type\":\"hold\",\"on\":true}")}}},
        {"call:signal", "{\"room\":null,\"from\":7,\"data\":\"offer\"}", {E::Signal{{}, t("7"), {}}}},
        {"call:peer-net", "{\"room\":\"r\",\"userId\":\"u2\",\"online\":true,\"name\":\"  Боря \"}",
         {E::PeerNet{t("r"), t("u2"), true, t("Боря")}}},
        {"call:peer-net", "{\"userId\":null,\"online\":\"true\",\"name\":\"   \"}", {E::PeerNet{{}, QString(), false, {}}}},
        {"call:peer-left", "{\"room\":\"r\",\"userId\":3}", {E::PeerLeft{t("r"), t("3")}}},
        {"call:declined", "{\"room\":\"r\",\"userId\":null,\"by\":\"u4\"}", {E::Declined{t("r"), t("u4")}}},
        {"call:declined", "{\"userId\":\"u5\",\"by\":\"u4\"}", {E::Declined{{}, t("u5")}}},
        {"call:declined", "{\"userId\":[\"u5\"],\"by\":\"u4\"}", {E::Declined{{}, QString()}}},
        {"call:busy", "{\"room\":\"r\",\"users\":[{\"name\":\" Анна \"},{\"name\":\"  \"},{},\"Вера\",{\"name\":7}],\"all\":true}",
         {E::Busy{t("r"), {t("Анна"), t("7")}, true}}},
        {"call:invite-failed", "{\"room\":\"r\",\"reason\":\"offline\"}", {E::InviteFailed{t("r"), t("offline")}}},
        {"call:invite-failed", "{\"room\":\"r\"}", {E::InviteFailed{t("r"), QString()}}},
        {"call:cancelled", "{\"room\":\"x\",\"roomId\":null,\"chatId\":\"c1\",\"callId\":\"k\"}",
         {E::Cancelled{t("c1"), t("k")}}},
        {"call:cancelled", "{\"roomId\":\"r1\",\"chatId\":\"c1\"}", {E::Cancelled{t("r1"), {}}}},
        {"call:ongoing",
         "{\"room\":\"x\",\"chatId\":\"c1\",\"by\":\"u2\",\"name\":\"Боря\",\"video\":\"true\",\"callId\":\"k\",\"waiting\":true}",
         {E::Ongoing{t("c1"), t("u2"), t("Боря"), true, t("k"), true}}},
        {"call:ongoing", "{\"video\":\"TRUE\"}", {E::Ongoing{{}, {}, {}, false, {}, false}}},
        {"call:ongoing", "{\"video\":1}", {E::Ongoing{{}, {}, {}, false, {}, false}}},
        {"call:moderate", "{\"room\":\"r\"}", {E::Other{t("call:moderate")}}},
        {"call:merge-offer", "[]", {E::Other{t("call:merge-offer")}}},
        {"message:new", "{}", {E::Other{t("message:new")}}},
        {"CALL:PEERS", "{}", {E::Other{t("CALL:PEERS")}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CallServerEvent::parse(t(c.name), json(c.data)), c.expected) << c.name << " " << c.data;
}

// Payloads of every kind but an object, and objects whose keys have the wrong kinds:
// each event still decodes, to its defaults.
TEST(CallServerEventTests, MalformedPayloadsDecodeToDefaults)
{
    // Seven payloads run against eleven names. The array that wraps a good object is there to show
    // that its first element is not taken for the payload.
    const char* payloads[] = {"null", "[]", "[{\"room\":\"r\"}]", "\"call\"", "12", "true", "{}"};
    // The expected events are built from the types' own initial values, so those must agree with
    // what the decoder gives for a missing key.
    const std::pair<const char*, CallServerEvent> defaults[] = {
        {"call:peers", {E::Peers{}}},
        {"call:invited", {E::Invited{}}},
        {"call:peer-joined", {E::PeerJoined{}}},
        {"call:signal", {E::Signal{}}},
        {"call:peer-net", {E::PeerNet{}}},
        {"call:peer-left", {E::PeerLeft{}}},
        {"call:declined", {E::Declined{}}},
        {"call:busy", {E::Busy{}}},
        {"call:invite-failed", {E::InviteFailed{}}},
        {"call:cancelled", {E::Cancelled{}}},
        {"call:ongoing", {E::Ongoing{}}},
    };
    for (const auto& [name, expected] : defaults) {
        for (const char* payload : payloads)
            EXPECT_EQ(CallServerEvent::parse(t(name), json(payload)), expected) << name << " " << payload;
    }
    // Keys of the wrong kind: containers where texts, lists and flags belong.
    const JSONValue wrongKinds = json(
        "{\"room\":{\"id\":1},\"peers\":{\"userId\":\"u\"},\"pending\":\"u\",\"denied\":1,\"full\":\"true\","
        "\"userId\":[1],\"name\":{},\"from\":[],\"data\":[1],\"online\":1,\"by\":{},\"users\":{\"name\":\"x\"},"
        "\"all\":\"true\",\"reason\":[],\"roomId\":[],\"chatId\":{},\"callId\":[],\"video\":{},\"waiting\":1}");
    // One object serves all the names, with a wrong kind under each key they read. Its video is an
    // object because the text "true" would count there.
    for (const auto& [name, expected] : defaults)
        EXPECT_EQ(CallServerEvent::parse(t(name), wrongKinds), expected) << name;
}

// Decoding is silent: a malformed payload is read as far as it goes and the receiver
// decides what to do with it.
TEST(CallServerEventTests, MalformedPayloadsAreReadWithoutALogLine)
{
    // The capture has to exist before the first parse, or a line written by it would be missed.
    // The results are dropped, as only the log matters here.
    test::LogCapture log("ru.soluvan.qelt.calls");
    CallServerEvent::parse(u"call:peers", json("[\"secret-1\"]"));
    CallServerEvent::parse(u"call:invited", json("{\"room\":\"r\",\"peers\":[{\"userId\":\"secret-2\",\"inviteRevision\":0},{}]}"));
    CallServerEvent::parse(u"call:unknown", json("null"));
    EXPECT_TRUE(log.of(QtInfoMsg).empty());
    EXPECT_TRUE(log.of(QtWarningMsg).empty());
}

TEST(CallServerEventTests, InvitedPeopleFollowTheirRules)
{
    // A bad revision and a bad time are treated differently. A revision that is present must be a
    // positive integer, so 0, "3", 2.5 and null drop the person, while a missing one is fine and
    // "e" stays. A bad time keeps the person with 0 left: -1, 1000.5, "5" and null all give 0.
    // Names are trimmed, no-break space included, and an empty one gets the general word; the
    // avatar keeps its leading space.
    const std::pair<const char*, std::vector<InvitedPeer>> cases[] = {
        {"null", {}},
        {"{\"userId\":\"u\"}", {}},
        {"[{\"userId\":\"\"},{},[],{\"userId\":{}},{\"userId\":null}]", {}},
        {"[{\"userId\":\"a\",\"inviteRevision\":0},{\"userId\":\"b\",\"inviteRevision\":\"3\"},"
         "{\"userId\":\"c\",\"inviteRevision\":2.5},{\"userId\":\"d\",\"inviteRevision\":null},{\"userId\":\"e\"}]",
         {invited("e", "Участник")}},
        {"[{\"userId\":\"a\",\"remainingMs\":45000},{\"userId\":\"b\",\"remainingMs\":-1},"
         "{\"userId\":\"c\",\"remainingMs\":1000.5},{\"userId\":\"d\",\"remainingMs\":\"5\"},{\"userId\":\"e\",\"remainingMs\":null}]",
         {invited("a", "Участник", 45000), invited("b", "Участник", 0), invited("c", "Участник", 0),
          invited("d", "Участник", 0), invited("e", "Участник", 0)}},
        {"[{\"userId\":true,\"name\":\"\\t Анна\\u00a0\",\"avatarUrl\":\" /a.jpg\"},{\"userId\":1.5,\"avatarUrl\":3}]",
         {invited("true", "Анна", {}, {}, t(" /a.jpg")), invited("1.5", "Участник", {}, {}, t("3"))}},
    };
    for (const auto& [data, expected] : cases) {
        const JSONValue value = json(data);
        EXPECT_EQ(CallServerEvent::invitedFrom(&value), expected) << data;
    }
    // No list at all gives the same empty result as null or an object in the table.
    EXPECT_TRUE(CallServerEvent::invitedFrom(nullptr).empty());
    // The wire's "1000.0" reads as an integer; a double value proper gives 0.
    const JSONValue doubles = JSONValue::array(
        {JSONValue::object({{QStringLiteral("userId"), "a"}, {QStringLiteral("remainingMs"), 1000.0}}),
         JSONValue::object({{QStringLiteral("userId"), "b"}, {QStringLiteral("inviteRevision"), 2.0}})});
    // Person "b" is gone altogether: a revision held as the double 2.0 is not an integer and drops
    // its owner, while the same kind of value in remainingMs costs "a" just the time.
    EXPECT_EQ(CallServerEvent::invitedFrom(&doubles), std::vector<InvitedPeer>{invited("a", "Участник", 0)});
}

// A time longer than an invitation can ring is no time left, not one cut to the longest.
TEST(CallServerEventTests, RemainingTimesBeyondTheInvitationLengthReadAsNone)
{
    // The limit itself is still accepted, as 45000 is kept in the test above, so 45001 is the
    // first value to fall to 0.
    const JSONValue value = json("[{\"userId\":\"a\",\"remainingMs\":45001},{\"userId\":\"b\",\"remainingMs\":60000},"
                                 "{\"userId\":\"c\",\"remainingMs\":0}]");
    const std::vector<InvitedPeer> peers = CallServerEvent::invitedFrom(&value);
    // People with an overlong time stay in the list. The size is asserted first because the lines
    // below index into it.
    ASSERT_EQ(peers.size(), 3u);
    // An empty optional does not equal 0, so this also shows that the time is present.
    EXPECT_EQ(peers[0].remainingMs, 0);
    EXPECT_EQ(peers[1].remainingMs, 0);
    EXPECT_EQ(peers[2].remainingMs, 0);
}

TEST(CallServerEventTests, RoomIsThatOfTheRoomEventsOnly)
{
    // All three keys are filled, so an event without a room gives none by its kind and not for
    // lack of data.
    const JSONValue data = json("{\"room\":\"r\",\"roomId\":\"x\",\"chatId\":\"c\"}");
    EXPECT_EQ(CallServerEvent::parse(u"call:peer-left", data).room(), t("r"));
    EXPECT_EQ(CallServerEvent::parse(u"call:invite-failed", data).room(), t("r"));
    // The event itself takes "x" from roomId, but that id may come from chatId instead, and room()
    // does not report it.
    EXPECT_EQ(CallServerEvent::parse(u"call:cancelled", data).room(), std::nullopt);
    EXPECT_EQ(CallServerEvent::parse(u"call:ongoing", data).room(), std::nullopt);
    EXPECT_EQ(CallServerEvent::parse(u"call:other", data).room(), std::nullopt);
}

TEST(CallServerEventTests, InvitedPeerStatusAndCopies)
{
    // Every optional field is filled, so the copies below can show that nothing is lost on the
    // way.
    InvitedPeer peer = invited("u", "Вера", 1000, 3, t("https://a/uploads/v.jpg"));
    EXPECT_EQ(peer.statusText(), t("Ожидаем ответа…"));
    EXPECT_TRUE(peer.isWaiting());
    // The arguments are declined, no answer and revision, in that order; nullopt leaves a field as
    // it was.
    EXPECT_EQ(peer.copyWith(std::nullopt, true, std::nullopt).statusText(), t("Не ответил"));
    // With both flags set the refusal wins over the missing answer.
    EXPECT_EQ(peer.copyWith(true, true, std::nullopt).statusText(), t("Отказался"));

    const InvitedPeer copy = peer.copyWith(true, std::nullopt, std::nullopt);
    EXPECT_TRUE(copy.declined);
    EXPECT_FALSE(copy.noAnswer);
    EXPECT_EQ(copy.inviteRevision, 3);
    EXPECT_EQ(copy.remainingMs, 1000);
    EXPECT_EQ(copy.avatarUrl, peer.avatarUrl);
    EXPECT_EQ(peer.copyWith(std::nullopt, std::nullopt, 4).inviteRevision, 4);

    // The copy differs from the peer in its declined flag alone, so a size of 2 shows that
    // equality counts the flag and that the repeated peer is merged.
    QSet<InvitedPeer> set{peer, copy, peer};
    EXPECT_EQ(set.size(), 2);
}

} // namespace
