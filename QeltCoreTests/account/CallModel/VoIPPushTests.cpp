/*
 * Checks how a push about an incoming or cancelled call is read into a VoIPPush. Table rows go
 * through parse and are compared with a push that expected fills field by field, which shows the
 * defaults and fallbacks for missing or odd values. Further tests cover the avatar rule, which the
 * payload reader and the constructor share, and dictionaries whose keys are not all text.
 */
#include "CallModel/CallCallerAvatar.h"
#include "CallModel/VoIPPush.h"

#include "Api/AppConfig.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

using K = VoIPPush::Kind;

VoIPPush parse(const char* text)
{
    return VoIPPush::fromPayload(JSONValue::fromData(QByteArray(text)));
}

// The fields a table row states. There is none for the avatar, so expected leaves callerAvatarUrl
// at its default.
struct Fields {
    K kind;
    const char* room;
    const char* name;
    bool video;
    const char* session;
    std::optional<QString> callerId;
};

// Assigns the fields one by one instead of using the long constructor, which has behaviour of its
// own that is tested below.
VoIPPush expected(const Fields& f)
{
    VoIPPush push;
    push.kind = f.kind;
    push.roomId = QString::fromUtf8(f.room);
    push.callerName = QString::fromUtf8(f.name);
    push.video = f.video;
    push.sessionId = QString::fromUtf8(f.session);
    push.callerId = f.callerId;
    return push;
}

TEST(VoIPPushTests, PayloadsReadWithTheirDefaults)
{
    // The room is roomId, or id when roomId is empty or null; the session is callId, or else the
    // room. So {"roomId":"","id":17} gives "17" for both. The name falls from callerName to
    // nameCaller to the default text. A root that is not an object reads like {}.
    const struct {
        const char* payload;
        Fields fields;
    } cases[] = {
        {"{}", {K::call, "", "Входящий звонок", false, "", std::nullopt}},
        {"[1,2]", {K::call, "", "Входящий звонок", false, "", std::nullopt}},
        {"\"call_cancel\"", {K::call, "", "Входящий звонок", false, "", std::nullopt}},
        {R"({"type":"call_cancel","roomId":"R"})", {K::cancel, "R", "Входящий звонок", false, "R", std::nullopt}},
        {R"({"type":"CALL_CANCEL","roomId":"R"})", {K::call, "R", "Входящий звонок", false, "R", std::nullopt}},
        {R"({"roomId":"","id":17})", {K::call, "17", "Входящий звонок", false, "17", std::nullopt}},
        {R"({"id":2.5})", {K::call, "2.5", "Входящий звонок", false, "2.5", std::nullopt}},
        {R"({"roomId":null,"id":"r"})", {K::call, "r", "Входящий звонок", false, "r", std::nullopt}},
        {R"({"callerName":"","nameCaller":"Аня"})", {K::call, "", "Аня", false, "", std::nullopt}},
        {R"({"callerName":"Боря","nameCaller":"Аня"})", {K::call, "", "Боря", false, "", std::nullopt}},
        {R"({"video":true})", {K::call, "", "Входящий звонок", true, "", std::nullopt}},
        {R"({"video":"true","isVideo":false})", {K::call, "", "Входящий звонок", true, "", std::nullopt}},
        {R"({"video":"TRUE","isVideo":true})", {K::call, "", "Входящий звонок", true, "", std::nullopt}},
        {R"({"video":"TRUE"})", {K::call, "", "Входящий звонок", false, "", std::nullopt}},
        {R"({"video":1,"isVideo":true})", {K::call, "", "Входящий звонок", true, "", std::nullopt}},
        {R"({"video":false,"isVideo":true})", {K::call, "", "Входящий звонок", true, "", std::nullopt}},
        {R"({"isVideo":"true"})", {K::call, "", "Входящий звонок", false, "", std::nullopt}},
        {R"({"roomId":"R","callId":"C"})", {K::call, "R", "Входящий звонок", false, "C", std::nullopt}},
        {R"({"roomId":"R","callId":""})", {K::call, "R", "Входящий звонок", false, "R", std::nullopt}},
        {R"({"callerId":42})", {K::call, "", "Входящий звонок", false, "", QStringLiteral("42")}},
        {R"({"callerId":""})", {K::call, "", "Входящий звонок", false, "", std::nullopt}},
    };
    // In the video rows, video counts when it is true or exactly "true"; otherwise isVideo
    // decides, and only as a boolean. Hence "TRUE" alone gives false, and video false with isVideo
    // true gives true.
    for (const auto& c : cases)
        EXPECT_EQ(parse(c.payload), expected(c.fields)) << c.payload;
}

TEST(VoIPPushTests, OnlyAStringAvatarThatThePolicyAcceptsIsKept)
{
    const QString base = AppConfig::apiBaseURL();
    // The expected URLs below are this base plus a path, so the test stops if the base is not
    // https.
    ASSERT_TRUE(base.startsWith(u"https://"));
    EXPECT_EQ(parse(R"({"callerAvatarUrl":"/uploads/a.jpg"})").callerAvatarUrl, base + QStringLiteral("/uploads/a.jpg"));
    // Another host, an empty text, a number and null all end as no avatar, and the rest of the
    // push is still read.
    for (const char* refused : {R"({"callerAvatarUrl":"https://evil.example.org/uploads/a.jpg"})",
                                R"({"callerAvatarUrl":""})", R"({"callerAvatarUrl":5})", R"({"callerAvatarUrl":null})"})
        EXPECT_EQ(parse(refused).callerAvatarUrl, std::nullopt) << refused;

    // The constructor resolves the avatar itself, so code that builds a push directly gets the
    // same full URL as the parser.
    const VoIPPush made(K::call, QStringLiteral("r"), QStringLiteral("n"), true, QStringLiteral("s"), QStringLiteral("u"),
                        QStringLiteral("/uploads/a.jpg"));
    EXPECT_EQ(made.callerAvatarUrl, base + QStringLiteral("/uploads/a.jpg"));
    EXPECT_EQ(made.callerId, QStringLiteral("u"));
    const VoIPPush refused(K::cancel, QStringLiteral("r"), QStringLiteral("n"), false, QStringLiteral("s"), std::nullopt,
                           QStringLiteral("javascript:alert(1)"));
    EXPECT_EQ(refused.callerAvatarUrl, std::nullopt);
}

TEST(VoIPPushTests, DictionariesKeepOnlyTextKeys)
{
    // The byte-array key spells callId but is not a QString, so it is skipped and the session
    // falls back to the room "R". If it were kept, the session would be "not a text key".
    const VoIPPush push = VoIPPush::fromDictionary({
        {QVariant(QStringLiteral("roomId")), QVariant(QStringLiteral("R"))},
        {QVariant(QStringLiteral("video")), QVariant(true)},
        {QVariant(7), QVariant(QStringLiteral("ignored"))},
        {QVariant(QByteArray("callId")), QVariant(QStringLiteral("not a text key"))},
        {QVariant(QStringLiteral("callerName")), QVariant(QStringLiteral("Аня"))},
    });
    EXPECT_EQ(push, expected({K::call, "R", "Аня", true, "R", std::nullopt}));
}

} // namespace
