// The account's sections walked with the keys alone, in the narrowest window and a wide one,
// dark and light: Анна opens «Контакты» from the rail and Сергей's card from the list, looks
// for his calls in «Звонки» by name, and opens the notices' page in «Настройки»; Дмитрий, the
// server's administrator, reaches the complaints from the settings, steps to a complaint and
// leaves its message from the complaint's menu. What a screen reader hears is read from the focus at each step; each
// state leaves a capture of the person's windows for whoever reviews the look.
#include "KeyWalk.h"

#include <thread>

namespace qelt::e2e {
namespace {

class SectionsWalk : public KeyWalk {};

TEST_P(SectionsWalk, TheAccountsSectionsAreWalkedWithTheKeysAlone)
{
    const Walk& walk = GetParam();
    Person& anna = person("anna");
    startWithKeys(anna, walk);
    waitFor(anna, named("list", "Чаты"), 30s);

    openSection(anna, "Контакты");
    const Element people = waitFor(anna, named("list", "Люди"), 30s);
    waitFor(anna, people, Query{"list item", "Сергей", true}, 30s);
    capture(anna, "people");
    step("anna steps to Сергей in the list and opens his card with Return");
    tabTo(anna, "the people", inList("Люди"));
    arrowTo(anna, "list item", "Сергей");
    key(anna, "Return");
    waitFor(anna, button("Написать"), 20s);
    capture(anna, "person-card");

    openSection(anna, "Звонки");
    const Element log = waitFor(anna, named("list", "Звонки"), 30s);
    waitFor(anna, log, Query{"list item", "Сергей", true}, 30s);
    step("anna looks for Сергей's calls by name in the log's search");
    tabTo(anna, named("text", "Поиск звонков"));
    type(anna, "Серг");
    waitFor(anna, log, Query{"list item", "Сергей", true}, 20s);
    capture(anna, "calls-found");
    step("the arrows take her from the search into the calls found");
    tabTo(anna, "the calls", inList("Звонки"));
    focusReads(anna, "Сергей", "the first call found");
    capture(anna, "call-focused");

    openSection(anna, "Настройки");
    step("anna opens the notices' page among the settings");
    tabTo(anna, button("Уведомления"));
    key(anna, "space");
    waitFor(anna, anyNamed("Уведомления о новых сообщениях"), 20s);
    capture(anna, "notifications-page");
}

TEST_P(SectionsWalk, AComplaintIsClosedWithTheKeysAlone)
{
    const Walk& walk = GetParam();
    Person& dima = person("dima");
    const std::string olya = signInByREST("olya");
    const std::string text = "Kupite moi kursy, pishite v lichku";
    step("olya writes to «Семья», and sergey's complaint about it reaches the administrators");
    const std::string message =
        field(rest("POST", "/api/chats/family/messages", "{\"text\":\"" + text + "\"}", olya), "id");
    const std::string sergey = signInByREST("sergey");
    rest("POST", "/api/reports",
         "{\"targetType\":\"message\",\"targetId\":\"" + message + "\",\"reason\":\"spam\"}", sergey);

    startWithKeys(dima, walk);
    waitFor(dima, named("list", "Чаты"), 30s);
    openSection(dima, "Настройки");
    step("dima opens the complaints among the settings");
    tabTo(dima, button("Жалобы"));
    key(dima, "space");
    const Element reports = waitFor(dima, named("list", "Жалобы"), 30s);
    waitFor(dima, reports, Query{"", text, true}, 30s);
    capture(dima, "complaints");
    step("dima reaches the complaints with Tab and leaves the message from the complaint's menu");
    tabTo(dima, "the complaints", inList("Жалобы"));
    // A complaint is named by its kind and reason; what it is about is read after the name.
    for (int turn = 0; turn < 10; ++turn) {
        const Element now = focused(dima);
        if (now && now.role() == "list item" && now.summary().find(text) != std::string::npos)
            break;
        key(dima, "Down");
        std::this_thread::sleep_for(150ms);
    }
    focusReads(dima, "Сообщение · Спам или реклама", "the complaint about olya's message");
    ASSERT_NE(focused(dima).summary().find(text), std::string::npos);
    capture(dima, "complaint-focused");
    chooseInMenu(dima, {"Оставить"});
    waitFor(dima, showingText("Жалоба закрыта, содержимое оставлено"), 30s);
    waitGone(dima, Query{"", text, true});
    capture(dima, "complaint-closed");
}

INSTANTIATE_TEST_SUITE_P(Windows, SectionsWalk, ::testing::ValuesIn(keyWalks),
                         [](const ::testing::TestParamInfo<Walk>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qelt::e2e
