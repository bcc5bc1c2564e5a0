// The rest of the program walked with the keys alone, in the narrowest window and a wide one,
// dark and light: Анна signs in at the password form (a wrong password first), leaves a draft
// and a search behind, signs out from the settings and Сергей signs in at the same desk with
// nothing of hers showing; Анна calls Сергей from their chat's header, he answers from the
// incoming panel, she mutes and unmutes and hangs up, and both logs show the call; Анна walks
// a family's tree person by person and opens a card; she changes the theme and the text size
// with a chat open; Дмитрий publishes in his channel and deletes the post after the question.
// What a screen reader hears is read from the focus at each step; each state leaves a capture.
#include "KeyWalk.h"

#include <thread>

namespace qelt::e2e {
namespace {

// Runs once for each Walk, which gives the window's size and the theme. The helpers find things by
// role, name and place in the accessibility tree, as a screen reader would, except groundOf, which
// looks at pixels.
class LastWalk : public KeyWalk {
protected:
    // Climbs from the element to the root. An element counts as inside itself, so a caller that
    // wants only what lies below the container must rule the container out; an empty element is
    // inside nothing.
    static bool inside(const Element& element, const Element& container)
    {
        for (Element up = element; up; up = up.parent())
            if (up.sameAs(container))
                return true;
        return false;
    }

    // Tab to the button of that name within the container.
    Element tabToWithin(Person& who, const Element& container, const std::string& name, bool back = false)
    {
        // For names that appear more than once on the screen: the settings and the question after
        // them both have a «Выйти», and only the one within the container is accepted. The
        // container's summary goes into the message so that a timeout tells which one was meant.
        return tabTo(who, "«" + name + "» in " + container.summary(), [&](const Element& e) {
            return e.role() == "push button" && e.name() == name && inside(e, container);
        }, back);
    }

    // Needs a signed-in person and leaves the sign-in page open with the keys in the login field.
    // The next person's login can therefore be typed straight away, without a Tab.
    void signOutWithKeys(Person& who)
    {
        openSection(who, "Настройки");
        step(who.login() + " signs out from the settings with the keys");
        tabTo(who, button("Выйти"));
        capture(who, "sign-out-focused");
        key(who, "space");
        // The question is kept as the container for the next step, because the button just pressed
        // has the same name as the one that confirms.
        const Element question = waitFor(who, named("alert", "Выйти из аккаунта?"), 20s);
        capture(who, "sign-out-question");
        tabToWithin(who, question, "Выйти");
        key(who, "space");
        waitFor(who, button("Войти"), 30s);
        expectFocus(who, named("text", "Телефон или логин"), "the sign-in page back after the sign-out");
    }

    double groundOf(const Element& window)
    {
        // Measures the window's area in a capture of the display, so it sees the colour really
        // drawn there, whatever the program reports. A light ground gives a high value, a dark one
        // a low value.
        return luminance(contrastIn(desktop().input().capture(), window.extents()).ground);
    }
};

TEST_P(LastWalk, ASignInAndASignOutAreWalkedWithTheKeysAndTheNextPersonSeesNothingOfTheFirst)
{
    const Walk& walk = GetParam();
    // One Person serves both logins. The folders, the keyring and the running program stay the
    // same across the sign-out, which is what lets anything kept from anna show up for sergey.
    Person& desk = person("anna");
    step("anna starts the program: the keys are in the login field");
    desk.startApp();
    expectFocus(desk, named("text", "Телефон или логин"), "the sign-in page opens");
    capture(desk, "sign-in");
    step("Return with both fields empty sends nothing and says what is missing");
    key(desk, "Return");
    // Return in the login field goes on to the password; there it asks for both.
    expectFocus(desk, named("password text", "Пароль"), "Return in the empty login field");
    key(desk, "Return");
    waitFor(desk, showingText("Введите телефон или логин"), 10s);
    waitFor(desk, showingText("Введите пароль"), 10s);
    capture(desk, "sign-in-empty");

    step("anna types her login and a wrong password; Return signs in and the server refuses");
    // Goes backwards, since the previous Return left the keys in the password field, which comes
    // after the login.
    tabTo(desk, named("text", "Телефон или логин"), true);
    type(desk, "anna");
    key(desk, "Return");
    expectFocus(desk, named("password text", "Пароль"), "Return in the login field");
    type(desk, "ne-tot-parol");
    key(desk, "Return");
    waitFor(desk, showingText("Неверный логин или пароль"), 20s);
    capture(desk, "sign-in-refused");
    step("after the refusal the keys stay in the password field and the login is kept");
    expectFocus(desk, named("password text", "Пароль"), "the refusal shown");
    waitFor(desk, Query{"text", "Телефон или логин", false}, 5s);
    // The field is compared as a whole, so a login that was cut or typed twice fails as well.
    if (find(desk, named("text", "Телефон или логин")).text() != "anna")
        fail(&desk, "the login typed was not kept after the refusal");

    step("anna types her password over the wrong one and signs in with Return");
    // The refused password may still be in the field; selecting it makes the typing replace it
    // instead of adding to it.
    key(desk, "ctrl+a");
    type(desk, demoLogin("anna").password);
    key(desk, "Return");
    waitGone(desk, button("Войти"), 30s);
    const Element window = waitFor(desk, named("frame", "VAMO"), 30s);
    resize(desk, window, walk.width, walk.height);
    chooseTheme(desk, walk.dark);
    waitFor(desk, Query{"push button", "Мария Ивановна", true}, 30s);
    capture(desk, "signed-in");

    // The first word of this draft is what the later checks look for, in the lists and in sergey's
    // composer; change them together.
    const std::string draft = "Chernovik dlya Sergeya";
    openChat(desk, "Сергей");
    step("anna leaves a draft in Сергей's chat");
    expectFocus(desk, named("text", "Сообщение"), "the chat opened");
    type(desk, draft);
    capture(desk, "draft");
    step("anna finds a message with the search and opens it, so the search keeps it among the recent");
    key(desk, "ctrl+f");
    // Accepts any text field, so it relies on ctrl+f having moved the keys to the search.
    expectFocus(desk, [](const Element& e) { return e.role() == "text"; }, "the search opened");
    type(desk, "youtu");
    waitFor(desk, Query{"list item", "youtu", true}, 30s);
    // Down takes the keys from the search field to the found message, so Return opens that
    // message.
    key(desk, "Down");
    expectFocus(desk, Query{"list item", "youtu", true}, "the message found");
    key(desk, "Return");
    waitFor(desk, Query{"list item", "youtu", true}, 20s);

    signOutWithKeys(desk);
    capture(desk, "signed-out");
    step("the sign-in page after her is empty: nothing of her login is left for the next person");
    // Read once without waiting, because signOutWithKeys has already seen the keys arrive in this
    // field.
    if (const std::string left = find(desk, named("text", "Телефон или логин")).text();
        left.find("anna") != std::string::npos)
        fail(&desk, "the login field holds \"" + left + "\" after the sign-out");

    step("sergey signs in at the same desk with the keys");
    // Typed where the sign-out left the keys. The first Return moves on to the password and the
    // second sends the form, as the earlier steps showed.
    type(desk, "sergey");
    key(desk, "Return");
    type(desk, demoLogin("sergey").password);
    key(desk, "Return");
    waitGone(desk, button("Войти"), 30s);
    // Waits for a chat of his own before looking for traces of hers: in a list that has not loaded
    // yet, their absence would prove nothing.
    waitFor(desk, Query{"push button", "Анна", true}, 30s);
    capture(desk, "second-person");
    // Her mother is in his family too: the mother's statuses and families are his to see.
    const auto nothingOfHers = [&](const std::string& where, bool chatsOnly = true) {
        // Looks once for each of the four texts and fails on the first found, so the page must
        // have settled before the call. The full «Анна Смирнова» is used because plain «Анна» is a
        // chat sergey rightly has. With chatsOnly false the mother's name is skipped and three are
        // left.
        for (const std::string hers : {"Мария Ивановна", "Анна Смирнова", "Chernovik", "youtu"}) {
            if (!chatsOnly && hers == "Мария Ивановна")
                continue;
            if (Element left = find(desk, showingText(hers)))
                fail(&desk, where + ": anna's \"" + hers + "\" still shows: " + left.summary());
        }
    };
    nothingOfHers("sergey's chat list");

    openChat(desk, "Анна");
    step("sergey's composer in the chat with Анна holds nothing of her draft");
    expectFocus(desk, named("text", "Сообщение"), "the chat opened");
    // The composer is checked apart from the call below, since a draft is the field's text and may
    // not be part of a name.
    if (find(desk, named("text", "Сообщение")).text().find("Chernovik") != std::string::npos)
        fail(&desk, "anna's draft is in sergey's composer");
    nothingOfHers("sergey's chat with Анна");
    capture(desk, "second-person-chat");

    step("sergey's search shows nothing anna looked for");
    key(desk, "ctrl+f");
    expectFocus(desk, [](const Element& e) { return e.role() == "text"; }, "the search opened");
    // There is no event to wait for when nothing should appear, so a second is given for late
    // results to come in.
    std::this_thread::sleep_for(1s);
    nothingOfHers("sergey's search");
    capture(desk, "second-person-search");
    key(desk, "Escape");

    openSection(desk, "Фамилии");
    std::this_thread::sleep_for(1s);
    // Families may name the mother, hence false here and for the statuses; the draft, the search
    // and anna's full name must still be missing.
    nothingOfHers("sergey's families", false);
    openSection(desk, "Статусы");
    waitFor(desk, named("list", "Статусы"), 30s);
    nothingOfHers("sergey's statuses", false);
    capture(desk, "second-person-statuses");
}

TEST_P(LastWalk, ACallIsMadeAnsweredMutedAndEndedWithTheKeys)
{
    const Walk& walk = GetParam();
    Person& anna = person("anna");
    Person& sergey = person("sergey");
    // Both sound servers start before the programs, which learn of them only from the environment
    // they are started with. No microphone source is asked for.
    anna.startSoundServer(false);
    sergey.startSoundServer(false);
    startWithKeys(sergey, walk);
    // His log is opened before the call and left open, so the check at the end shows that a list
    // already on the screen takes in the new call.
    openSection(sergey, "Звонки");
    const Element hisLog = waitFor(sergey, named("list", "Звонки"), 30s);
    startWithKeys(anna, walk);

    openChat(anna, "Сергей");
    step("anna calls Сергей from the chat's header");
    // Backwards, because the chat opens with the keys in the message field and the header comes
    // before it.
    tabTo(anna, button("Позвонить"), true);
    key(anna, "space");
    waitFor(anna, named("filler", "Звонок"), 20s);
    capture(anna, "calling");

    step("sergey's incoming panel takes the keys; he steps to «Принять» and answers with Space");
    waitFor(sergey, button("Принять"), 30s);
    capture(sergey, "incoming");
    tabTo(sergey, button("Принять"));
    capture(sergey, "incoming-answer-focused");
    key(sergey, "space");
    // Both sides must offer to hang up before the call counts as running; one side alone could
    // still be connecting.
    waitFor(anna, button("Завершить"), 30s);
    waitFor(sergey, button("Завершить"), 30s);
    capture(anna, "call-running");

    step("anna mutes her microphone with its button and a screen reader hears it off");
    // The button is found by a part of its name, and the element is kept so that the following
    // steps can tell whether it is still the same one.
    const Element mute = tabTo(anna, "the microphone", [](const Element& e) {
        return e.role() == "push button" && e.name().find("Отключить звук") != std::string::npos;
    });
    key(anna, "space");
    // The spoken state follows the key press with a delay, so it is polled. The message is a
    // callable because a plain string would be built before the wait and could only tell the old
    // state.
    waitUntil(
        anna, [&] { mute.forgetKept(); return mute.summary().find("микрофон выключен") != std::string::npos; },
        [&] { return "the microphone to read as off (it reads " + mute.summary() + ")"; }, 10s);
    // The keys must still be on the very same element. The next Space is sent without a Tab and
    // would otherwise land somewhere else.
    expectFocus(anna, [&](const Element& e) { return e.sameAs(mute); }, "the microphone muted");
    capture(anna, "muted");
    step("Space again unmutes it");
    key(anna, "space");
    waitUntil(
        anna, [&] { mute.forgetKept(); return mute.summary().find("микрофон включён") != std::string::npos; },
        [&] { return "the microphone to read as on (it reads " + mute.summary() + ")"; }, 10s);
    capture(anna, "unmuted");

    step("anna steps to «Завершить» and ends the call; sergey's call goes");
    tabTo(anna, button("Завершить"));
    key(anna, "space");
    // Both ends are watched: hanging up on anna's side has to close the call on sergey's without a
    // key from him.
    waitGone(anna, button("Завершить"), 10s);
    waitGone(sergey, button("Завершить"), 10s);
    capture(anna, "call-ended");

    step("sergey's open log shows the call from Анна, and his keys reach it");
    // Searched within the list kept from before the call, so «Анна» elsewhere in his window does
    // not count.
    waitFor(sergey, hisLog, Query{"list item", "Анна", true}, 20s);
    tabTo(sergey, "his calls", inList("Звонки"));
    focusReads(sergey, "Анна", "the newest call in his log");
    capture(sergey, "his-log");
    openSection(anna, "Звонки");
    // Unlike his, her log is opened only after the call, so this covers a list that is filled on
    // opening.
    const Element log = waitFor(anna, named("list", "Звонки"), 30s);
    step("anna's log shows the outgoing call, and the keys reach it");
    tabTo(anna, "the calls", inList("Звонки"));
    focusReads(anna, "Сергей", "the newest call");
    waitFor(anna, log, Query{"list item", "Исходящий", true}, 20s);
    capture(anna, "her-log");
}

TEST_P(LastWalk, AFamilysTreeIsWalkedPersonByPersonWithTheKeys)
{
    const Walk& walk = GetParam();
    Person& anna = person("anna");
    startWithKeys(anna, walk);
    waitFor(anna, named("list", "Чаты"), 30s);

    openSection(anna, "Фамилии");
    waitFor(anna, Query{"list item", "Петровы,", true}, 30s);
    step("anna opens «Петровы» and its tree with the keys");
    // Tab may stop on the list itself or on one of its items, so both roles are accepted and the
    // arrows do the rest.
    tabTo(anna, "«Петровы»", [](const Element& e) { return e.role() == "list item" || e.role() == "list"; });
    arrowTo(anna, "list item", "Петровы,");
    key(anna, "Return");
    tabTo(anna, button("Открыть фамильное древо"));
    key(anna, "space");
    const Element canvas = waitFor(anna, anyNamed("Живое древо"), 30s);
    capture(anna, "tree");

    step("Tab takes her into the tree, from person to person");
    // The canvas is ruled out by name because inside() counts it as within itself, and a focus on
    // it would pass for a person. An element without a name is passed over too, since a reader
    // would have nothing to say.
    const Element first = tabTo(anna, "a person of the tree", [&](const Element& e) {
        return !e.sameAs(canvas) && inside(e, canvas) && !e.name().empty();
    });
    // The names are copied out because the later steps recognise a person by name, after the focus
    // has moved away and come back.
    const std::string firstName = first.name();
    capture(anna, "tree-person-focused");
    key(anna, "Tab");
    Element second;
    waitUntil(
        anna,
        [&] {
            // The element is stored from within the condition, so once the wait is over second is
            // the one that passed: within the canvas, not the canvas itself, and with another name
            // than the first.
            second = focused(anna);
            return second && inside(second, canvas) && !second.sameAs(canvas) && second.name() != firstName;
        },
        "Tab to go on to the next person after " + firstName);
    const std::string secondName = second.name();
    step("the person the keys are on shows whole in the canvas, however narrow the window");
    const auto wholeInCanvas = [&](const Element& card) {
        // All four edges are compared, and touching counts as whole. With a canvas from x 100 and
        // 300 wide, the right limit is 400: a card at 310 that is 90 wide ends at 400 and passes,
        // one at 320 ends at 410 and fails.
        const Rect r = card.extents(), box = canvas.extents();
        return r.x >= box.x && r.y >= box.y && r.x + r.width <= box.x + box.width && r.y + r.height <= box.y + box.height;
    };
    // Polled, because the view may still be moving when the focus has already arrived.
    waitUntil(
        anna, [&] { second.forgetKept(); return wholeInCanvas(second); },
        [&] { return secondName + " to show whole in " + canvas.summary() + " (it is at " + second.summary() + ")"; },
        5s);
    step("Shift+Tab goes back to the first");
    key(anna, "shift+Tab");
    focusReads(anna, firstName, "the person before");
    key(anna, "Tab");
    focusReads(anna, secondName, "the next person again");
    capture(anna, "tree-next-person");

    step("Return opens the person's card; Escape closes it and the keys are back on the person");
    key(anna, "Return");
    // The card is recognised by where the focus is: on some element, but no longer within the
    // canvas. An empty focus does not count, so the moment between the two is waited out.
    waitUntil(
        anna, [&] { const Element now = focused(anna); return now && !inside(now, canvas); },
        "the person's card to take the keys", 20s);
    capture(anna, "tree-card");
    key(anna, "Escape");
    focusReads(anna, secondName, "the card closed");
    capture(anna, "tree-card-closed");
}

TEST_P(LastWalk, TheThemeAndTheTextSizeChangeTheOpenChatAtOnce)
{
    const Walk& walk = GetParam();
    Person& anna = person("anna");
    const Element window = startWithKeys(anna, walk);
    const Element feed = openChat(anna, "Семья");
    // An empty name matches whatever message comes first, as only its height matters.
    const Element row = waitFor(anna, feed, Query{"list item", "", true}, 20s);
    // Both measures are taken before the settings open; the later waits compare with them or
    // report them.
    const double groundBefore = groundOf(window);
    const int heightBefore = row.extents().height;
    capture(anna, "chat-before");

    step("anna opens the appearance and picks the other theme");
    key(anna, "ctrl+comma");
    waitFor(anna, named("frame", "Настройки"));
    tabTo(anna, button("Оформление"));
    key(anna, "space");
    // Picks the opposite of the theme the walk began with, so there is a change to see in either
    // case.
    tabTo(anna, anyNamed(walk.dark ? "Всегда светлая" : "Всегда тёмная"));
    key(anna, "space");
    step("the open chat behind the settings takes the theme at once");
    waitUntil(
        anna,
        [&] {
            const double now = groundOf(window);
            // The limits lie apart on purpose of a clear result: a dark walk must go above 0.6 and
            // a light one below 0.2. A ground of 0.4, halfway through a change, satisfies neither
            // and the wait goes on.
            return walk.dark ? now > 0.6 : now < 0.2;
        },
        [&] { return "the chat's window to turn " + std::string(walk.dark ? "light" : "dark") + " (its ground was "
                     + std::to_string(groundBefore) + ", is " + std::to_string(groundOf(window)) + ")"; });
    capture(anna, "theme-switched");

    step("anna steps to the text size and makes it larger with the arrow");
    tabTo(anna, named("slider", "Размер текста"));
    capture(anna, "text-size-focused");
    key(anna, "Right");
    key(anna, "Right");
    // The same message is measured again and must be strictly higher than before: 40 to 46 passes,
    // 40 to 40 keeps waiting. This ties the slider to the chat behind the settings, not just to
    // the settings' own text.
    waitUntil(
        anna, [&] { row.forgetKept(); return row.extents().height > heightBefore; },
        [&] { return "the chat's message to grow (it was " + std::to_string(heightBefore) + " high, is "
                     + std::to_string(row.extents().height) + ")"; });
    capture(anna, "text-larger");
    step("Escape closes the settings; the keys are back in the chat");
    key(anna, "Escape");
    waitGone(anna, named("frame", "Настройки"));
    // Any element of the chat's window will do; what matters is that the focus is not lost along
    // with the closed window.
    expectFocus(anna, [&](const Element& e) { return inside(e, window); }, "the settings closed");
    capture(anna, "settings-closed");
}

TEST_P(LastWalk, APostIsPublishedAndDeletedInTheOwnChannelWithTheKeys)
{
    const Walk& walk = GetParam();
    Person& dima = person("dima");
    const Element window = startWithKeys(dima, walk);
    const std::string text = "Subbotnik na dache v 10";
    step("dima opens his «Новости семьи» from the chat list");
    const Element list = waitFor(dima, named("list", "Чаты"), 30s);
    // Waits for the channel to be in the list before stepping, since the arrows can only reach an
    // item that has loaded.
    waitFor(dima, list, Query{"push button", "Новости семьи,", true}, 30s);
    tabTo(dima, "the chat list", inList("Чаты"));
    arrowTo(dima, "push button", "Новости семьи,");
    key(dima, "Return");
    const Element posts = waitFor(dima, named("list", "Публикации канала"), 30s);
    capture(dima, "channel");

    step("dima opens a new post with the keys and writes it");
    tabTo(dima, button("Новая публикация"));
    key(dima, "space");
    // Kept for two uses: to limit the search for «Опубликовать» to the sheet, and to see later
    // that the sheet has gone.
    const Element sheet = waitFor(dima, named("dialog", "Новая публикация"), 20s);
    expectFocus(dima, named("text", "Текст публикации"), "the new post opened");
    type(dima, text);
    capture(dima, "post-written");
    tabToWithin(dima, sheet, "Опубликовать");
    key(dima, "space");
    // Looks for a list item within the channel's posts, so the same text still standing in the
    // sheet's field is not taken for the published post.
    waitFor(dima, posts, Query{"list item", text, true}, 30s);
    waitUntil(
        dima, [&] { return sheet.extents().empty(); }, "the new post's sheet to close", 10s);
    // The server is asked directly, with a sign-in apart from the program's, so a post shown only
    // on the screen does not pass. The same token serves for the check after the deletion.
    const std::string token = signInByREST("dima");
    waitUntil(
        dima, [&] { return rest("GET", "/api/channels/news/posts", {}, token).find(text) != std::string::npos; },
        "the server to have the post");
    step("the sheet closed: the keys are back in the channel");
    expectFocus(dima, [&](const Element& e) { return inside(e, window); },
                "the new post published");
    capture(dima, "published");

    step("dima steps to his post and deletes it from its menu");
    tabTo(dima, "the posts", inList("Публикации канала"));
    arrowTo(dima, "list item", text);
    capture(dima, "post-focused");
    chooseInMenu(dima, {"Удалить"});
    const Element question = waitFor(dima, named("alert", "Удалить публикацию?"), 20s);
    capture(dima, "delete-question");
    // Limited to the question, because the menu entry chosen a moment ago carries the same word.
    tabToWithin(dima, question, "Удалить");
    key(dima, "space");
    waitGone(dima, named("alert", "Удалить публикацию?"), 10s);
    waitGone(dima, Query{"list item", text, true}, 20s);
    // The reverse of the check after publishing: the post may leave the screen before the server
    // has dropped it, so the server's list is polled until the text is missing.
    waitUntil(
        dima, [&] { return rest("GET", "/api/channels/news/posts", {}, token).find(text) == std::string::npos; },
        "the server to have let the post go");
    // The item that had the keys no longer exists, so they must have moved to the list or to
    // something in it for the person to go on from there.
    expectFocus(dima, inList("Публикации канала"), "the post deleted: the keys on the posts");
    capture(dima, "deleted");
}

// The walk's name becomes part of the test's name, so each one has to be unique and made of
// letters, digits or underscores only, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Windows, LastWalk, ::testing::ValuesIn(keyWalks),
                         [](const ::testing::TestParamInfo<Walk>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qelt::e2e
