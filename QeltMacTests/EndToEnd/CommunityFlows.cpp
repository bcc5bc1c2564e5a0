// A family's community as two people use it: an administrator turns a question of the
// voting proposals chat into a poll; an answer to an event one member gives shows on the
// event's page another has open, without a refresh.
#include "Flow.h"

#include <thread>

namespace qelt::e2e {
namespace {

class Community : public Flow {
protected:
    // The family's section page from its hub on the family's page.
    void openSection(Person& who, const std::string& section)
    {
        step(who.login() + " opens «" + section + "» of «Петровы»");
        click(who, button("Фамилии"));
        click(who, Query{"list item", "Петровы,", true}, 30s);
        click(who, button(section), 30s);
    }
    void rightClick(Person&, const Element& element)
    {
        const Rect r = element.extents();
        desktop().input().click(r.x + r.width / 2, r.y + r.height / 2, 3);
    }
};

TEST_F(Community, AnAdministratorPutsAProposedQuestionToTheVote)
{
    Person& dima = person("dima");
    startAndSignIn(dima);
    openSection(dima, "Голосования");
    step("dima opens the questions members proposed");
    click(dima, button("Предложения"));

    step("dima turns the question into a poll from its menu");
    const std::string question = "Давайте проголосуем, где встречать Новый год.";
    rightClick(dima, waitFor(dima, showingText(question), 30s));
    click(dima, named("menu item", "Вынести на голосование"));
    waitFor(dima, anyNamed("Новое голосование"));
    waitFor(dima, Query{"", question, true});
    // Digits: the first Cyrillic letters typed into a fresh field are lost on this display.
    typeInto(dima, named("text", "Вариант 1"), "31.12");
    typeInto(dima, named("text", "Вариант 2"), "01.01");
    click(dima, button("Создать голосование"));
    step("the sheet closes once the poll is made");
    waitGone(dima, anyNamed("Новое голосование"), 30s);
    key(dima, "ctrl+q");
    EXPECT_EQ(waitForExit(dima), 0);
}

TEST_F(Community, AnAnswerToAnEventShowsOnAnotherMembersOpenEventPage)
{
    const std::string title = "День рождения бабушки";
    Person& dima = person("dima");
    startAndSignIn(dima);
    step("dima opens the event's page from its card");
    click(dima, button("Статусы"));
    click(dima, button("Мероприятия"), 30s);
    const Element card = waitFor(dima, Query{"", title, true}, 30s);
    click(dima, waitFor(dima, card, anyNamed("Меню")));
    click(dima, named("menu item", "Подробности"));
    waitFor(dima, Query{"", "Сергей Смирнов", true}, 30s);
    if (Element early = find(dima, Query{"", "Смирнова Анна", true}))
        fail(&dima, "anna shows before she answered: " + early.summary());

    Person& anna = person("anna");
    startAndSignIn(anna);
    step("anna answers «Пойду» on her card");
    click(anna, button("Статусы"));
    click(anna, button("Мероприятия"), 30s);
    const Element hers = waitFor(anna, Query{"", title, true}, 30s);
    click(anna, waitFor(anna, hers, anyNamed("Пойду")));

    step("dima sees her answer without «Обновить»");
    waitFor(dima, Query{"", "Смирнова Анна", true}, 30s);
}

} // namespace
} // namespace qelt::e2e
