// Whether a server alert already names its sender, so that a notice may picture it.

#include "NotificationPolicy/NotificationAvatarSnapshot064.h"

#include <gtest/gtest.h>

using namespace qelt;
using Snapshot = NotificationAvatarSnapshot064;

namespace {

// What the notice shows and whether it names its sender. The payload travels beside it in a pair,
// since several rows share one.
struct Row {
    const char* name;
    QString title;
    QString body;
    bool visible;
};

// Left without its closing brace, so that a row can add keys of its own.
const char* direct = R"({"type":"message","senderId":"u1","senderName":"Аня","chatType":"direct")";

// Closes the object. The extra text is either empty or starts with a comma, or the payload is not
// valid JSON.
QByteArray with(const char* base, const char* extra) { return QByteArray(base) + extra + "}"; }

} // namespace

// The sender counts as named only when the text on screen agrees with the payload: in a direct
// chat the trimmed title must equal senderName, in a family or group chat the body must begin with
// the name and a colon. A key that hides the preview overrules a match.
TEST(NotificationAvatarSnapshot064, OriginalAlertIdentityVisible)
{
    const QByteArray plain = with(direct, "");
    // For the hiding keys, false, 0 and the text "FALSE" let the alert go on, while a value that
    // is not clearly a no, such as "no", null or 2.5, hides it. A chat name in the payload must
    // match the title: with chatName "Семья" the title "Дача" is refused, and without the key the
    // same title passes. An empty chatName is not the same as a missing one and is refused. The
    // last row's title does match the name, so its answer rests on the length of the body alone.
    const std::vector<std::pair<Row, QByteArray>> rows{
        {{"direct, title is the name with blanks", QStringLiteral("  Аня "), QStringLiteral("привет"), true}, plain},
        {{"direct, title is more than the name", QStringLiteral("Аня пишет"), QStringLiteral("привет"), false}, plain},
        {{"hiding keys that let it go on", QStringLiteral("Аня"), QStringLiteral("привет"), true},
         with(direct, R"(,"hidePreview":false,"previewHidden":0,"privacyHidden":"FALSE")")},
        {{"a hiding string", QStringLiteral("Аня"), QStringLiteral("привет"), false},
         with(direct, R"(,"previewHidden":"no")")},
        {{"a hiding null", QStringLiteral("Аня"), QStringLiteral("привет"), false}, with(direct, R"(,"hidePreview":null)")},
        {{"a hiding fraction", QStringLiteral("Аня"), QStringLiteral("привет"), false}, with(direct, R"(,"hidePreview":2.5)")},
        {{"privacy hidden", QStringLiteral("Аня"), QStringLiteral("привет"), false}, with(direct, R"(,"privacy":"HIDDEN")")},
        {{"privacy other", QStringLiteral("Аня"), QStringLiteral("привет"), true}, with(direct, R"(,"privacy":"open")")},
        {{"an id with a space", QStringLiteral("Аня"), QStringLiteral("привет"), false},
         QByteArray(R"({"type":"message","senderId":"u 1","senderName":"Аня","chatType":"direct"})")},
        {{"family, titled by the chat, body named", QStringLiteral("Семья"), QStringLiteral("Аня: привет"), true},
         QByteArray(R"({"type":"message","senderId":"u1","senderName":"Аня","chatType":"family","chatName":"Семья"})")},
        {{"family, body not named", QStringLiteral("Семья"), QStringLiteral("Боря: привет"), false},
         QByteArray(R"({"type":"message","senderId":"u1","senderName":"Аня","chatType":"family","chatName":"Семья"})")},
        {{"family, another title", QStringLiteral("Дача"), QStringLiteral("Аня: привет"), false},
         QByteArray(R"({"type":"message","senderId":"u1","senderName":"Аня","chatType":"family","chatName":"Семья"})")},
        {{"group without a chat name, line feed", QStringLiteral("Дача"), QStringLiteral("Аня:\nпривет"), true},
         QByteArray(R"({"type":"message","senderId":"u1","senderName":"Аня","chatType":"group"})")},
        {{"group, empty chat name", QStringLiteral("Дача"), QStringLiteral("Аня: привет"), false},
         QByteArray(R"({"type":"message","senderId":"u1","senderName":"Аня","chatType":"group","chatName":""})")},
        {{"chat named by the body under a generic title", QStringLiteral("Сообщение"), QStringLiteral("Аня: привет"), true},
         QByteArray(R"({"type":"message","senderId":"u1","senderName":"Аня","chatId":"c1"})")},
        {{"the same with a chat name", QStringLiteral("Сообщение"), QStringLiteral("Аня: привет"), false},
         QByteArray(R"({"type":"message","senderId":"u1","senderName":"Аня","chatId":"c1","chatName":"Семья"})")},
        {{"a call titled by the caller", QStringLiteral("Аня"), QStringLiteral("Входящий"), true},
         QByteArray(R"({"type":"call","callerId":"u1","callerName":"Аня"})")},
        {{"a call with a generic title", QStringLiteral("Звонок"), QStringLiteral("Аня: звонит"), false},
         QByteArray(R"({"type":"call","callerId":"u1","callerName":"Аня","chatId":"c1"})")},
        {{"an authored post", QStringLiteral("Новый пост"), QStringLiteral("Аня: смотрите"), true},
         QByteArray(R"({"type":"post","actorId":"u1","actorName":"Аня"})")},
        {{"an event no one wrote", QStringLiteral("Новый пост"), QStringLiteral("Аня: смотрите"), false},
         QByteArray(R"({"type":"like","actorId":"u1","actorName":"Аня"})")},
        {{"a cancellation", QStringLiteral("Аня"), QStringLiteral("Аня: отмена"), false},
         QByteArray(R"({"type":"call_cancel","actorId":"u1","actorName":"Аня"})")},
        {{"an empty title", QStringLiteral("  "), QStringLiteral("Аня: привет"), false}, plain},
        {{"a title over 1,024 bytes", QString(1025, QLatin1Char('a')), QStringLiteral("x"), false}, plain},
        {{"a body over 16,384 bytes", QStringLiteral("Аня"), QString(16385, QLatin1Char('a')), false}, plain},
    };
    // The payload goes through the JSON parser here, as a received alert would, and the row's name
    // tells which case failed.
    for (const auto& [row, payload] : rows)
        EXPECT_EQ(Snapshot::originalAlertIdentityVisible(JSONValue::fromData(payload), row.title, row.body), row.visible)
            << row.name;

    // A sender name of 513 bytes.
    const JSONValue longName = JSONValue::object(
        {{"type", "message"}, {"senderId", "u1"}, {"senderName", QString(513, QLatin1Char('a'))}, {"chatType", "direct"}});
    // The title equals the name and is well under its own limit of 1,024, so only the length of
    // the name can refuse this alert.
    EXPECT_FALSE(Snapshot::originalAlertIdentityVisible(longName, QString(513, QLatin1Char('a')), QStringLiteral("x")));
}

// The two smaller checks on their own: which ids are usable, and which event types carry something
// a person wrote.
TEST(NotificationAvatarSnapshot064, IdentifiersAndAuthoredContent)
{
    EXPECT_TRUE(Snapshot::isValidIdentifier(QStringLiteral("u-1")));
    EXPECT_FALSE(Snapshot::isValidIdentifier(QString()));
    // A missing id is answered like an empty one, so a caller may pass an optional straight from
    // the payload.
    EXPECT_FALSE(Snapshot::isValidIdentifier(std::nullopt));
    // 256 characters is the longest id accepted; the next line pins the first length refused.
    EXPECT_TRUE(Snapshot::isValidIdentifier(QString(256, QLatin1Char('a'))));
    EXPECT_FALSE(Snapshot::isValidIdentifier(QString(257, QLatin1Char('a'))));
    // A line feed makes an id invalid, as the space in "u 1" does in the table above.
    EXPECT_FALSE(Snapshot::isValidIdentifier(QStringLiteral("a\nb")));
    // Blanks around the type are dropped before it is compared, but its case counts, so "Post" on
    // the next line is not a known type.
    EXPECT_TRUE(Snapshot::isAuthoredUserContent(JSONValue::fromData(R"({"type":" status_reply "})")));
    EXPECT_FALSE(Snapshot::isAuthoredUserContent(JSONValue::fromData(R"({"type":"Post"})")));
    // A payload that is no object has no type, and the answer is a plain no.
    EXPECT_FALSE(Snapshot::isAuthoredUserContent(JSONValue::fromData(R"(["post"])")));
}
