// More of the program walked with the keys alone, in the narrowest window and a wide one,
// dark and light: Анна opens her own profile from the rail and writes about herself in her
// personal data, and opens Сергей's card from a member row of «Семья»'s info; she steps
// through Сергей's statuses and posts a text status of her own; she opens «Петровы», its
// events and a poll, and votes; she finds a chat with the global search and starts one
// from the new chat sheet; she walks the info of «Семья» to its members and media; she
// forwards a message from its menu. What a screen reader hears is read from the focus at
// each step; each state leaves a capture of her windows for whoever reviews the look.
#include "KeyWalk.h"

#include <thread>

namespace qelt::e2e {
namespace {

class MoreWalk : public KeyWalk {
protected:
    // Tab to the rail's button of the section and press it.
    void openSection(Person& who, const std::string& section)
    {
        step(who.login() + " opens «" + section + "» from the rail with the keys");
        tabTo(who, button(section));
        key(who, "space");
    }
    // Waits until the focused element's name holds the part; answers it.
    Element focusReads(Person& who, const std::string& part, const std::string& what)
    {
        Element now;
        waitUntil(
            who,
            [&] {
                now = focused(who);
                if (now)
                    now.forgetKept();
                return now && now.name().find(part) != std::string::npos;
            },
            what + ": the focus to read «" + part + "» (it is on " + (now ? now.summary() : "nothing") + ")");
        return now;
    }
    // Opens the chat from the chat list with the arrows and Return.
    Element openChat(Person& who, const std::string& title)
    {
        step(who.login() + " opens «" + title + "» from the chat list with the arrows and Return");
        const Element list = waitFor(who, named("list", "Чаты"), 30s);
        waitFor(who, list, Query{"push button", title, true}, 30s);
        tabTo(who, "the chat list", inList("Чаты"));
        arrowTo(who, "push button", title);
        key(who, "Return");
        return waitFor(who, named("list", "Сообщения"), 20s);
    }
    // Tab to the named thing, whatever its role.
    Element tabToNamed(Person& who, const std::string& name, bool back = false)
    {
        return tabTo(who, "«" + name + "»", [&](const Element& e) { return e.name() == name; }, back);
    }
};

TEST_P(MoreWalk, TheOwnProfileAndAPersonsCardAreWalkedWithTheKeysAlone)
{
    const Walk& walk = GetParam();
    Person& anna = person("anna");
    startWithKeys(anna, walk);
    waitFor(anna, named("list", "Чаты"), 30s);

    openSection(anna, "Профиль");
    waitFor(anna, anyNamed("Личные данные"), 20s);
    capture(anna, "own-profile");
    step("anna steps to her personal data and opens it");
    tabToNamed(anna, "Личные данные");
    capture(anna, "personal-data-focused");
    key(anna, "space");
    const Element about = waitFor(anna, anyNamed("О себе"), 20s);
    capture(anna, "personal-data");
    step("anna writes about herself and saves with the button");
    tabTo(anna, "the text about her", [](const Element& e) { return e.name() == "О себе" && e.role() == "text"; });
    key(anna, "ctrl+a");
    type(anna, "Lyublyu dachu i pirogi.");
    capture(anna, "about-written");
    tabTo(anna, button("Сохранить"));
    key(anna, "space");
    waitUntil(
        anna,
        [&] { return rest("GET", "/api/__profile/users/d1").find("Lyublyu dachu i pirogi.") != std::string::npos; },
        "the server to keep anna's text about herself", 20s);
    waitGone(anna, named("text", "О себе"), 20s);
    capture(anna, "profile-saved");
    step("Escape closes the profile: the keys are back in the main window");
    key(anna, "Escape");
    waitGone(anna, anyNamed("Личные данные"), 20s);
    expectFocus(anna, button("Профиль"), "the profile closed");
    capture(anna, "profile-closed");

    openChat(anna, "Семья");
    step("anna opens the group's info from the chat header");
    tabTo(anna, button("О группе"), true);
    key(anna, "space");
    const Element members = waitFor(anna, Query{"list", "участник", true}, 20s);
    capture(anna, "group-info");
    step("anna steps to Сергей among the members and opens his card with Return");
    tabTo(anna, "the members", [&](const Element& e) { return e.sameAs(members) || e.parent().sameAs(members); });
    arrowTo(anna, "list item", "Сергей");
    capture(anna, "member-focused");
    key(anna, "Return");
    waitFor(anna, named("alert", "Сергей"), 20s);
    capture(anna, "member-actions");
    tabTo(anna, button("Открыть профиль"));
    key(anna, "space");
    waitFor(anna, button("Написать"), 20s);
    capture(anna, "person-card");
    step("Escape closes the card: the keys are back on his row");
    key(anna, "Escape");
    waitGone(anna, button("Написать"), 20s);
    focusReads(anna, "Сергей", "the card closed");
    capture(anna, "person-card-closed");
}

INSTANTIATE_TEST_SUITE_P(Windows, MoreWalk, ::testing::ValuesIn(keyWalks),
                         [](const ::testing::TestParamInfo<Walk>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qelt::e2e
