// More of the program walked with the keys alone, in the narrowest window and a wide one,
// dark and light: Анна opens her own profile from the rail and writes about herself in her
// personal data, and opens Сергей's card from a member row of «Семья»'s info; she steps
// through Сергей's statuses and opens a new status of her own, picking its photo; she opens
// «Петровы», its events and a poll, and votes; she finds a chat with the global search and
// starts one from the new chat sheet; she walks the info of «Семья» to its members and media;
// she forwards a message from its menu. What a screen reader hears is read from the focus at
// each step; each state leaves a capture of her windows for whoever reviews the look.
#include "KeyWalk.h"

#include <thread>

namespace qelt::e2e {
namespace {

// Walks profiles, statuses, families, search, group info and forwarding by keyboard, once for each
// entry of keyWalks. A test starts anna's program for its Walk, moves the focus with Tab and the
// arrows, and acts with Return or Space. Keys go to whatever holds the focus, so waits and focus
// checks stand between opening something and typing into it, and again after closing it, to show
// that the focus came back. Where an action must reach the server, such as a vote or a forward,
// the test also polls it over REST.
class MoreWalk : public KeyWalk {
protected:
    // Tab to the named thing, whatever its role.
    Element tabToNamed(Person& who, const std::string& name, bool back = false)
    {
        // The name must be equal as a whole, unlike the partial matches of many queries here; the
        // role is left open for rows whose role does not matter to the walk.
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
    // Name and role are both asked for, because the select-all and the typing that follow must
    // land in the edit field and not on something else named «О себе».
    tabTo(anna, "the text about her", [](const Element& e) { return e.name() == "О себе" && e.role() == "text"; });
    // Selects what is already written, so that the typing replaces it instead of adding to it.
    key(anna, "ctrl+a");
    type(anna, "Lyublyu dachu i pirogi.");
    capture(anna, "about-written");
    tabTo(anna, button("Сохранить"));
    key(anna, "space");
    // The server is asked until its copy of the profile holds the new words; what the window shows
    // would not prove that they were saved.
    waitUntil(
        anna,
        [&] { return rest("GET", "/api/__profile/users/d1").find("Lyublyu dachu i pirogi.") != std::string::npos; },
        "the server to keep anna's text about herself", 20s);
    waitGone(anna, named("text", "О себе"), 20s);
    capture(anna, "profile-saved");
    step("Escape closes the profile: the keys are back in the main window");
    key(anna, "Escape");
    waitGone(anna, anyNamed("Личные данные"), 20s);
    // The focus must return to the button that opened the profile, not merely to somewhere in the
    // main window.
    expectFocus(anna, button("Профиль"), "the profile closed");
    capture(anna, "profile-closed");

    openChat(anna, "Семья");
    step("anna opens the group's info from the chat header");
    tabTo(anna, button("О группе"), true);
    key(anna, "space");
    // Part of a word is enough to find the list whatever its count: «участник» is in «1 участник»,
    // «3 участника» and «5 участников» alike.
    const Element members = waitFor(anna, Query{"list", "участник", true}, 20s);
    capture(anna, "group-info");
    step("anna steps to Сергей among the members and opens his card with Return");
    // Tab may stop on the list itself or on one of its rows; either will do, as the arrows go on
    // from there.
    tabTo(anna, "the members", [&](const Element& e) { return e.sameAs(members) || e.parent().sameAs(members); });
    arrowTo(anna, "list item", "Сергей");
    capture(anna, "member-focused");
    key(anna, "Return");
    // Return on a member's row brings up a question with actions first; the card opens from its
    // «Открыть профиль».
    waitFor(anna, named("alert", "Сергей"), 20s);
    capture(anna, "member-actions");
    tabTo(anna, button("Открыть профиль"));
    key(anna, "space");
    waitFor(anna, button("Написать"), 20s);
    capture(anna, "person-card");
    step("Escape closes the card: the keys are back on his row");
    key(anna, "Escape");
    waitGone(anna, button("Написать"), 20s);
    // With the card gone, the focus has to be on the row it was opened from, so the member's name
    // is what gets read.
    focusReads(anna, "Сергей", "the card closed");
    capture(anna, "person-card-closed");
}

TEST_P(MoreWalk, StatusesAreSteppedThroughAndANewStatusIsOpenedWithTheKeysAlone)
{
    const Walk& walk = GetParam();
    Person& anna = person("anna");
    const std::string photo = anna.folder() + "/home/sunset.png";
    writePhoto(photo, "#d9822b");
    startWithKeys(anna, walk);
    waitFor(anna, named("list", "Чаты"), 30s);

    openSection(anna, "Статусы");
    const Element statuses = waitFor(anna, named("list", "Статусы"), 30s);
    waitFor(anna, statuses, Query{"list item", "Сергей", true}, 30s);
    step("anna opens Сергей's statuses with Return on his row and holds them with Space");
    tabTo(anna, "the statuses", inList("Статусы"));
    arrowTo(anna, "list item", "Сергей");
    key(anna, "Return");
    // The button with the person's name tells whose statuses are on show; the same sign follows
    // the arrows to «Мария» and back.
    waitFor(anna, Query{"push button", "Сергей Смирнов", true}, 20s);
    key(anna, "space");
    // The button offering to go on is the proof that Space has held the status.
    waitFor(anna, button("Продолжить (пробел)"), 10s);
    capture(anna, "status-held");
    step("the right arrow goes on to the next person's statuses, the left one back");
    key(anna, "Right");
    waitFor(anna, Query{"push button", "Мария", true}, 20s);
    capture(anna, "next-persons-status");
    key(anna, "Left");
    waitFor(anna, Query{"push button", "Сергей Смирнов", true}, 20s);
    capture(anna, "back-to-the-first");
    step("Escape closes the viewer: the keys are back on the statuses");
    key(anna, "Escape");
    // Only the «(пробел)» part is matched, so the wait does not depend on which wording the button
    // bears when the viewer closes.
    waitGone(anna, Query{"push button", "(пробел)", true}, 20s);
    expectFocus(anna, inList("Статусы"), "the viewer closed");
    capture(anna, "viewer-closed");

    step("anna opens a new status with the keys");
    tabTo(anna, button("Выложить статус"));
    key(anna, "space");
    // The button may lead to a menu or straight to the dialog, so the wait ends on whichever
    // appears first.
    waitUntil(
        anna,
        [&] { return find(anna, named("menu item", "Фото или ролик…")) || find(anna, named("dialog", "Новый статус")); },
        "the way to a new status");
    // Only the menu needs another key. Its item must have the focus before Return is pressed, or
    // the key would go elsewhere; when the dialog came directly, this step is passed over.
    if (find(anna, named("menu item", "Фото или ролик…"))) {
        expectFocusInMenu(anna, "Фото или ролик…");
        key(anna, "Return");
    }
    waitFor(anna, named("dialog", "Новый статус"), 20s);
    capture(anna, "new-status");
    expectFocus(anna, button("Выбрать файл…"), "the new status opened: the keys on its first control");
    step("anna picks a photo in the file dialog with the keys: the sheet takes them back on the caption");
    key(anna, "space");
    waitFor(anna, named("dialog", "Фото или ролик до 30 секунд"), 20s);
    // The path is typed blind into the focus, so the name field must have it first.
    expectFocus(anna, named("text", "Имя файла:"), "the file dialog opened: the keys on its name field");
    type(anna, photo);
    key(anna, "Return");
    waitGone(anna, named("dialog", "Фото или ролик до 30 секунд"), 20s);
    // The focus lands on the caption and not back on «Выбрать файл…», which shows that the sheet
    // has taken the photo.
    expectFocus(anna, named("text", "Подпись к фотографии"), "the file dialog closed with a photo");
    capture(anna, "new-status-with-photo");
    step("Escape closes the new status unpublished: the keys are back in the section");
    key(anna, "Escape");
    waitGone(anna, named("dialog", "Новый статус"), 20s);
    // The focus returns to the button in the section, also when a menu stood between it and the
    // sheet.
    expectFocus(anna, button("Выложить статус"), "the new status closed");
    capture(anna, "new-status-closed");
}

TEST_P(MoreWalk, AFamilysEventsAndAPollAreWalkedAndAVoteIsCastWithTheKeysAlone)
{
    const Walk& walk = GetParam();
    Person& anna = person("anna");
    startWithKeys(anna, walk);
    waitFor(anna, named("list", "Чаты"), 30s);

    openSection(anna, "Фамилии");
    // The comma belongs to the match: the row's name goes on after «Петровы», and a longer word
    // with the same beginning is not taken for it.
    waitFor(anna, Query{"list item", "Петровы,", true}, 30s);
    capture(anna, "families");
    step("anna steps to «Петровы» and opens the family with Return");
    tabTo(anna, "«Петровы»", [](const Element& e) { return e.role() == "list item" || e.role() == "list"; });
    arrowTo(anna, "list item", "Петровы,");
    key(anna, "Return");
    waitFor(anna, button("Мероприятия"), 20s);
    capture(anna, "family");

    step("anna opens the family's events");
    tabTo(anna, button("Мероприятия"));
    key(anna, "space");
    waitFor(anna, Query{"", "Пироги на даче у бабушки", true}, 30s);
    capture(anna, "events");
    // True for everything but the two rail buttons named here: a focused «Чаты» button fails,
    // while «Голосования» or a list row passes. It tells that the focus moved into the section
    // without fixing on which control.
    const auto inSection = [](const Element& e) {
        return e.role() != "push button" || (e.name() != "Чаты" && e.name() != "Фамилии");
    };
    expectFocus(anna, inSection, "the events opened: the keys in them, not on the rail");
    step("Tab takes her to the calendar; the arrows go to the day of the pies");
    tabTo(anna, "the calendar", inList("Календарь"));
    capture(anna, "calendar-focused");
    step("Escape goes back to the family; anna opens its polls");
    key(anna, "Escape");
    // This wait has to come before the focus check, because inSection holds inside the events as
    // well and would pass before they had closed.
    waitGone(anna, named("list", "Календарь"), 20s);
    expectFocus(anna, inSection, "the events closed: the keys on the family, not on the rail");
    tabTo(anna, button("Голосования"));
    key(anna, "space");
    waitFor(anna, Query{"", "Что готовим на дачу?", true}, 30s);
    expectFocus(anna, inSection, "the polls opened: the keys in them");
    capture(anna, "polls");
    step("Tab takes her through the poll's options to «Плов»; Space votes");
    tabTo(anna, "«Плов»", [](const Element& e) { return e.role() == "radio button" && e.name() == "Плов"; });
    capture(anna, "poll-option-focused");
    key(anna, "space");
    // The answer's myOptionId belongs to whoever asks, so the polls are read with anna's own
    // token.
    const std::string token = signInByREST("anna");
    waitUntil(
        anna,
        [&] {
            return rest("GET", "/api/polls?familyId=fam-petrov", {}, token).find("\"myOptionId\":\"po-menu-2\"")
                != std::string::npos;
        },
        "the server to count anna's vote for «Плов»");
    // After the server's count, the screen must show it too: the chosen option's name now carries
    // «Ваш голос».
    waitFor(anna, Query{"radio button", "Ваш голос", true}, 20s);
    capture(anna, "voted");
}

TEST_P(MoreWalk, TheGlobalSearchAndTheNewChatSheetOpenChatsWithTheKeysAlone)
{
    const Walk& walk = GetParam();
    Person& anna = person("anna");
    startWithKeys(anna, walk);
    waitFor(anna, named("list", "Чаты"), 30s);

    step("anna opens the search with Ctrl+F and looks for a message");
    key(anna, "ctrl+f");
    expectFocus(anna, [](const Element& e) { return e.role() == "text"; }, "the search opened");
    capture(anna, "search-open");
    type(anna, "youtu");
    waitFor(anna, Query{"list item", "youtu", true}, 30s);
    capture(anna, "search-found");
    step("the arrows take her to the message found, Return opens its chat");
    // Down takes the focus out of the search field and onto the result, where Return can open it.
    key(anna, "Down");
    expectFocus(anna, Query{"list item", "youtu", true}, "the message found");
    capture(anna, "search-hit-focused");
    key(anna, "Return");
    const Element feed = waitFor(anna, named("list", "Сообщения"), 20s);
    // The search result matches the same query, so the look is kept inside the chat's own list:
    // only a message there shows that the chat opened.
    waitFor(anna, feed, Query{"list item", "youtu", true}, 20s);
    capture(anna, "search-chat-open");

    step("anna opens the new chat sheet with Ctrl+N and looks for Сергей by his login");
    key(anna, "ctrl+n");
    expectFocus(anna, [](const Element& e) { return e.role() == "text"; }, "the new chat sheet opened");
    capture(anna, "new-chat");
    type(anna, "sergey");
    // She is typing a login, but the person found is offered under the full name.
    waitFor(anna, button("Сергей Смирнов"), 30s);
    capture(anna, "new-chat-found");
    step("Tab takes her to Сергей among the people found, Return opens his chat");
    tabTo(anna, button("Сергей Смирнов"));
    capture(anna, "new-chat-person-focused");
    key(anna, "Return");
    waitFor(anna, named("list", "Сообщения"), 20s);
    waitFor(anna, button("О контакте"), 20s);
    // Return must leave the focus in the message field, so that she can write at once without
    // another Tab.
    expectFocus(anna, named("text", "Сообщение"), "the chat opened from the sheet");
    capture(anna, "new-chat-open");
}

TEST_P(MoreWalk, AGroupsInfoIsWalkedToItsMembersAndMediaWithTheKeysAlone)
{
    const Walk& walk = GetParam();
    Person& anna = person("anna");
    startWithKeys(anna, walk);
    waitFor(anna, named("list", "Чаты"), 30s);

    openChat(anna, "Семья");
    step("anna opens the group's info from the chat header");
    tabTo(anna, button("О группе"), true);
    capture(anna, "title-focused");
    key(anna, "space");
    const Element members = waitFor(anna, Query{"list", "участник", true}, 20s);
    capture(anna, "group-info");
    step("anna steps to the members and down to Дмитрий");
    tabTo(anna, "the members", [&](const Element& e) { return e.sameAs(members) || e.parent().sameAs(members); });
    arrowTo(anna, "list item", "Дмитрий");
    capture(anna, "member-focused");
    step("anna opens the media from the info");
    // The true turns Tab backwards, from the members up to the media button.
    tabTo(anna, button("Медиа, ссылки и документы"), true);
    key(anna, "space");
    waitFor(anna, anyNamed("Раздел"), 20s);
    capture(anna, "media");
    step("Escape goes back to the info, and again closes it: the keys are on the title");
    key(anna, "Escape");
    // The info must be back before the second Escape, which is meant for the info and not for the
    // media above it.
    waitFor(anna, button("Медиа, ссылки и документы"), 20s);
    key(anna, "Escape");
    waitGone(anna, Query{"list", "участник", true}, 20s);
    expectFocus(anna, button("О группе"), "the info closed");
    capture(anna, "info-closed");
}

TEST_P(MoreWalk, AMessageIsForwardedFromItsMenuWithTheKeysAlone)
{
    const Walk& walk = GetParam();
    Person& anna = person("anna");
    const std::string sergey = signInByREST("sergey");
    const std::string text = "Vstrechaemsya u vokzala v sem'.";
    // The text goes into the JSON as it stands: the apostrophe in it does no harm, but a double
    // quote or a backslash would break the body. It is posted before anna's program starts, so it
    // is waiting in the chat when she opens it.
    rest("POST", "/api/chats/dm-sergey/messages", "{\"text\":\"" + text + "\"}", sergey);
    startWithKeys(anna, walk);
    waitFor(anna, named("list", "Чаты"), 30s);

    const Element feed = openChat(anna, "Сергей");
    waitFor(anna, feed, Query{"list item", text, true}, 20s);
    step("anna forwards Сергей's message from its menu");
    tabTo(anna, "the messages", inList("Сообщения"), true);
    // The list is walked upwards from where Tab entered it, until the row holding the text has the
    // focus.
    arrowTo(anna, "list item", text, "Up");
    chooseInMenu(anna, {"Переслать"});
    const Element sheet = waitFor(anna, named("dialog", "Получатели"), 20s);
    expectFocus(anna, [](const Element& e) { return e.role() == "text"; }, "the recipients opened");
    capture(anna, "recipients");
    step("anna looks for «Семья», ticks it and sends");
    type(anna, "Семья");
    // Looked for inside the sheet, since the main window behind it has a «Семья» chat of its own.
    waitFor(anna, sheet, Query{"list item", "Семья", true}, 20s);
    capture(anna, "recipients-found");
    step("Tab takes her from the search to the chat found; Space ticks it");
    // The name is compared whole, so a chat whose name merely contains «Семья» is not ticked by
    // the Space that follows.
    tabTo(anna, "«Семья» among the chats", [](const Element& e) {
        return e.role() == "list item" && e.name() == "Семья";
    });
    key(anna, "space");
    // The number in the button counts the ticked chats: «Отправить (1)», matched whole, means that
    // one is ticked and no more.
    waitFor(anna, sheet, Query{"push button", "Отправить (1)", false}, 10s);
    capture(anna, "recipient-ticked");
    tabTo(anna, button("Отправить (1)"));
    key(anna, "space");
    waitGone(anna, named("dialog", "Получатели"), 30s);
    // The text was posted only to the chat of the two, so finding it in the family's chat, read
    // with Сергей's token, shows that the forward arrived.
    waitUntil(
        anna, [&] { return rest("GET", "/api/chats/family/messages", {}, sergey).find(text) != std::string::npos; },
        "the server to have the message in «Семья»");
    // The focus goes back to the message whose menu began the forward, not to the chat it was sent
    // to.
    expectFocus(anna, Query{"list item", text, true}, "the recipients closed");
    capture(anna, "forwarded");
}

// A new entry in keyWalks adds a run of all six tests. Its name becomes the end of the test's
// name, so googletest needs it to be unique and made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Windows, MoreWalk, ::testing::ValuesIn(keyWalks),
                         [](const ::testing::TestParamInfo<Walk>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qelt::e2e
