/*
 * Checks the last-message line of a chat row: ChatPreview::of turns a ChatSummary, the user's own
 * id and an optional sender name into prefix, ticks, icon, two flags and text, and spoken() joins
 * those parts into one phrase. Status reading and voice lengths are tested alone first, then whole
 * lines from a table, then the cases where the own id is unknown.
 */
#include "ChatListSync/ChatPreview.h"

#include "ChatRowFixture.h"
#include "Chats/ChatsTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace qelt;

namespace qelt {
// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of ChatPreview. An absent part prints as "-", which keeps a missing prefix apart from an empty
// one in failure messages.
inline void PrintTo(const ChatPreview& p, std::ostream* os)
{
    *os << "{prefix " << (p.prefix ? p.prefix->toStdString() : "-") << ", ticks "
        << (p.ticks ? rawValue(*p.ticks).toStdString() : "-") << ", icon "
        << (p.icon ? spoken(*p.icon).toStdString() : "-") << ", accent " << p.accent << ", alert " << p.alert
        << ", text " << p.text.toStdString() << '}';
}
} // namespace qelt

namespace {

const std::optional<QString> me = QStringLiteral("me");
using T = LastTicks;
using I = PreviewIcon;

// Arguments follow the field order of ChatPreview, since the braces fill it by position. In the
// calls below {} stands for an absent prefix, ticks or icon.
ChatPreview preview(std::optional<QString> prefix, std::optional<LastTicks> ticks, std::optional<PreviewIcon> icon,
                    bool accent, bool alert, QString text)
{
    return {std::move(prefix), ticks, icon, accent, alert, std::move(text)};
}

} // namespace

TEST(LastTicks, Readings)
{
    EXPECT_EQ(lastTicksFromStatus(QStringLiteral("read")), T::read);
    EXPECT_EQ(lastTicksFromStatus(QStringLiteral("delivered")), T::delivered);
    // Reading a status never fails: a word in another case, an unknown word or no status at all
    // becomes sent. fromRawValue below is strict and gives nullopt for "Delivered".
    EXPECT_EQ(lastTicksFromStatus(QStringLiteral("Read")), T::sent);
    EXPECT_EQ(lastTicksFromStatus(QStringLiteral("sending")), T::sent);
    EXPECT_EQ(lastTicksFromStatus(std::nullopt), T::sent);
    EXPECT_EQ(fromRawValue<LastTicks>(u"delivered"), T::delivered);
    EXPECT_EQ(fromRawValue<LastTicks>(u"Delivered"), std::nullopt);
    EXPECT_EQ(spoken(T::sent), u"Отправлено");
    EXPECT_EQ(spoken(T::delivered), u"Доставлено");
    EXPECT_EQ(spoken(T::read), u"Прочитано");
    const char* words[]
        = {"Фото", "Видео", "Голосовое", "Файл", "Звонок", "Видеозвонок", "Пропущенный звонок", "Звонок без ответа"};
    // Icons and words are paired by position and the loop runs over the icons, so a new icon needs
    // its word at the same place above.
    const I icons[] = {I::photo, I::video, I::voice, I::file, I::call, I::videoCall, I::callMissed, I::callNoAnswer};
    for (std::size_t i = 0; i < std::size(icons); ++i)
        EXPECT_EQ(spoken(icons[i]), QString::fromUtf8(words[i]));
}

TEST(ChatPreview, VoiceDuration)
{
    // Milliseconds are cut to whole seconds, not rounded: 61500 gives 61 seconds and "1:01", 59999
    // gives "0:59". Negative lengths count as zero, and minutes run on past an hour, so 3600000 is
    // "60:00".
    const std::pair<qint64, const char*> cases[] = {{65000, "1:05"}, {0, "0:00"},        {-5, "0:00"},   {999, "0:00"},
                                                    {59999, "0:59"}, {3600000, "60:00"}, {61500, "1:01"}};
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(ChatPreview::voiceDuration(ms), QString::fromUtf8(text)) << ms;
}

TEST(ChatPreview, Lines)
{
    // Each row fixes one rule of the line. Ticks appear only on the user's own messages, and a
    // prefix only in groups. Calls get neither, even an own group call with status "read". A voice
    // message shows its length in place of the stored text when that is above zero, so 65000 gives
    // "1:05" while 0 keeps "Голосовое".
    struct Case {
        const char* name;
        // Without a last text the kind is not looked at: a missed call still gives "Нет сообщений"
        // with no icon and no alert.
        ChatSummary chat;
        // Compared with the last sender's id to tell own messages from others. It also decides a
        // missed call: from someone else it is an alert with its own text for video, from the user
        // it is "Звонок без ответа" without an alert, video or not.
        std::optional<QString> myId;
        // nullopt means the caller has no name and the name stored in the chat is used. An empty
        // string is a value of its own: it overrides the stored "Борис" and leaves the line
        // without a prefix.
        std::optional<QString> senderName;
        ChatPreview expected;
    };
    const Case cases[] = {
        {"no last text, even for a call", test::Row("c").lastKind("call").lastCallMissed(true), me, std::nullopt,
         preview({}, {}, {}, false, false, "Нет сообщений")},
        {"direct, someone else", test::Row().type("direct").lastText("hi").lastSenderId("u2"), me,
         QStringLiteral("Анна"), preview({}, {}, {}, false, false, "hi")},
        {"direct, own, read", test::Row().type("direct").lastText("hi").lastSenderId("me").lastStatus("read"), me,
         std::nullopt, preview({}, T::read, {}, false, false, "hi")},
        {"group, own, unknown status", test::Row().type("group").lastText("hi").lastSenderId("me").lastStatus("queued"),
         me, std::nullopt, preview("Вы: ", T::sent, {}, false, false, "hi")},
        {"group, own without status", test::Row().type("group").lastText("hi").lastSenderId("me"), me, std::nullopt,
         preview("Вы: ", T::sent, {}, false, false, "hi")},
        {"group, someone else, stored name",
         test::Row().type("group").lastText("hi").lastSenderId("u2").lastSenderName(" Борис\t"), me, std::nullopt,
         preview("Борис: ", {}, {}, false, false, "hi")},
        {"group, caller's name wins",
         test::Row().type("group").lastText("hi").lastSenderId("u2").lastSenderName("Борис"), me,
         QStringLiteral("Боря"), preview("Боря: ", {}, {}, false, false, "hi")},
        {"group, empty caller's name is kept",
         test::Row().type("group").lastText("hi").lastSenderId("u2").lastSenderName("Борис"), me, QString(),
         preview({}, {}, {}, false, false, "hi")},
        {"group, blank name", test::Row().type("group").lastText("hi").lastSenderId("u2"), me,
         QStringLiteral(" \u00A0\u3000"), preview({}, {}, {}, false, false, "hi")},
        // Line breaks are not trimmed from a name.
        {"group, name with a line break", test::Row().type("group").lastText("hi").lastSenderId("u2"), me,
         QStringLiteral(" Ия\n"), preview("Ия\n: ", {}, {}, false, false, "hi")},
        // Sender unknown: a status marks the user's own message.
        {"group, no sender id, status", test::Row().type("group").lastText("hi").lastStatus("delivered"), me,
         std::nullopt, preview("Вы: ", T::delivered, {}, false, false, "hi")},
        {"group, no sender id, no status", test::Row().type("group").lastText("hi").lastSenderName("Ия"), me,
         std::nullopt, preview("Ия: ", {}, {}, false, false, "hi")},
        {"photo", test::Row().type("direct").lastText("Фото").lastKind("image"), me, std::nullopt,
         preview({}, {}, I::photo, false, false, "Фото")},
        {"video", test::Row().type("direct").lastText("Видео").lastKind("video"), me, std::nullopt,
         preview({}, {}, I::video, false, false, "Видео")},
        {"file", test::Row().type("direct").lastText("a.pdf").lastKind("file"), me, std::nullopt,
         preview({}, {}, I::file, false, false, "a.pdf")},
        {"unknown kind", test::Row().type("direct").lastText("x").lastKind("sticker"), me, std::nullopt,
         preview({}, {}, {}, false, false, "x")},
        {"voice listened",
         test::Row().type("direct").lastText("Голосовое").lastKind("audio").lastDurationMs(65000).lastListened(true),
         me, std::nullopt, preview({}, {}, I::voice, true, false, "1:05")},
        {"voice without length", test::Row().type("direct").lastText("Голосовое").lastKind("audio").lastDurationMs(0),
         me, std::nullopt, preview({}, {}, I::voice, false, false, "Голосовое")},
        {"voice, length absent", test::Row().type("direct").lastText("Голосовое").lastKind("audio"), me, std::nullopt,
         preview({}, {}, I::voice, false, false, "Голосовое")},
        {"missed video call from someone else",
         test::Row()
             .type("group")
             .lastText("Звонок")
             .lastSenderId("u2")
             .lastKind("call")
             .lastCallMissed(true)
             .lastCallVideo(true),
         me, std::nullopt, preview({}, {}, I::callMissed, false, true, "Пропущенный видеозвонок")},
        {"missed call from someone else",
         test::Row().type("direct").lastText("Звонок").lastSenderId("u2").lastKind("call").lastCallMissed(true), me,
         std::nullopt, preview({}, {}, I::callMissed, false, true, "Пропущенный звонок")},
        {"own call, no answer",
         test::Row()
             .type("group")
             .lastText("Звонок")
             .lastSenderId("me")
             .lastKind("call")
             .lastCallMissed(true)
             .lastCallVideo(true)
             .lastStatus("read"),
         me, std::nullopt, preview({}, {}, I::callNoAnswer, false, false, "Звонок без ответа")},
        {"video call", test::Row().type("direct").lastText("Видеозвонок, 2 мин").lastKind("call").lastCallVideo(true),
         me, std::nullopt, preview({}, {}, I::videoCall, false, false, "Видеозвонок, 2 мин")},
        {"call", test::Row().type("direct").lastText("Звонок, 1 мин").lastKind("call"), me, std::nullopt,
         preview({}, {}, I::call, false, false, "Звонок, 1 мин")},
    };
    // The name of the case is printed on failure, as the table gives no other hint of which row
    // went wrong.
    for (const Case& c : cases)
        EXPECT_EQ(ChatPreview::of(c.chat, c.myId, c.senderName), c.expected) << c.name;
}

// Without a known own id nobody's message is the user's own: a status alone must not
// turn another member's message into "Вы: " with ticks.
TEST(ChatPreview, NoOwnMessageWithoutAnOwnId)
{
    const ChatSummary group
        = test::Row().type("group").lastText("hi").lastSenderId("u2").lastSenderName("Борис").lastStatus("read");
    // With a known own id the status alone would make this "Вы: " with ticks, as in the table
    // above. Here the line has to fall back to the stored sender name.
    const ChatSummary noSender = test::Row().type("group").lastText("hi").lastSenderName("Борис").lastStatus("read");
    const ChatSummary direct = test::Row().type("direct").lastText("hi").lastSenderId("u2").lastStatus("read");
    // The own id can be unknown in two ways, absent or present but empty, and both must give the
    // same lines.
    for (const std::optional<QString>& unknown : {std::optional<QString>(), std::optional<QString>(QString())}) {
        EXPECT_EQ(ChatPreview::of(group, unknown, std::nullopt), preview("Борис: ", {}, {}, false, false, "hi"));
        EXPECT_EQ(ChatPreview::of(noSender, unknown, std::nullopt), preview("Борис: ", {}, {}, false, false, "hi"));
        EXPECT_EQ(ChatPreview::of(direct, unknown, std::nullopt), preview({}, {}, {}, false, false, "hi"));
    }
    // The sender id "me" means nothing while the own id is unknown, so the call is treated as
    // someone else's and gets the callMissed icon, not callNoAnswer.
    const ChatSummary missed = test::Row()
                                   .type("direct")
                                   .lastText("Звонок")
                                   .lastSenderId("me")
                                   .lastKind("call")
                                   .lastCallMissed(true)
                                   .lastStatus("sent");
    EXPECT_EQ(ChatPreview::of(missed, std::nullopt, std::nullopt).icon, I::callMissed);
}

TEST(ChatPreview, Spoken)
{
    // The prefix loses its colon and space, and the parts are joined with commas in the order
    // prefix, ticks, icon, text. An icon word equal to the text is said once, so a photo gives
    // "Анна, Фото" and not "Анна, Фото, Фото".
    EXPECT_EQ(preview("Анна: ", {}, I::photo, false, false, "Фото").spoken(), u"Анна, Фото");
    EXPECT_EQ(preview("Вы: ", T::read, I::file, false, false, "a.pdf").spoken(), u"Вы, Прочитано, Файл, a.pdf");
    EXPECT_EQ(preview({}, {}, I::voice, true, false, "1:05").spoken(), u"Голосовое, 1:05");
    // The icon word and the text differ here, so both are spoken. The alert flag adds no word, and
    // neither does the accent in the voice case above.
    EXPECT_EQ(preview({}, {}, I::callMissed, false, true, "Пропущенный видеозвонок").spoken(),
              u"Пропущенный звонок, Пропущенный видеозвонок");
    EXPECT_EQ(preview({}, {}, {}, false, false, "Нет сообщений").spoken(), u"Нет сообщений");
    // A prefix made only of colons and spaces says nothing.
    EXPECT_EQ(preview(":: ", {}, {}, false, false, "x").spoken(), u"x");

    // The same phrase as in the first case, but starting from a chat row: it ties the prefix, icon
    // and text that ChatPreview::of produces to the form spoken() takes apart.
    const ChatSummary photo
        = test::Row().type("group").lastText("Фото").lastSenderId("u2").lastSenderName("Анна").lastKind("image");
    EXPECT_EQ(ChatPreview::of(photo, me, std::nullopt).spoken(), u"Анна, Фото");
}
