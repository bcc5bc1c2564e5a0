// Whether a server alert already names its sender, so that a notice may picture it.

#include "NotificationPolicy/NotificationAvatarSnapshot064.h"

#include <gtest/gtest.h>

using namespace qelt;
using Snapshot = NotificationAvatarSnapshot064;

namespace {

// One case of the visibility table. The payload stands beside it in a pair instead of inside it,
// so many rows can share one payload and differ only in the title and body shown to the user.
struct Row {
    const char* name;
    QString title;
    QString body;
    bool visible;
};

// The object is left open on purpose: the closing brace is missing, so that with() can add more
// members before it closes the text. Used by itself it does not parse.
const char* direct = R"({"type":"message","senderId":"u1","senderName":"Аня","chatType":"direct")";

// Closes an open object after adding members to it. A non-empty extra must bring its own leading
// comma: direct with ,"hidePreview":null ends in "chatType":"direct","hidePreview":null}. An empty
// extra just closes the object.
QByteArray with(const char* base, const char* extra) { return QByteArray(base) + extra + "}"; }

} // namespace

// Feeds a parsed payload, a title and a body to originalAlertIdentityVisible() and compares its
// answer. Neighbouring rows mostly differ in one detail, so the pair shows which detail turns the
// answer.
TEST(NotificationAvatarSnapshot064, OriginalAlertIdentityVisible)
{
    // Carries no hiding or privacy member, so in the rows that share it the title and body decide.
    const QByteArray plain = with(direct, "");
    // In a direct chat the trimmed title must equal the sender's name: "  Аня " passes, "Аня
    // пишет" does not. In a family or group chat the title must match the chat name and the body
    // must open with the sender's name and a colon. A missing chatName lets another title through,
    // but an empty one does not. A hiding member lets the check go on only for values read as
    // false, such as false, 0 or "FALSE"; "no", null and 2.5 all hide the sender. A call is judged
    // by its title, a post by its body, and a like or a cancellation is refused even when the body
    // names the actor.
    const std::vector<std::pair<Row, QByteArray>> rows{
        {{"direct, title is the name with blanks", QStringLiteral("  Аня "), QStringLiteral("привет"), true}, plain},
        {{"direct, title is more than the name", QStringLiteral("Аня пишет"), QStringLiteral("привет"), false}, plain},
        {{"direct, title is the name between line breaks", QStringLiteral("\nАня\r\n"), QStringLiteral("привет"), true},
         plain},
        // White space and line breaks only: a byte order mark is part of the title.
        {{"direct, a byte order mark before the name", QStringLiteral("\uFEFFАня"), QStringLiteral("привет"), false},
         plain},
        {{"family, a byte order mark after the chat's title", QStringLiteral("Семья\uFEFF"), QStringLiteral("Аня: привет"),
          false},
         QByteArray(R"({"type":"message","senderId":"u1","senderName":"Аня","chatType":"family","chatName":"Семья"})")},
        {{"family, a byte order mark after the chat name", QStringLiteral("Семья"), QStringLiteral("Аня: привет"), false},
         QByteArray("{\"type\":\"message\",\"senderId\":\"u1\",\"senderName\":\"Аня\",\"chatType\":\"family\","
                    "\"chatName\":\"Семья\xEF\xBB\xBF\"}")},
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
        {{"a direct message from a person called by a brand name", QStringLiteral("VAMO"), QStringLiteral("привет"), false},
         QByteArray(R"({"type":"message","senderId":"u1","senderName":"VAMO","chatType":"direct"})")},
        {{"a direct message from a person named Qelt", QStringLiteral("Qelt"), QStringLiteral("привет"), true},
         QByteArray(R"({"type":"message","senderId":"u1","senderName":"Qelt","chatType":"direct"})")},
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
    // EXPECT_EQ does not end the test, so one wrong row still lets the rest run, and the printed
    // name tells which one failed.
    for (const auto& [row, payload] : rows)
        EXPECT_EQ(Snapshot::originalAlertIdentityVisible(JSONValue::fromData(payload), row.title, row.body), row.visible)
            << row.name;

    // A sender name of 513 bytes.
    const JSONValue longName = JSONValue::object(
        {{"type", "message"}, {"senderId", "u1"}, {"senderName", QString(513, QLatin1Char('a'))}, {"chatType", "direct"}});
    // The title equals the name exactly and the chat is direct, so a mismatch cannot be the reason
    // for the refusal; the length of the name is.
    EXPECT_FALSE(Snapshot::originalAlertIdentityVisible(longName, QString(513, QLatin1Char('a')), QStringLiteral("x")));
}

// Covers two building blocks on their own: which texts count as an identifier, and which payload
// types count as content that a person wrote.
TEST(NotificationAvatarSnapshot064, IdentifiersAndAuthoredContent)
{
    EXPECT_TRUE(Snapshot::isValidIdentifier(QStringLiteral("u-1")));
    // Empty and missing are both refused, so an id looked up in a payload can be checked without
    // first asking whether it was there.
    EXPECT_FALSE(Snapshot::isValidIdentifier(QString()));
    EXPECT_FALSE(Snapshot::isValidIdentifier(std::nullopt));
    // The limit is held from both sides: 256 letters pass and 257 do not.
    EXPECT_TRUE(Snapshot::isValidIdentifier(QString(256, QLatin1Char('a'))));
    EXPECT_FALSE(Snapshot::isValidIdentifier(QString(257, QLatin1Char('a'))));
    // White space inside an identifier is refused, not trimmed away; the id "u 1" in the table
    // above fails in the same way.
    EXPECT_FALSE(Snapshot::isValidIdentifier(QStringLiteral("a\nb")));
    // The blanks are trimmed before the type is compared, so this reads as status_reply.
    EXPECT_TRUE(Snapshot::isAuthoredUserContent(JSONValue::fromData(R"({"type":" status_reply "})")));
    EXPECT_TRUE(Snapshot::isAuthoredUserContent(JSONValue::fromData("{\"type\":\"\u2003post\\n\"}")));
    // Only separators and line breaks are trimmed: a tab or a byte order mark stays on the kind.
    EXPECT_FALSE(Snapshot::isAuthoredUserContent(JSONValue::fromData(R"({"type":"post\t"})")));
    // In a raw string the compiler leaves the escape alone, so the JSON parser produces the byte
    // order mark in front of the type.
    EXPECT_FALSE(Snapshot::isAuthoredUserContent(JSONValue::fromData(R"({"type":"\ufeffpost"})")));
    // The comparison is case-sensitive.
    EXPECT_FALSE(Snapshot::isAuthoredUserContent(JSONValue::fromData(R"({"type":"Post"})")));
    // An array has no type member to read; the answer is false and not an error.
    EXPECT_FALSE(Snapshot::isAuthoredUserContent(JSONValue::fromData(R"(["post"])")));
}

namespace {

using Policy = NotificationAvatarSnapshot064::IdentityPolicy;

// Writes a complete record for the owner "me". The flag after the blocked ids is for calls and the
// last one is for the feed. A test passes its own blocked set when the set itself is what it
// checks.
void writeValid(UserDefaults& d, const QSet<QString>& blocked = {QStringLiteral("u9")})
{
    Snapshot::write(&d, QStringLiteral("me"), blocked, true, Policy::originalAlertIdentityVisible, true);
}

} // namespace

// Follows one store through the life of a record: written, loaded by its owner, replaced, then
// removed by writes that cannot be honoured. The steps build on each other, so their order
// matters.
TEST(NotificationAvatarSnapshot064, WriteAndLoad)
{
    UserDefaults d(UserDefaults::inMemory);
    writeValid(d);
    const auto value = Snapshot::load(&d, QStringLiteral("me"));
    // Must be an ASSERT: the lines below dereference the value, which would be undefined if the
    // load gave nothing.
    ASSERT_TRUE(value);
    EXPECT_EQ(value->blockedIDs, QSet<QString>{QStringLiteral("u9")});
    EXPECT_TRUE(value->callsEnabled);
    EXPECT_TRUE(value->isCurrent(&d));
    // Another owner gets nothing and the record stays.
    EXPECT_FALSE(Snapshot::load(&d, QStringLiteral("other")));
    // An owner that is not a valid identifier gets nothing either, and this refusal also leaves
    // the record in place.
    EXPECT_FALSE(Snapshot::load(&d, QStringLiteral("m e")));
    EXPECT_TRUE(d.object(Snapshot::key));

    // The same settings written again: a new revision, the old copy is no longer current.
    writeValid(d);
    // The settings are equal, so only the new revision can make the first copy out of date.
    // Whoever holds a loaded copy has to ask isCurrent() again before relying on it later.
    EXPECT_FALSE(value->isCurrent(&d));
    EXPECT_NE(Snapshot::load(&d, QStringLiteral("me"))->revision, value->revision);

    // Missing or invalid input removes the record.
    Snapshot::write(&d, QStringLiteral("me"), QSet<QString>{}, true, std::nullopt, true);
    // A write without a policy clears what was stored before. Keeping the old record would let
    // load() go on answering with settings that no longer hold.
    EXPECT_FALSE(d.object(Snapshot::key));
    // One malformed id spoils the whole set. Dropping just that id would store a list that blocks
    // fewer people than was asked for.
    writeValid(d, {QStringLiteral("a b")});
    EXPECT_FALSE(d.object(Snapshot::key));
    // A set ignores duplicates, so the ids have to differ for the count to be reached: u0 to u4095
    // make exactly 4096 entries, which is still accepted.
    QSet<QString> many;
    for (int i = 0; i < 4096; ++i)
        many.insert(QStringLiteral("u%1").arg(i));
    writeValid(d, many);
    EXPECT_TRUE(Snapshot::load(&d, QStringLiteral("me")));
    // The 4097th entry goes over the limit. The record of 4096 written just before is removed; it
    // is neither kept nor is the new set cut down to fit.
    many.insert(QStringLiteral("one-more"));
    writeValid(d, many);
    EXPECT_FALSE(d.object(Snapshot::key));
    // A null store is allowed for both calls: the write has no effect and the load gives nothing.
    Snapshot::write(nullptr, QStringLiteral("me"), QSet<QString>{}, true, Policy::disabled, true);
    EXPECT_FALSE(Snapshot::load(nullptr, QStringLiteral("me")));
}

// Puts hand-made text into the store, past write(), to see what load() accepts. A record that
// cannot be read gives nothing but stays where it is, unlike an invalid write, which removes it.
TEST(NotificationAvatarSnapshot064, StoredRecordsThatDoNotDecode)
{
    // A real UUID, so that a refusal below cannot be put down to the revision.
    const QString revision = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Builds a record with three replaceable parts. The version goes in as a bare number and the
    // policy inside quotes. The feed part is a whole member with its trailing comma, so an empty
    // text leaves the key out and the JSON stays well formed.
    auto record = [&](const char* version, const char* feed, const char* policy) {
        // The arg() call with several texts fills all the places in one pass, so a percent sign
        // inside an inserted text would not be taken for another place.
        return QStringLiteral(R"({"owner":"me","revision":"%1","blockedIDs":[],"callsEnabled":true,%2"identityPolicy":"%3","version":%4})")
            .arg(revision, QString::fromUtf8(feed), QString::fromUtf8(policy), QString::fromUtf8(version));
    };
    UserDefaults d(UserDefaults::inMemory);
    d.set(Snapshot::key, record("1", R"("feedEnabled":false,)", "disabled"));
    // The control case: the same builder yields a record that loads, so each refusal below comes
    // from the one part that was changed.
    EXPECT_TRUE(Snapshot::load(&d, QStringLiteral("me")));
    // In turn: another version number, a missing feedEnabled, and a policy name that is not known.
    for (const QString& bad : {record("2", R"("feedEnabled":false,)", "disabled"), record("1", "", "disabled"),
                               record("1", R"("feedEnabled":false,)", "everything")}) {
        d.set(Snapshot::key, bad);
        EXPECT_FALSE(Snapshot::load(&d, QStringLiteral("me"))) << bad.toStdString();
        EXPECT_TRUE(d.object(Snapshot::key)); // a load leaves it as it is
    }
}

// Here the record has calls off, the feed on and u9 blocked. access() joins these settings with
// the alert's payload, its visible text and two flags given by the caller.
TEST(NotificationAvatarSnapshot064, Access)
{
    UserDefaults d(UserDefaults::inMemory);
    Snapshot::write(&d, QStringLiteral("me"), QSet<QString>{QStringLiteral("u9")}, false,
                    Policy::originalAlertIdentityVisible, true);
    const auto value = Snapshot::load(&d, QStringLiteral("me"));
    ASSERT_TRUE(value);
    const JSONValue message = JSONValue::fromData(R"({"type":"message","senderId":"u1","senderName":"Аня","chatType":"direct"})");
    // The first two expected values match the two flags passed in. The next call swaps the flags
    // and uses a title that does not name the sender, and the last two values drop to false.
    EXPECT_EQ(value->access(message, QStringLiteral("Аня"), QStringLiteral("привет"), true, false),
              (NotificationAvatar064::Access{true, false, false, true, true}));
    EXPECT_EQ(value->access(message, QStringLiteral("Кто-то"), QStringLiteral("привет"), false, true),
              (NotificationAvatar064::Access{false, true, false, false, false}));
    EXPECT_TRUE(value->access(JSONValue::fromData(R"({"type":"message","senderId":"u9"})"), {}, {}, true, false).blocked);
    // No sender id counts as blocked: without one the alert cannot be checked against the blocked
    // ids, so the doubt goes against showing the sender.
    EXPECT_TRUE(value->access(JSONValue::fromData(R"({"type":"message","senderName":"Аня"})"), {}, {}, true, false).blocked);
    // The caller passes true, yet the stored calls setting is off and wins. The cancellation of a
    // call falls under the same setting.
    EXPECT_FALSE(value->access(JSONValue::fromData(R"({"type":"call","callerId":"u1"})"), {}, {}, true, false)
                     .notificationsAllowed);
    EXPECT_FALSE(value->access(JSONValue::fromData(R"({"type":"call_cancel","actorId":"u1"})"), {}, {}, true, false)
                     .notificationsAllowed);
    // A comment passes because the feed is on. The like below is refused under the same settings,
    // so the feed setting alone does not admit every kind.
    EXPECT_TRUE(value->access(JSONValue::fromData(R"({"type":"comment","actorId":"u1"})"), {}, {}, true, false)
                    .notificationsAllowed);
    EXPECT_FALSE(value->access(JSONValue::fromData(R"({"type":"like","actorId":"u1"})"), {}, {}, true, false)
                     .notificationsAllowed);

    // Nobody is blocked and calls are on now, so the policy is what withholds the identity from
    // the same message and title that were granted it above.
    Snapshot::write(&d, QStringLiteral("me"), QSet<QString>{}, true, Policy::disabled, true);
    const auto disabled = Snapshot::load(&d, QStringLiteral("me"));
    const auto access = disabled->access(message, QStringLiteral("Аня"), QStringLiteral("привет"), true, false);
    EXPECT_FALSE(access.allowsSenderIdentity);
    EXPECT_FALSE(access.allowsAvatarDownload);
}
