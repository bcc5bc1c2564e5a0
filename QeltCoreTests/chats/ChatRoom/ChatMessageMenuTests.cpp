/*
 * Checks the value types behind a message's context menu without a room, a store or a server, so
 * the tests share no state. A table drives the action kinds that need no extra data through
 * ChatMessageAction::of and compares title, subtitle and destructive flag. The profile action is
 * built apart, because its title carries a name. The last test covers equality of delete plans and
 * of whole menus.
 */
#include "ChatRoom/ChatMessageMenu.h"

#include <gtest/gtest.h>

namespace qelt {
namespace {

using Kind = ChatMessageAction::Kind;

TEST(ChatMessageAction, TitlesSubtitlesAndDestructiveOnes)
{
    // A null subtitle stands for an action without a second line. The loop turns it into nullopt,
    // so an action answering with an empty string would fail.
    struct Case {
        Kind kind;
        const char* title;
        const char* subtitle;
        bool destructive;
    } cases[] = {
        {Kind::retry, "Повторить отправку", nullptr, false},
        {Kind::copy, "Копировать", nullptr, false},
        {Kind::dropPending, "Убрать", nullptr, true},
        {Kind::reply, "Ответить", nullptr, false},
        {Kind::openDirectChat, "Перейти в личный чат", nullptr, false},
        {Kind::edit, "Редактировать", nullptr, false},
        {Kind::forward, "Переслать", nullptr, false},
        {Kind::selectMany, "Выбрать несколько", nullptr, false},
        {Kind::remove, "Удалить", nullptr, true},
        {Kind::placeInCalendar, "Разместить в календаре", "Опубликовать как мероприятие для всех", false},
        {Kind::publishAnnouncement, "Опубликовать объявление", "Показать всем в разделе «Объявления»", false},
        {Kind::putToVote, "Вынести на голосование", "Создать опрос с этим вопросом", false},
        {Kind::authorProfile, "Профиль автора", nullptr, false},
        {Kind::pin, "Закрепить", "Будет видно всем над перепиской", false},
        {Kind::unpin, "Открепить", nullptr, false},
        {Kind::info, "Данные", nullptr, false},
        {Kind::report, "Пожаловаться", nullptr, true},
    };
    for (const Case& c : cases) {
        const ChatMessageAction action = ChatMessageAction::of(c.kind);
        // Names the row in a failure message, since the rows share the same three expectations.
        SCOPED_TRACE(c.title);
        EXPECT_EQ(action.title(), QString::fromUtf8(c.title));
        EXPECT_EQ(action.subtitle(), c.subtitle ? std::optional(QString::fromUtf8(c.subtitle)) : std::nullopt);
        EXPECT_EQ(action.isDestructive(), c.destructive);
    }
}

TEST(ChatMessageAction, AProfileCarriesTheNameAsGiven)
{
    // The name is not trimmed. The prefix ends in a space and the name starts with one, so two
    // spaces stand between the colon and the word.
    EXPECT_EQ(ChatMessageAction::profile(QStringLiteral(" Борис ")).title(), QStringLiteral("Профиль:  Борис "));
    // An empty name leaves the bare prefix with its trailing space, not another title.
    EXPECT_EQ(ChatMessageAction::profile(QString()).title(), QStringLiteral("Профиль: "));
    EXPECT_FALSE(ChatMessageAction::profile(QStringLiteral("a")).isDestructive());
    EXPECT_EQ(ChatMessageAction::profile(QStringLiteral("a")), ChatMessageAction::profile(QStringLiteral("a")));
    // The name takes part in equality, not just the kind.
    EXPECT_FALSE(ChatMessageAction::profile(QStringLiteral("a")) == ChatMessageAction::profile(QStringLiteral("b")));
}

TEST(ChatDeletePlan, EqualityComparesTheCountsOnlyOfAConfirmation)
{
    EXPECT_EQ(ChatDeletePlan::confirm(2, 1), ChatDeletePlan::confirm(2, 1));
    // Only the second count differs here, 1 against 0, so a comparison of the first count alone
    // would not pass.
    EXPECT_FALSE(ChatDeletePlan::confirm(2, 1) == ChatDeletePlan::confirm(2, 0));
    EXPECT_EQ(ChatDeletePlan::nothing(), ChatDeletePlan::nothing());
    EXPECT_FALSE(ChatDeletePlan::nothing() == ChatDeletePlan::onlyForeign());
    const ChatMessageMenu menu{true, {ChatMessageAction::of(Kind::copy)}};
    EXPECT_EQ(menu, (ChatMessageMenu{true, {ChatMessageAction::of(Kind::copy)}}));
    // The action lists are equal and the flag alone differs.
    EXPECT_FALSE(menu == (ChatMessageMenu{false, {ChatMessageAction::of(Kind::copy)}}));
}

} // namespace
} // namespace qelt
