/*
 * Checks the data that call participants send each other, both as it is read and as it is built,
 * and the outer bodies in which it goes to the server. Parsing is held to tables of whole signals,
 * with malformed data giving an unknown signal or one with empty fields. Built data is encoded to
 * text and parsed back, then compared with literal JSON as well. The outgoing bodies come last,
 * where a key written as null and a key left out are different results.
 */
#include "CallModel/CallSignal.h"

#include <gtest/gtest.h>

#include <QtCore/QSet>

using namespace qelt;

namespace {

JSONValue json(const char* text)
{
    return JSONValue::fromData(QByteArray(text));
}

// The value must be an object, as the pointer is used unchecked. Sorting makes the result
// independent of the order in which the members are kept.
QStringList keysOf(const JSONValue& value)
{
    QStringList keys;
    for (const auto& member : *value.object())
        keys << member.first;
    keys.sort();
    return keys;
}

using S = CallSignal;

struct ParseCase {
    const char* data;
    CallSignal expected;
};

TEST(CallSignalTests, ParsesEveryKindAndFallsBackOnMalformedData)
{
    const QString seven = QStringLiteral("7");
    // Fields differ in how far they bend. A type of 7 is kept as the unknown type "7", but an sdp
    // of 5 is dropped and not made into text. Flags are true for a JSON true alone, so "true" and
    // 1 read as false. The line index is the most lenient: "1" gives 1, " -2 " gives -2, 1.9 is
    // cut to 1, and "one" gives none. A candidate that is not an object leaves the signal without
    // one, while {} gives a candidate with all fields empty.
    const ParseCase cases[] = {
        {"[]", {S::Unknown{}}},
        {"\"offer\"", {S::Unknown{}}},
        {"null", {S::Unknown{}}},
        {"{}", {S::Unknown{}}},
        {"{\"sdp\":\"v=0\"}", {S::Unknown{}}},
        {"{\"type\":null}", {S::Unknown{}}},
        {"{\"type\":[\"offer\"]}", {S::Unknown{}}},
        {"{\"type\":\"offer\",\"sdp\":\"v=0\"}", {S::Offer{QStringLiteral("v=0")}}},
        {"{\"type\":\"offer\"}", {S::Offer{}}},
        {"{\"type\":\"offer\",\"sdp\":5}", {S::Offer{}}},
        {"{\"type\":\"answer\",\"sdp\":\"a\"}", {S::Answer{QStringLiteral("a")}}},
        {"{\"type\":\"answer\",\"sdp\":true}", {S::Answer{}}},
        {"{\"type\":true}", {S::Unknown{QStringLiteral("true")}}},
        {"{\"type\":7}", {S::Unknown{seven}}},
        {"{\"type\":\"Offer\"}", {S::Unknown{QStringLiteral("Offer")}}},
        {"{\"type\":\"media\",\"muted\":\"true\",\"camOff\":1,\"screenSharing\":true}", {S::Media{false, false, true}}},
        {"{\"type\":\"media\",\"muted\":true,\"camOff\":true}", {S::Media{true, true, false}}},
        {"{\"type\":\"media\",\"cameraOff\":true}", {S::Media{false, false, false}}},
        {"{\"type\":\"netstate\",\"state\":\"ok\"}", {S::Netstate{false}}},
        {"{\"type\":\"netstate\"}", {S::Netstate{false}}},
        {"{\"type\":\"netstate\",\"state\":\"recovering\"}", {S::Netstate{true}}},
        {"{\"type\":\"netstate\",\"state\":\"Recovering\"}", {S::Netstate{false}}},
        {"{\"type\":\"hold\",\"on\":true}", {S::Hold{true}}},
        {"{\"type\":\"hold\",\"on\":\"true\"}", {S::Hold{false}}},
        {"{\"type\":\"need-offer\",\"ice\":true}", {S::NeedOffer{true}}},
        {"{\"type\":\"need-offer\"}", {S::NeedOffer{false}}},
        {"{\"type\":\"needOffer\",\"ice\":true}", {S::Unknown{QStringLiteral("needOffer")}}},
        {"{\"type\":\"candidate\",\"candidate\":\"candidate:1\"}", {S::Candidate{}}},
        {"{\"type\":\"candidate\",\"candidate\":{}}", {S::Candidate{CallIceCandidate{}}}},
        {"{\"type\":\"candidate\",\"candidate\":{\"candidate\":\"c\",\"sdpMid\":0,\"sdpMLineIndex\":\"1\"}}",
         {S::Candidate{CallIceCandidate{"c", QStringLiteral("0"), 1}}}},
        {"{\"type\":\"candidate\",\"candidate\":{\"sdpMid\":null,\"sdpMLineIndex\":\" -2 \"}}",
         {S::Candidate{CallIceCandidate{std::nullopt, std::nullopt, -2}}}},
        {"{\"type\":\"candidate\",\"candidate\":{\"sdpMid\":[],\"sdpMLineIndex\":1.9}}",
         {S::Candidate{CallIceCandidate{std::nullopt, std::nullopt, 1}}}},
        {"{\"type\":\"candidate\",\"candidate\":{\"sdpMLineIndex\":\"one\"}}", {S::Candidate{CallIceCandidate{}}}},
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(CallSignal::parse(json(c.data)), c.expected) << c.data;
}

// The candidate line is kept as UTF-8: a document's own bytes, an escape as its character,
// a number as its text, and a text made in code in its UTF-8 form.
TEST(CallSignalTests, ACandidateLineIsReadAsUTF8)
{
    // The candidate goes through a whole signal, as there is no separate entry for it here.
    // Wherever a text comes back, the signal was therefore also recognised as a candidate with an
    // object inside.
    const auto line = [](const JSONValue& candidate) {
        const CallSignal signal =
            CallSignal::parse(JSONValue::object({{"type", "candidate"}, {"candidate", candidate}}));
        const auto* read = std::get_if<S::Candidate>(&signal.value);
        // The pointer leads into the local signal, so the line is returned by value; a reference
        // would dangle once the lambda ends.
        return read && read->candidate ? read->candidate->candidate : std::nullopt;
    };
    const std::pair<JSONValue, std::optional<QByteArray>> cases[] = {
        {json(R"({"candidate":"candidate:1 1 udp 1 10.0.0.1 9 typ host"})"), "candidate:1 1 udp 1 10.0.0.1 9 typ host"},
        {json(R"({"candidate":"c адрес 😀"})"), QStringLiteral("c адрес 😀").toUtf8()},
        {json(R"({"candidate":"c \u0430\"q\""})"), QStringLiteral("c а\"q\"").toUtf8()},
        {json(R"({"candidate":""})"), QByteArray("")},
        {json(R"({"candidate":17})"), "17"},
        {json(R"({"candidate":null})"), std::nullopt},
        {JSONValue::object({{"candidate", QStringLiteral("сделан здесь")}}), QStringLiteral("сделан здесь").toUtf8()},
    };
    for (const auto& [candidate, expected] : cases)
        EXPECT_EQ(line(candidate), expected) << candidate.encoded().constData();
}

TEST(CallSignalTests, BuiltDataParsesBackIntoItsSignal)
{
    // The index is 0 on purpose of the check: a builder or parser that took zero for absent would
    // lose it.
    const CallIceCandidate full{"candidate:9 1 udp", QStringLiteral("audio"), 0};
    const std::pair<JSONValue, CallSignal> cases[] = {
        {CallSignal::offerData(QStringLiteral("v=0\r\n")), {S::Offer{QStringLiteral("v=0\r\n")}}},
        {CallSignal::answerData(QString()), {S::Answer{QString()}}},
        {CallSignal::candidateData(full), {S::Candidate{full}}},
        {CallSignal::candidateData(CallIceCandidate{}), {S::Candidate{CallIceCandidate{}}}},
        {CallSignal::mediaData(true, false, true), {S::Media{true, false, true}}},
        {CallSignal::netstateData(true), {S::Netstate{true}}},
        {CallSignal::netstateData(false), {S::Netstate{false}}},
        {CallSignal::holdData(true), {S::Hold{true}}},
        {CallSignal::needOfferData(true), {S::NeedOffer{true}}},
    };
    for (const auto& [data, signal] : cases) {
        // Going through the encoded text, and not handing the built value straight to the parser,
        // also tests the escaping: the line ends in the offer must come back as they were.
        EXPECT_EQ(CallSignal::parse(JSONValue::fromData(data.encoded())), signal) << data.encoded().constData();
    }
}

// A key misspelt alike in the builder and the parser would still survive the round trip above, so
// here the data is compared with the keys written out.
TEST(CallSignalTests, DataObjectsCarryTheWireKeys)
{
    // The middle flag differs from both its neighbours, so a value that slipped into the next key
    // would show.
    EXPECT_EQ(CallSignal::mediaData(false, true, false),
              json("{\"type\":\"media\",\"muted\":false,\"camOff\":true,\"screenSharing\":false}"));
    // The state travels as a word: false is written as "ok", and true as the "recovering" that the
    // parser looks for.
    EXPECT_EQ(CallSignal::netstateData(false), json("{\"type\":\"netstate\",\"state\":\"ok\"}"));
    EXPECT_EQ(CallSignal::needOfferData(false), json("{\"type\":\"need-offer\",\"ice\":false}"));
    // An absent field is written as null, never left out.
    EXPECT_EQ(CallSignal::candidateData(CallIceCandidate{"c", std::nullopt, 2}),
              json("{\"type\":\"candidate\",\"candidate\":{\"candidate\":\"c\",\"sdpMid\":null,\"sdpMLineIndex\":2}}"));
}

TEST(CallSignalTests, CandidatesHashByPresenceAndValue)
{
    // A missing mid and an empty one are two different candidates, and a set must keep both.
    const CallIceCandidate noMid{"c", std::nullopt, 0};
    const CallIceCandidate emptyMid{"c", QString(), 0};
    EXPECT_NE(noMid, emptyMid);
    QSet<CallIceCandidate> set{noMid, emptyMid, noMid};
    EXPECT_EQ(set.size(), 2);
    // Equal candidates built apart must hash alike under one seed, or a set could hold the same
    // candidate twice. Unequal ones are free to collide, so that is not checked.
    EXPECT_EQ(qHash(noMid, 1), qHash(CallIceCandidate{"c", std::nullopt, 0}, 1));
}

TEST(CallSignalTests, OutgoingBodiesHoldExactlyTheirKeys)
{
    const QString room = QStringLiteral("r1");
    // A missing name is still sent, as null, while the controls key is left out altogether when
    // its argument is not given.
    EXPECT_EQ(CallOutgoing::join(room, std::nullopt, true, false),
              json("{\"room\":\"r1\",\"name\":null,\"video\":true,\"initiator\":false}"));
    const JSONValue withControls = CallOutgoing::join(room, QStringLiteral("Анна"), false, true, true);
    // Five keys are the four above and conferenceControls.
    EXPECT_EQ(keysOf(withControls).size(), 5);
    // The argument is true but the wire carries the integer 1, so the kind is checked apart from
    // the value.
    EXPECT_EQ(withControls[u"conferenceControls"].kind(), JSONValue::Kind::Int);
    EXPECT_EQ(withControls[u"conferenceControls"], JSONValue(1));
    EXPECT_EQ(withControls[u"name"], JSONValue(QStringLiteral("Анна")));

    EXPECT_EQ(CallOutgoing::leave(std::nullopt), json("{\"room\":null}"));
    EXPECT_EQ(CallOutgoing::signal(std::nullopt, QStringLiteral("u2"), CallSignal::holdData(true)),
              json("{\"room\":null,\"to\":\"u2\",\"data\":{\"type\":\"hold\",\"on\":true}}"));
    EXPECT_EQ(CallOutgoing::accepted(room), json("{\"room\":\"r1\"}"));
    // With nobody to invite the list is sent empty, not left out.
    EXPECT_EQ(CallOutgoing::invite(room, {}, QStringLiteral("Звонок"), true),
              json("{\"room\":\"r1\",\"userIds\":[],\"name\":\"Звонок\",\"video\":true}"));
    // The ids go out in the order given; "u3" stays before "u2", so nothing sorts them.
    EXPECT_EQ(CallOutgoing::invite(room, {QStringLiteral("u3"), QStringLiteral("u2")}, QString(), false)[u"userIds"],
              json("[\"u3\",\"u2\"]"));

    // Unlike the name in join, absent parts are left out here and not sent as null. An empty call
    // id counts as absent, so this body equals the next one.
    EXPECT_EQ(CallOutgoing::decline(room, false, QString()), json("{\"room\":\"r1\"}"));
    EXPECT_EQ(CallOutgoing::decline(room, false, std::nullopt), json("{\"room\":\"r1\"}"));
    EXPECT_EQ(CallOutgoing::decline(room, true, QStringLiteral("c9")),
              json("{\"room\":\"r1\",\"reason\":\"declined\",\"callId\":\"c9\"}"));
}

} // namespace
