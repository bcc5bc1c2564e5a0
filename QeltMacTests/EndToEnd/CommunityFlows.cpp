// A family's community as two people use it: an administrator turns a question of the
// voting proposals chat into a poll, which a member then finds among the family's polls; an answer to an event one member gives shows on the
// event's page another has open, without a refresh; a member picks an event's day and a
// poll's deadline in the date picker, which Escape and its window's × close untouched; in a
// window of 420 the families section shows the list or a family's page, each whole.
#include "Flow.h"

#include <filesystem>
#include <regex>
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
    // The text of the first showing label of the person's windows that matches the pattern.
    std::string labelText(Person& who, const std::regex& pattern)
    {
        for (const Element& window : windowsOf(who.application()))
            for (const Element& label : findAll(window, named("label", ""), 400))
                if (std::regex_match(label.text(), pattern))
                    return label.text();
        return {};
    }
    // The element lies inside the window, cut by neither side.
    void expectInside(const Element& window, const Element& element, const std::string& what)
    {
        const Rect w = window.extents(), e = element.extents();
        EXPECT_TRUE(e.x >= w.x && e.x + e.width <= w.x + w.width) << what << ": " << element.summary() << " in "
                                                                   << window.summary();
    }
    // A capture of the window for whoever reviews the look, kept in the flow's output folder.
    void capture(const Element& window, const std::string& state)
    {
        std::filesystem::create_directories(outputFolder());
        std::this_thread::sleep_for(300ms);
        const Rect box = window.extents();
        desktop().input().screenshot(outputFolder() + "/" + state + ".png", {box.x - 8, box.y - 30, box.width + 16, box.height + 38});
    }
    std::string waitForLabel(Person& who, const std::regex& pattern, const std::string& what)
    {
        std::string text;
        waitUntil(who, [&] { return !(text = labelText(who, pattern)).empty(); }, what);
        return text;
    }
    // The popover under the form's «Выбрать», opened once for each way of closing it untouched, and a
    // last time for the day after the one it shows, taken with «Готово». Answers what the form shows then.
    std::string pickNextDay(Person& who, const std::string& title, const std::function<std::string()>& shown)
    {
        const std::string before = shown();
        const Query picker = named("dialog", title);
        step(who.login() + " closes «" + title + "» with Escape: nothing changes");
        click(who, button("Выбрать"));
        waitFor(who, picker);
        key(who, "Escape");
        waitGone(who, picker);
        EXPECT_EQ(shown(), before);

        step(who.login() + " closes «" + title + "» with a click beside it, as a popover closes");
        click(who, button("Выбрать"));
        const Rect box = waitFor(who, picker).extents();
        desktop().input().click(box.x + box.width + 20, box.y + box.height / 2);
        waitGone(who, picker);
        EXPECT_EQ(shown(), before);

        step(who.login() + " takes the next day in «" + title + "» with «Готово»");
        click(who, button("Выбрать"));
        const Element dialog = waitFor(who, picker);
        const auto chosenDay = [&] {
            for (const Element& cell : findAll(dialog, named("table cell", ""), 100))
                if (cell.selected())
                    return cell;
            return Element();
        };
        Element day;
        waitUntil(who, [&] { return bool(day = chosenDay()); }, "the picker's chosen day");
        click(who, day);
        // The key goes where the focus is: into the picker only once the window manager gave it the focus.
        waitUntil(
            who,
            [&] {
                for (const Element& element : findAll(dialog, named("", ""), 200))
                    if (element.focused())
                        return true;
                return false;
            },
            "the picker to take the focus");
        key(who, "Right");
        waitUntil(
            who,
            [&] {
                const Element now = chosenDay();
                return now && !now.sameAs(day);
            },
            "the next day chosen");
        click(who, waitFor(who, dialog, button("Готово")));
        waitGone(who, picker);
        std::string after;
        waitUntil(who, [&] { return (after = shown()) != before; }, "the form to show the day taken");
        return after;
    }
};

// The day of the month a text such as "03 января 2027, 10:00" starts with.
int leadingNumber(const std::string& text) { return std::atoi(text.c_str()); }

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

    // Made in «Петровы»'s proposals, the poll is «Петровы»'s: a member finds it on the family's polls.
    Person& sergey = person("sergey");
    startAndSignIn(sergey);
    openSection(sergey, "Голосования");
    step("sergey finds the poll among «Петровы»'s polls");
    waitFor(sergey, Query{"", question, true}, 30s);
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
    if (Element early = find(dima, Query{"", "Анна Смирнова", true}))
        fail(&dima, "anna shows before she answered: " + early.summary());

    Person& anna = person("anna");
    startAndSignIn(anna);
    step("anna answers «Пойду» on her card");
    click(anna, button("Статусы"));
    click(anna, button("Мероприятия"), 30s);
    const Element hers = waitFor(anna, Query{"", title, true}, 30s);
    click(anna, waitFor(anna, hers, anyNamed("Пойду")));

    step("dima sees her answer without «Обновить»");
    waitFor(dima, Query{"", "Анна Смирнова", true}, 30s);
}

TEST_F(Community, AMemberPicksTheDaysOfAnEventAndAPollInTheDatePicker)
{
    // Latin words: the first Cyrillic letters typed into a fresh field are lost on this display.
    const std::string title = "Piknik u reki";
    const std::string question = "Kuda poedem letom?";
    Person& anna = person("anna");
    startAndSignIn(anna);
    openSection(anna, "Мероприятия");
    step("anna opens the new event's form");
    click(anna, Query{"push button", "Создать", false}, 30s);
    waitFor(anna, anyNamed("Новое мероприятие"));
    typeInto(anna, named("text", "Название"), title);
    const std::regex startText(R"(\d{2} \S+ \d{4}, \d{2}:\d{2})");
    const int day = leadingNumber(waitForLabel(anna, startText, "the event's start"));
    const int next = leadingNumber(pickNextDay(anna, "Дата и время", [&] { return labelText(anna, startText); }));
    EXPECT_TRUE(next == day + 1 || (next == 1 && day >= 28)) << day << " then " << next;
    click(anna, button("Создать мероприятие"));
    step("the form closes once the event is made");
    waitGone(anna, anyNamed("Новое мероприятие"), 30s);

    step("anna sees her event, waiting for an administrator, among the events");
    click(anna, button("Статусы"));
    click(anna, button("Мероприятия"), 30s);
    waitFor(anna, Query{"", title, true}, 30s);
    click(anna, button("Готово"));
    waitGone(anna, named("dialog", "Мероприятия"));

    openSection(anna, "Голосования");
    step("anna opens the new poll's form");
    click(anna, Query{"push button", "Создать", false}, 30s);
    waitFor(anna, anyNamed("Новое голосование"));
    typeInto(anna, named("text", "Вопрос"), question);
    typeInto(anna, named("text", "Вариант 1"), "1");
    typeInto(anna, named("text", "Вариант 2"), "2");
    // The row's title and its deadline are read as one element.
    const std::regex deadlineText(R"(Срок голосования, (Без срока|\d{1,2} \S+, \d{2}:\d{2}))");
    EXPECT_EQ(waitForLabel(anna, deadlineText, "the poll's deadline"), "Срок голосования, Без срока");
    pickNextDay(anna, "Срок голосования", [&] { return labelText(anna, deadlineText); });
    click(anna, button("Создать голосование"));
    step("the form closes once the poll is made, and anna sees it among the polls");
    waitGone(anna, anyNamed("Новое голосование"), 30s);
    waitFor(anna, Query{"", question, true}, 30s);
    key(anna, "ctrl+q");
    EXPECT_EQ(waitForExit(anna), 0);
}

// At 420 the families take turns with their pages: the list alone, a family's page alone under
// «Назад», its announcements alone too under their own one way back; widened, the list and the
// page stand side by side again.
TEST_F(Community, TheFamiliesSectionShowsTheListOrAPageWholeInANarrowWindow)
{
    Person& anna = person("anna");
    startAndSignIn(anna);
    const Element main = waitFor(anna, named("frame", "VAMO"), 30s);
    resize(anna, main, 420, 720);

    step("anna opens «Фамилии» in the narrow window: the list alone");
    click(anna, button("Фамилии"));
    const Element row = waitFor(anna, Query{"list item", "Петровы,", true}, 30s);
    expectInside(main, row, "the row of «Петровы»");
    EXPECT_FALSE(find(anna, named("label", "Выберите фамилию слева"))) << "the hub beside the list";
    capture(main, "families-list-420");

    step("anna opens «Петровы»: the page alone, under «Назад»");
    click(anna, row);
    waitFor(anna, button("Назад"), 20s);
    waitGone(anna, Query{"list item", "Петровы,", true});
    const Element announcements = waitFor(anna, button("Объявления"), 30s);
    expectInside(main, announcements, "«Объявления» of the hub");
    expectInside(main, waitFor(anna, button("Голосования")), "«Голосования» of the hub");
    expectInside(main, waitFor(anna, Query{"push button", "Открыть фамильное древо", false}), "the tree's button");
    capture(main, "families-page-420");

    step("anna opens the family's announcements: alone and whole");
    click(anna, announcements);
    const Element item = waitFor(anna, Query{"list item", "дачный сезон", true}, 30s);
    expectInside(main, item, "an announcement");
    capture(main, "families-announcements-420");

    step("the announcements have one way back, their header's, to the family's page; its «Назад» brings "
         "the list back; anna opens «Петровы» again");
    EXPECT_FALSE(find(anna, button("Назад"))) << "the section's «Назад» over a page pushed on the family's";
    click(anna, button("Назад (Esc)"));
    waitFor(anna, button("Объявления"), 20s);
    waitGone(anna, Query{"list item", "дачный сезон", true});
    click(anna, button("Назад"));
    waitFor(anna, Query{"list item", "Петровы,", true}, 20s);
    click(anna, Query{"list item", "Петровы,", true});
    waitFor(anna, button("Объявления"), 30s);

    step("anna widens the window: the list and the page side by side");
    resize(anna, main, 1100, 720);
    waitFor(anna, Query{"list item", "Петровы,", true}, 20s);
    waitFor(anna, button("Объявления"), 20s);
    EXPECT_FALSE(find(anna, button("Назад"))) << "«Назад» in the wide section";
    capture(main, "families-wide");

    step("narrowed again the page stays alone; «Назад» brings the list back");
    resize(anna, main, 420, 720);
    waitGone(anna, Query{"list item", "Петровы,", true});
    click(anna, button("Назад"));
    waitFor(anna, Query{"list item", "Петровы,", true}, 20s);
    waitGone(anna, button("Объявления"));
    capture(main, "families-back-420");
    key(anna, "ctrl+q");
    EXPECT_EQ(waitForExit(anna), 0);
}

} // namespace
} // namespace qelt::e2e
