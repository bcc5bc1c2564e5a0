/*
 * Checks the plain-text export of a chat at three levels: the whole text, the body and labels of
 * one message, and the name of the saved file. The whole text is a header with the title and the
 * save time, then an entry for each exported message, with times written in the zone that is
 * passed in. The helpers build messages and attachments on top of the shared fixtures, and one
 * fixed save time serves all tests that need it.
 */
#include "ChatInfo/ChatInfoRules.h"

#include "ChatInfoFixtures.h"

#include <gtest/gtest.h>

namespace qelt {

using namespace qelt::test;

namespace {

// Replaces the fixture's default sender, so each test names its author. The text has no default
// here: a message without text has to pass nullopt.
ChatMessage line(const QString& id, Date at, const QString& senderId, const QString& senderName,
                 std::optional<QString> text)
{
    ChatMessage m = infoMessage(id, at, {}, std::move(text));
    m.senderId = senderId;
    m.senderName = senderName;
    return m;
}

// The address is the same for all, because the expected labels differ by kind, name and duration.
Attachment named(const QString& kind, std::optional<QString> name, std::optional<qint64> durationMs = std::nullopt)
{
    Attachment a = file(kind, u"/f"_qs);
    a.name = std::move(name);
    a.durationMs = durationMs;
    return a;
}

// A fixed offset of 10800 seconds needs no time zone data and has no daylight saving.
const QTimeZone moscow(3 * 3600);
const Date savedAt = utcAt(2024, 3, 5, 6, 7); // 09:07 in UTC+3

} // namespace

TEST(ChatInfoExport, WritesHeaderAndOneLinePerMessage)
{
    ChatMessage call = line(u"m4"_qs, utcAt(2024, 3, 4, 10, 0), u"u2"_qs, u"Борис"_qs, std::nullopt);
    call.type = u"call"_qs;
    call.call = JSONValue::fromData(R"({"status": "missed", "video": true})");
    ChatMessage failed = line(u"local_1"_qs, utcAt(2024, 3, 4, 11, 0), u"u1"_qs, u""_qs, u"не ушло"_qs);
    failed.status = ChatMessage::Status::failed;
    // Has a local id like the failed message but keeps the default status. It is exported and the
    // failed one is not, so the status decides, not the id.
    ChatMessage sentLocal = line(u"local_2"_qs, utcAt(2024, 3, 4, 12, 0), u"u1"_qs, u""_qs, u"ушло"_qs);
    const std::vector<ChatMessage> messages{
        line(u"m1"_qs, utcAt(2023, 12, 31, 23, 30), u"u2"_qs, u"  Борис\n"_qs, u"С Новым годом!\nУра"_qs),
        line(u"m2"_qs, utcAt(2024, 1, 1, 8, 0), u"u1"_qs, u"Анна"_qs, u"  И тебя  "_qs),
        line(u"m3"_qs, utcAt(2024, 1, 1, 9, 0), u"u3"_qs, u" "_qs, u"Привет"_qs),
        call,
        failed,
        sentLocal,
    };
    // The reader's name is blank, so own messages are signed "Я", even where a sender name is set.
    // 23:30 UTC on 31 December becomes 02:30 on 1 January. Texts lose white space at their ends
    // but keep inner line breaks, and a blank sender name becomes a general word. The call has no
    // author, and the failed message of 14:00 local time is missing.
    EXPECT_EQ(ChatInfoRules::exportText(u"  Семья \n"_qs, messages, u"u1"_qs, u"  "_qs, moscow, savedAt),
              u"Переписка «Семья» из приложения VAMO\n"
              "Сохранено: 05.03.2024, 09:07\n"
              "\n"
              "01.01.2024, 02:30 — Борис: С Новым годом!\nУра\n"
              "01.01.2024, 11:00 — Я: И тебя\n"
              "01.01.2024, 12:00 — Участник: Привет\n"
              "04.03.2024, 13:00 — Пропущенный видеозвонок\n"
              "04.03.2024, 15:00 — Я: ушло\n"_qs);

    // Another zone moves every stamp; without myId the own message is named by its sender.
    const QString utc = ChatInfoRules::exportText(u"Семья"_qs, {messages[0], messages[1]}, std::nullopt, u"Аня"_qs,
                                                  QTimeZone::utc(), savedAt);
    // The reader's name passed in has no effect here, since without an id no message can be
    // matched to it.
    EXPECT_EQ(utc, u"Переписка «Семья» из приложения VAMO\n"
                   "Сохранено: 05.03.2024, 06:07\n"
                   "\n"
                   "31.12.2023, 23:30 — Борис: С Новым годом!\nУра\n"
                   "01.01.2024, 08:00 — Анна: И тебя\n"_qs);
}

TEST(ChatInfoExport, AuthorNamesAreTrimmedAtTheirEndsOnly)
{
    const ChatMessage other = line(u"m1"_qs, utcAt(2024, 1, 1, 8, 0), u"u2"_qs, u" \nБорис\nИванов\t "_qs, u"привет"_qs);
    const ChatMessage mine = line(u"m2"_qs, utcAt(2024, 1, 1, 8, 1), u"u1"_qs, u""_qs, u"ок"_qs);
    // The reader's own name follows the same rule as a sender's: the line break in front and the
    // space at the end go, while the U+2028 separator inside stays.
    const QString text =
        ChatInfoRules::exportText(u"Чат"_qs, {other, mine}, u"u1"_qs, u"\nАня\u2028Я "_qs, QTimeZone::utc(), savedAt);
    EXPECT_TRUE(text.contains(u"01.01.2024, 08:00 — Борис\nИванов: привет\n"_qs)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"01.01.2024, 08:01 — Аня\u2028Я: ок\n"_qs)) << text.toStdString();
}

TEST(ChatInfoExport, SaysWhenNothingIsLeftToExport)
{
    ChatMessage failed = line(u"local_1"_qs, utcAt(2024, 3, 4), u"u1"_qs, u"Анна"_qs, u"x"_qs);
    failed.status = ChatMessage::Status::failed;
    // A copy that differs in status alone, so both unsent states are covered.
    ChatMessage sending = failed;
    sending.status = ChatMessage::Status::sending;
    const QString expected = u"Переписка «» из приложения VAMO\n"
                             "Сохранено: 05.03.2024, 09:07\n"
                             "\n"
                             "Сообщений на этом компьютере нет.\n"_qs;
    // A list with nothing but unsent messages must read the same as an empty one. The header is
    // still written, and a blank title leaves the quotes empty.
    EXPECT_EQ(ChatInfoRules::exportText(u" "_qs, {failed, sending}, u"u1"_qs, std::nullopt, moscow, savedAt), expected);
    EXPECT_EQ(ChatInfoRules::exportText(u" "_qs, {}, u"u1"_qs, std::nullopt, moscow, savedAt), expected);
}

TEST(ChatInfoExport, BodiesAndAttachmentLabels)
{
    // Builds one message and returns its exported body. The moment of editing does not show in the
    // body, only the fact that it is set.
    const auto body = [](std::vector<Attachment> attachments, std::optional<QString> text,
                         std::optional<QString> forwarded = std::nullopt, bool edited = false) {
        ChatMessage m = infoMessage(u"m"_qs, utcAt(2024, 1, 1), std::move(attachments), std::move(text));
        m.forwardedFrom = std::move(forwarded);
        if (edited)
            m.editedAt = utcAt(2024, 1, 2);
        return ChatInfoRules::exportBody(m);
    };
    // Blank text and a blank forwarding name count as absent, which leaves nothing and brings in
    // the placeholder. The edited mark is enough to replace it, as the next case shows.
    EXPECT_EQ(body({}, u" \n "_qs, u"  "_qs), u"<сообщение>"_qs);
    EXPECT_EQ(body({}, u" \n "_qs, u"  "_qs, true), u"(изменено)"_qs);
    // Parts are joined by single spaces in a fixed order: forwarding mark, attachments, text,
    // edited mark.
    EXPECT_EQ(body({named("image", u"a.jpg"_qs)}, u"  подпись\n"_qs, std::nullopt, true), u"<Фото> подпись (изменено)"_qs);
    EXPECT_EQ(body({named("file", u" отчёт.pdf "_qs), named("file", u"  "_qs)}, std::nullopt, u" Мама "_qs),
              u"(переслано от Мама) <Файл: отчёт.pdf> <Файл: без имени>"_qs);
    // A forwarded name and a file name lose white space at their ends, not line breaks.
    EXPECT_EQ(body({named("file", u"\u00A0отчёт.pdf\n\t"_qs)}, std::nullopt, u"\tМама\n"_qs),
              u"(переслано от Мама\n) <Файл: отчёт.pdf\n>"_qs);
    // A line break alone does not count as blank for these two names, so the "без имени" fallback
    // stays out. The U+2003 space in front of it is still removed. Message text is different:
    // there line breaks at the ends are trimmed too.
    EXPECT_EQ(body({named("file", u"\n"_qs)}, std::nullopt, u"\u2003\n"_qs), u"(переслано от \n) <Файл: \n>"_qs);

    // The message has a text on purpose: a call's body ignores it and is built from the call data.
    const auto call = [](const char* json) {
        ChatMessage m = infoMessage(u"m"_qs, utcAt(2024, 1, 1), {}, u"текст"_qs);
        m.type = u"call"_qs;
        if (json)
            m.call = JSONValue::fromData(QByteArray(json));
        return ChatInfoRules::exportBody(m);
    };
    // Missing call data gives the plain word. A missed status and the video flag change it, while
    // the duration of an ended call is not printed.
    EXPECT_EQ(call(nullptr), u"Звонок"_qs);
    EXPECT_EQ(call(R"({"status": "missed"})"), u"Пропущенный звонок"_qs);
    EXPECT_EQ(call(R"({"status": "ended", "video": true, "durationSec": 70})"), u"Видеозвонок"_qs);

    // The kind is compared with case, so "Image" is labelled as a file. 65000 ms is 65 s, written
    // 1:05. Minutes do not roll over into hours, so 3600000 ms is 60:00. A negative duration is
    // written as 0:00, while an absent one leaves the time out.
    const struct {
        Attachment attachment;
        QString label;
    } labels[] = {
        {named("image", std::nullopt), u"<Фото>"_qs},
        {named("video", u"v.mp4"_qs), u"<Видео>"_qs},
        {named("audio", std::nullopt), u"<Голосовое сообщение>"_qs},
        {named("audio", std::nullopt, 0), u"<Голосовое сообщение 0:00>"_qs},
        {named("audio", std::nullopt, -500), u"<Голосовое сообщение 0:00>"_qs},
        {named("audio", std::nullopt, 65000), u"<Голосовое сообщение 1:05>"_qs},
        {named("audio", std::nullopt, 3600000), u"<Голосовое сообщение 60:00>"_qs},
        {named("Image", u"a.png"_qs), u"<Файл: a.png>"_qs},
        {named("file", std::nullopt), u"<Файл: без имени>"_qs},
    };
    for (const auto& l : labels)
        EXPECT_EQ(ChatInfoRules::attachmentLabel(l.attachment), l.label) << l.attachment.kind.toStdString();
}

TEST(ChatInfoExport, FileNamesAreCleanAndFitTheFileSystem)
{
    const auto name = [](const QString& title) { return ChatInfoRules::exportFileName(title, savedAt, moscow); };
    // 59 letters, a space and 40 letters make 100 characters. A cut at 60 ends on the space, which
    // is then trimmed, so 59 letters remain.
    const QString hundred = QString(59, u'а') + u' ' + QString(40, u'б');
    // Forbidden and control characters turn into spaces, runs of spaces shrink to one and the ends
    // are trimmed. A title with nothing left gets a general word instead.
    const struct {
        QString title;
        QString fileName;
    } cases[] = {
        {u"Семья"_qs, u"VAMO — Семья — 2024-03-05.txt"_qs},
        {u"  a/b:c*d?\"e<f>g|h\\i\nj\rk\tl  "_qs, u"VAMO — a b c d e f g h i j k l — 2024-03-05.txt"_qs},
        {u" /:*?  \n"_qs, u"VAMO — Переписка — 2024-03-05.txt"_qs},
        {hundred, u"VAMO — "_qs + QString(59, u'а') + u" — 2024-03-05.txt"_qs},
        {QString(100, u'я'), u"VAMO — "_qs + QString(60, u'я') + u" — 2024-03-05.txt"_qs},
        {u"a"_qs + QChar(0) + u"b"_qs + QChar(0x1B) + u"c"_qs + QChar(0x7F) + u"d"_qs,
         u"VAMO — a b c d — 2024-03-05.txt"_qs},
    };
    for (const auto& c : cases)
        EXPECT_EQ(name(c.title), c.fileName) << c.title.toStdString();

    // Sixty family emoji are about 1500 bytes: the name is cut between characters and fits.
    QString family;
    // Each emoji is four code points of 4 bytes and three joiners of 3 bytes, 25 bytes in UTF-8.
    // Sixty of them pass a limit of 60 characters, so the limit in bytes has to do the cutting.
    for (int i = 0; i < 60; ++i)
        family += u"👨‍👩‍👧‍👦"_qs;
    const QString fileName = name(family);
    // Common file systems allow 255 bytes for one name. The fixed parts take 28 bytes, so at most
    // nine emoji fit.
    EXPECT_LE(fileName.toUtf8().size(), 255);
    EXPECT_TRUE(fileName.startsWith(u"VAMO — 👨‍👩‍👧‍👦"_qs));
    EXPECT_TRUE(fileName.endsWith(u"👨‍👩‍👧‍👦 — 2024-03-05.txt"_qs)) << fileName.toStdString();
    // What remains after the fixed parts is the length of the title in UTF-16 units. An emoji here
    // is four surrogate pairs and three joiners, 11 units, so a remainder would mean that one was
    // cut in the middle.
    const qsizetype body = fileName.size() - QStringLiteral("VAMO —  — 2024-03-05.txt").size();
    EXPECT_EQ(body % 11, 0);
    EXPECT_GT(body, 0);
}

} // namespace qelt
