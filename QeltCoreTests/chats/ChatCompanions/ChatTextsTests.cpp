/*
 * Checks the Russian texts shown around a chat: moderation hints, reply lines, confirmations and
 * typing lines, and also the curve that moves the typing dots. Most tests run a table of cases
 * through one function and name the failing case in the message. The texts are compared in full,
 * so any change of wording, spacing or punctuation must be made here too.
 */
#include "ChatCompanions/ChatTexts.h"
#include "ChatCompanions/ChatTypingDots.h"

#include "RulesTestSupport.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::rules;

namespace {

// A group route in which only the system key varies, so differences in the hint come from that key
// or from the admin flag.
ChatRoute section(std::optional<QString> key)
{
    ChatRoute route;
    route.chatId = QStringLiteral("c1");
    route.type = QStringLiteral("group");
    route.systemKey = std::move(key);
    return route;
}

// Numbers the ids u1, u2 and so on in list order, so typers without a name still differ from one
// another.
std::vector<ChatTyper> typers(std::initializer_list<const char*> names)
{
    std::vector<ChatTyper> result;
    int n = 0;
    for (const char* name : names)
        result.push_back(ChatTyper::make(QStringLiteral("u%1").arg(++n), QString::fromUtf8(name)));
    return result;
}

} // namespace

TEST(ChatTexts, ModerationHintOnlyInSectionChats)
{
    const QString adminLine = u"Предложения участников. Удерживайте сообщение, чтобы опубликовать."_qs;
    struct Case { std::optional<QString> key; bool admin; std::optional<QString> expected; };
    // Keys match exactly: "Events" with a capital gets no hint, nor does an unknown key, even for
    // an admin. Admins see one shared line, while members get a text for each section.
    const Case cases[] = {
        {u"events"_qs, true, adminLine},
        {u"announcements"_qs, true, adminLine},
        {u"voting"_qs, true, adminLine},
        {u"events"_qs, false, u"Предложите мероприятие — ваше сообщение увидят только администраторы."_qs},
        {u"announcements"_qs, false, u"Предложите объявление — ваше сообщение увидят только администраторы."_qs},
        {u"voting"_qs, false, u"Предложите вопрос для голосования — увидят только администраторы."_qs},
        {std::nullopt, true, std::nullopt},
        {u"family"_qs, true, std::nullopt},
        {u"Events"_qs, false, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatTexts::moderationHint(section(c.key), c.admin), c.expected)
            << c.key.value_or(u"none"_qs).toStdString() << " " << c.admin;
}

TEST(ChatTexts, ReplyStripAndQuote)
{
    ChatMessage m = message("m", utc(2024, 5, 1));
    m.senderName = QStringLiteral("Анна \n");
    EXPECT_EQ(ChatTexts::replyTitle(m), u"Ответ Анна");
    m.senderName = QStringLiteral(" Анна"); // the whole title is trimmed, not the name
    EXPECT_EQ(ChatTexts::replyTitle(m), u"Ответ  Анна");
    // Without a name the title would end in a space, which the same trimming removes.
    m.senderName.clear();
    EXPECT_EQ(ChatTexts::replyTitle(m), u"Ответ");

    // Text of white space alone counts as no text, so the preview depends on whether there is an
    // attachment.
    m.text = QStringLiteral("  \n ");
    EXPECT_EQ(ChatTexts::replyPreview(m), u"");
    EXPECT_EQ(ChatTexts::quote(m), u"Вложение"); // no quoted text, attachment or not
    m.attachments = {attachment("image")};
    EXPECT_EQ(ChatTexts::replyPreview(m), u"Вложение");
    m.text = QStringLiteral(" привет\n");
    EXPECT_EQ(ChatTexts::replyPreview(m), u"привет");

    // The quote comes from replyToText, not from the message's own text set above.
    m.replyToText = QStringLiteral(" цитата ");
    EXPECT_EQ(ChatTexts::quote(m), u"цитата");
    // The deletion flag wins although the quoted text is still set.
    m.replyToDeleted = true;
    EXPECT_EQ(ChatTexts::quote(m), u"Сообщение удалено");
}

TEST(ChatTexts, DeleteConfirmation)
{
    struct Case { qint64 count; const char16_t* expected; };
    // The noun follows the last digit: 1 takes the singular, 2 to 4 the second form, the rest the
    // third. Last two digits of 11 to 14 override this, so 21 and 22 change form but 111, 112 and
    // 114 do not. A count of exactly 1 leaves the number out.
    const Case cases[] = {
        {1, u"Удалить сообщение?"},      {2, u"Удалить 2 сообщения?"},    {4, u"Удалить 4 сообщения?"},
        {5, u"Удалить 5 сообщений?"},    {11, u"Удалить 11 сообщений?"},  {14, u"Удалить 14 сообщений?"},
        {21, u"Удалить 21 сообщение?"},  {22, u"Удалить 22 сообщения?"},  {111, u"Удалить 111 сообщений?"},
        {112, u"Удалить 112 сообщений?"}, {114, u"Удалить 114 сообщений?"}, {0, u"Удалить 0 сообщений?"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatTexts::deleteSelectedTitle(c.count), QString::fromUtf16(c.expected)) << c.count;

    // The argument counts the messages that cannot be deleted; zero or less drops that sentence.
    EXPECT_EQ(ChatTexts::deleteSelectedMessage(0), u"Они исчезнут у всех участников чата.");
    EXPECT_EQ(ChatTexts::deleteSelectedMessage(-2), u"Они исчезнут у всех участников чата.");
    EXPECT_EQ(ChatTexts::deleteSelectedMessage(3),
              u"Они исчезнут у всех участников. Чужие сообщения (3) удалить нельзя — они останутся.");
}

TEST(ChatTexts, CallBackConfirmation)
{
    EXPECT_EQ(ChatTexts::callFromLog(true, u" Анна "_qs), (ChatTexts::Confirmation{u"Видеозвонок"_qs, u"Позвонить: Анна"_qs}));
    EXPECT_EQ(ChatTexts::callFromLog(false, u"Олег"_qs), (ChatTexts::Confirmation{u"Позвонить?"_qs, u"Позвонить: Олег"_qs}));
    // A name that is blank after trimming leaves nobody to mention, so the title serves as the
    // message too.
    EXPECT_EQ(ChatTexts::callFromLog(false, u"  "_qs), (ChatTexts::Confirmation{u"Позвонить?"_qs, u"Позвонить?"_qs}));
}

TEST(ChatTexts, LostFileNoteIsTheOutboxNote)
{
    EXPECT_EQ(ChatTexts::lostFile,
              u"Файл не дождался отправки — компьютер его удалил. Запишите или выберите, пожалуйста, ещё раз.");
    // The outbox recognises this note by its ending, so the two wordings must change together.
    EXPECT_TRUE(OutboxNotes::endsWithLostFile(ChatTexts::lostFile));
}

TEST(ChatTexts, TypingLines)
{
    struct Case { const char* name; bool direct; std::vector<ChatTyper> typers; std::optional<QString> expected; };
    // A direct chat keeps the singular without a name, even with two typers. In a group, two are
    // named only if both have names. From three on, the first named typer leads and the rest are
    // counted, unnamed ones included: four typers give "Анна и ещё 3".
    const Case cases[] = {
        {"nobody", false, {}, std::nullopt},
        {"one named in a group", false, typers({"Анна"}), u"Анна печатает…"_qs},
        {"one unnamed in a group", false, typers({""}), u"печатает…"_qs},
        {"one in a direct chat", true, typers({"Анна"}), u"печатает…"_qs},
        {"two in a direct chat", true, typers({"Анна", "Олег"}), u"печатает…"_qs},
        {"two named", false, typers({"Анна", "Олег"}), u"Анна и Олег печатают…"_qs},
        {"two, one unnamed", false, typers({"Анна", ""}), u"печатают…"_qs},
        {"three, one unnamed", false, typers({"Анна", "", "Олег"}), u"Анна и ещё 2 печатают…"_qs},
        {"four, two unnamed", false, typers({"", "Анна", "", "Олег"}), u"Анна и ещё 3 печатают…"_qs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatTexts::typing(c.direct, c.typers), c.expected) << c.name;
}

TEST(ChatTyper, IdFallsBackToTheName)
{
    // The fields are id, user id and name. Without a user id the name becomes the id, while the
    // user id itself stays empty.
    EXPECT_EQ(ChatTyper::make(u"u1"_qs, u"Анна"_qs), (ChatTyper{u"u1"_qs, u"u1"_qs, u"Анна"_qs}));
    EXPECT_EQ(ChatTyper::make(u""_qs, u"Анна"_qs), (ChatTyper{u"Анна"_qs, u""_qs, u"Анна"_qs}));
}

TEST(ChatTypingDots, Hop)
{
    struct Case { double phase; int index; double expected; };
    // Each dot lags the one before by 0.2 of the cycle: x = phase - 0.2 * index, wrapped into 0 to
    // 1. Below x = 0.4 the height is 1 - ((x - 0.2) / 0.2)^2, and after that the dot rests. For
    // phase 0.5 and index 1, x is 0.3 and the height 0.75.
    const Case cases[] = {
        {0.2, 0, 1}, {0, 0, 0}, {0.4, 0, 0}, {0.1, 1, 0}, {0.1, 0, 0.75}, {0.4, 1, 1}, {0.5, 0, 0}, {0.95, 0, 0},
        {0.5, 1, 0.75}, {0.05, 2, 0}, // x = 0.65 after wrapping: resting
        {0.7, 2, 0.75},
    };
    // Values such as 0.7 - 0.4 are not exact in binary, hence the tolerance.
    for (const Case& c : cases)
        EXPECT_NEAR(ChatTypingDots::bump(c.phase, c.index), c.expected, 1e-12)
            << c.phase << " " << c.index;
    EXPECT_EQ(ChatTypingDots::period, 1.2);
}
