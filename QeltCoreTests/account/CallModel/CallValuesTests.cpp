/*
 * Checks the small value types of a call: enum raw values and banner texts, waiting calls, caller
 * avatar URLs, merge requests and WebRTC descriptions. Most tests put literal input through a
 * factory or lookup and compare the whole result, with std::nullopt standing for refused or absent
 * input. The merge tests go both ways: fromData reads JSON into a request, data writes it back,
 * and matches compares a later answer with what the request holds.
 */
#include "CallModel/CallCallerAvatar.h"
#include "CallModel/CallMergeRequest.h"
#include "CallModel/CallValues.h"
#include "CallModel/CallWebRTCValues.h"
#include "CallModel/WaitingCall.h"

#include "Api/AppConfig.h"

#include <gtest/gtest.h>

#include <QtCore/QSet>

using namespace qelt;

namespace {

// Parses literal JSON, so the merge tests can state their input as text, including input whose
// root is not an object.
JSONValue json(const char* text)
{
    return JSONValue::fromData(QByteArray(text));
}

TEST(CallValuesTests, RawValuesAreExact)
{
    // Lookup is by exact spelling: a change of case or an added underscore gives nullopt, not a
    // near match.
    EXPECT_EQ(fromRawValue<CallPhase>(u"netLost"), CallPhase::netLost);
    EXPECT_EQ(fromRawValue<CallPhase>(u"netlost"), std::nullopt);
    EXPECT_EQ(fromRawValue<CallPhase>(u"net_lost"), std::nullopt);
    // The round trip walks allCases, so a case listed there is checked without a new line here.
    for (CallPhase phase : allCases<CallPhase>)
        EXPECT_EQ(fromRawValue<CallPhase>(name(phase)), phase);
    for (NetTroubleCause cause : allCases<NetTroubleCause>)
        EXPECT_EQ(fromRawValue<NetTroubleCause>(rawValue(cause)), cause);
    EXPECT_EQ(fromRawValue<CallSignalingState>(u"haveLocalPrAnswer"), CallSignalingState::haveLocalPrAnswer);
    EXPECT_EQ(fromRawValue<CallSignalingState>(u"havelocalpranswer"), std::nullopt);
    EXPECT_EQ(fromRawValue<CallSdpType>(u"pranswer"), CallSdpType::pranswer);
    // The raw value is "new", a C++ keyword that cannot name an enumerator, so the case is called
    // fresh. That name is not accepted as a raw value, and logName gives a third spelling.
    EXPECT_EQ(fromRawValue<CallConnectionState>(u"new"), CallConnectionState::fresh);
    EXPECT_EQ(fromRawValue<CallConnectionState>(u"fresh"), std::nullopt);
    EXPECT_EQ(logName(CallConnectionState::fresh), QStringLiteral("RTCPeerConnectionStateNew"));
    EXPECT_EQ(logName(CallConnectionState::disconnected), QStringLiteral("RTCPeerConnectionStateDisconnected"));
}

TEST(CallValuesTests, BannersNameTheComputer)
{
    // These two causes have no banner at all, which is nullopt and not an empty text.
    EXPECT_EQ(bannerText(NetTroubleCause::unknown), std::nullopt);
    EXPECT_EQ(bannerText(NetTroubleCause::media), std::nullopt);
    EXPECT_EQ(bannerText(NetTroubleCause::noNetwork), QStringLiteral("Нет интернета на вашем компьютере"));
    EXPECT_EQ(bannerText(NetTroubleCause::switchingNetwork), QStringLiteral("Компьютер меняет сеть — подождите"));
    EXPECT_EQ(bannerText(NetTroubleCause::noServer), QStringLiteral("Нет связи с сервером — восстанавливаем"));
}

TEST(CallValuesTests, WaitingCallTitlesAndAvatars)
{
    const QString base = QStringLiteral("https://qelt.example.org");
    // An empty caller name keeps the title's prefix with its trailing space, and the relative
    // avatar path is joined to the base.
    const WaitingCall video = WaitingCall::make(base, QStringLiteral("r"), QStringLiteral("c"), QString(), true,
                                                QStringLiteral("u2"), QStringLiteral("/uploads/b.jpg"));
    EXPECT_EQ(video.title(), QStringLiteral("Видеозвонок: "));
    EXPECT_EQ(video.callerAvatarUrl, QStringLiteral("https://qelt.example.org/uploads/b.jpg"));
    // An avatar on another host is dropped, while the call itself is still made with its title
    // intact.
    const WaitingCall audio = WaitingCall::make(base, QStringLiteral("r"), QStringLiteral("c"), QStringLiteral("Боря"),
                                                false, std::nullopt, QStringLiteral("https://evil.example.org/uploads/b.jpg"));
    EXPECT_EQ(audio.title(), QStringLiteral("Ещё звонок: Боря"));
    EXPECT_EQ(audio.callerAvatarUrl, std::nullopt);
    EXPECT_EQ(WaitingCall::notice, QStringLiteral("Если ответить, нынешний разговор завершится."));
    // The repeated video call is a duplicate by content, so three initializers leave two entries.
    QSet<WaitingCall> set{video, audio, video};
    EXPECT_EQ(set.size(), 2);
}

TEST(CallValuesTests, CallerAvatarsAreOnlyPublicUploadsOfTheServer)
{
    const QString base = QStringLiteral("https://qelt.example.org");
    // An absent and an empty reference both give no URL. A relative path and the full URL on the
    // same host lead to the same result, while a path that climbs out with ".." is refused
    // although it begins with /uploads/.
    const struct {
        std::optional<QString> reference;
        std::optional<QString> expected;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("/uploads/a.jpg"), QStringLiteral("https://qelt.example.org/uploads/a.jpg")},
        {QStringLiteral("https://qelt.example.org/uploads/a.jpg"), QStringLiteral("https://qelt.example.org/uploads/a.jpg")},
        {QStringLiteral("https://evil.example.org/uploads/a.jpg"), std::nullopt},
        {QStringLiteral("/uploads/../secret"), std::nullopt},
        {QStringLiteral("/avatars/a.jpg"), std::nullopt},
    };
    // The value_or is only for the failure message, since a reference may be absent.
    for (const auto& c : cases)
        EXPECT_EQ(CallCallerAvatar::publicURL(base, c.reference), c.expected) << c.reference.value_or(QString()).toStdString();
    // The one-argument form speaks for the configured server.
    const std::optional<QString> upload = QStringLiteral("/uploads/x.png");
    // The expected value comes from the two-argument form and not from a literal, so the check
    // holds for whichever server is configured.
    EXPECT_EQ(CallCallerAvatar::publicURL(upload), CallCallerAvatar::publicURL(AppConfig::apiBaseURL(), upload));
    EXPECT_EQ(CallCallerAvatar::publicURL(std::nullopt), std::nullopt);
}

TEST(CallValuesTests, MergeRequestsDecodeByTheirRules)
{
    // The input carries a numeric callerId and a status key that the request has no field for.
    const char* full = "{\"requestId\":\"q\",\"sourceRoom\":\"a\",\"sourceCallId\":\"ca\",\"targetRoom\":\"b\","
                       "\"targetCallId\":\"cb\",\"callerId\":42,\"status\":\"ok\"}";
    const std::optional<CallMergeRequest> request = CallMergeRequest::fromData(json(full));
    // Has to be an ASSERT: going on would dereference an empty optional.
    ASSERT_TRUE(request);
    // The number 42 is held as the text "42", and writing the request back gives that text and
    // leaves status out.
    EXPECT_EQ(*request, (CallMergeRequest{"q", "a", "ca", "b", "cb", "42"}));
    EXPECT_EQ(request->data(), json("{\"requestId\":\"q\",\"sourceRoom\":\"a\",\"sourceCallId\":\"ca\",\"targetRoom\":\"b\","
                                    "\"targetCallId\":\"cb\",\"callerId\":\"42\"}"));

    // In order: roots that are not objects or lack the fields, an empty targetCallId, a target
    // room equal to the source room, a missing callerId, a null requestId and an array as
    // requestId. One bad field refuses the whole request.
    const char* refused[] = {
        "[]", "{}", "null",
        "{\"requestId\":\"q\",\"sourceRoom\":\"a\",\"sourceCallId\":\"ca\",\"targetRoom\":\"b\",\"targetCallId\":\"\",\"callerId\":\"u\"}",
        "{\"requestId\":\"q\",\"sourceRoom\":\"a\",\"sourceCallId\":\"ca\",\"targetRoom\":\"a\",\"targetCallId\":\"cb\",\"callerId\":\"u\"}",
        "{\"requestId\":\"q\",\"sourceRoom\":\"a\",\"sourceCallId\":\"ca\",\"targetRoom\":\"b\",\"targetCallId\":\"cb\"}",
        "{\"requestId\":null,\"sourceRoom\":\"a\",\"sourceCallId\":\"ca\",\"targetRoom\":\"b\",\"targetCallId\":\"cb\",\"callerId\":\"u\"}",
        "{\"requestId\":[\"q\"],\"sourceRoom\":\"a\",\"sourceCallId\":\"ca\",\"targetRoom\":\"b\",\"targetCallId\":\"cb\",\"callerId\":\"u\"}",
    };
    for (const char* data : refused)
        EXPECT_EQ(CallMergeRequest::fromData(json(data)), std::nullopt) << data;
}

TEST(CallValuesTests, MergeAnswersMatchTheirRequest)
{
    const CallMergeRequest request{"q", "a", "ca", "b", "cb", "42"};
    // own stays unchanged, as each check below derives its own altered copy from it.
    const JSONValue own = request.data();
    EXPECT_TRUE(request.matches(own));
    // An extra key does not spoil the match, but a held field that is removed, changed or set to
    // null does.
    EXPECT_TRUE(request.matches(JSONValue(own.object()->setting(QStringLiteral("status"), "done"))));
    EXPECT_FALSE(request.matches(JSONValue(own.object()->removing(u"targetCallId"))));
    EXPECT_FALSE(request.matches(JSONValue(own.object()->setting(QStringLiteral("sourceRoom"), "x"))));
    EXPECT_FALSE(request.matches(JSONValue(own.object()->setting(QStringLiteral("callerId"), JSONValue()))));
    EXPECT_FALSE(request.matches(json("[]")));
}

// A request read from numeric identifiers holds their text; an answer must carry that text,
// and the same numbers again do not name it.
TEST(CallValuesTests, NumericIdentifiersMatchOnlyAsTheirText)
{
    const char* offer = "{\"requestId\":7,\"sourceRoom\":1,\"sourceCallId\":2,\"targetRoom\":3,\"targetCallId\":4,\"callerId\":42}";
    const std::optional<CallMergeRequest> request = CallMergeRequest::fromData(json(offer));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->callerId, QStringLiteral("42"));
    // The very offer the request was read from fails, because it holds the number 7 where the
    // request holds "7".
    EXPECT_FALSE(request->matches(json(offer)));
    EXPECT_TRUE(request->matches(request->data()));
    EXPECT_TRUE(request->matches(json("{\"requestId\":\"7\",\"sourceRoom\":\"1\",\"sourceCallId\":\"2\",\"targetRoom\":\"3\","
                                      "\"targetCallId\":\"4\",\"callerId\":\"42\"}")));
    // Five fields agree as text here; the numeric callerId alone is enough to fail the match.
    EXPECT_FALSE(request->matches(json("{\"requestId\":\"7\",\"sourceRoom\":\"1\",\"sourceCallId\":\"2\",\"targetRoom\":\"3\","
                                       "\"targetCallId\":\"4\",\"callerId\":42}")));
}

TEST(CallValuesTests, WebRTCValuesCompareByContent)
{
    EXPECT_EQ(CallSessionDescription::rollback(), (CallSessionDescription{CallSdpType::rollback, QString()}));
    // The type counts even when both descriptions are empty.
    EXPECT_NE(CallSessionDescription::rollback(), (CallSessionDescription{CallSdpType::answer, QString()}));
    const CallIceServer a{{QStringLiteral("stun:a"), QStringLiteral("turn:b")}, QStringLiteral("u"), QStringLiteral("p")};
    const CallIceServer b{{QStringLiteral("turn:b"), QStringLiteral("stun:a")}, QStringLiteral("u"), QStringLiteral("p")};
    // The order of the URLs is part of a server's content, so the same two URLs swapped make a
    // different server, and the set below keeps both.
    EXPECT_NE(a, b);
    QSet<CallIceServer> servers{a, b, a};
    EXPECT_EQ(servers.size(), 2);
    // Hashes are comparable only under the same seed, so both calls pass 3.
    EXPECT_EQ(qHash(CallSessionDescription{CallSdpType::offer, QStringLiteral("v=0")}, 3),
              qHash(CallSessionDescription{CallSdpType::offer, QStringLiteral("v=0")}, 3));
    EXPECT_EQ(kCallRoomMax, 6);
}

} // namespace
