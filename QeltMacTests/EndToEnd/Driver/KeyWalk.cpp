/*
 * Walks the program with key presses alone and judges the outcome from the accessibility tree and
 * the screen's pixels. The stepping methods share one loop: pause, look where the focus or the
 * menu's choice is, stop if it is the wanted place, else press one more key, and fail after a
 * bounded number of turns. startWithKeys comes first, since the later steps need a running,
 * signed-in program. The REST calls go through curl, apart from the program under test. Two
 * counters number the answer files and the captures.
 */
#include "KeyWalk.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace qelt::e2e {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Walk;
// elsewhere the parameter would be printed as raw bytes.
void PrintTo(const Walk& walk, std::ostream* out)
{
    *out << walk.name;
}

const Walk keyWalks[4] = {
    {"NarrowDark", 380, 480, true},
    {"NarrowLight", 380, 480, false},
    {"WideDark", 1500, 800, true},
    {"WideLight", 1500, 800, false},
};

std::string KeyWalk::rest(const std::string& method, const std::string& path, const std::string& json,
                          const std::string& token)
{
    // A new file for each call, so a body left by an earlier call is never read as this one's
    // answer.
    const std::string out = workFolder() + "/rest-" + std::to_string(++m_calls) + ".json";
    // The arguments reach curl without a shell, so the quotes in the JSON need no escaping.
    // Without curl's fail option an HTTP error status still exits with 0: the caller then gets the
    // error's body and not an exception.
    std::vector<std::string> argv{"curl", "-s", "-X", method, "-o", out, "-H", "Content-Type: application/json"};
    if (!token.empty())
        argv.insert(argv.end(), {"-H", "Authorization: Bearer " + token});
    if (!json.empty())
        argv.insert(argv.end(), {"--data-binary", json});
    argv.push_back(server().baseURL() + path);
    Process curl("curl", argv, baseEnvironment(), workFolder() + "/curl.log");
    // After 10 s without an exit the answer is nullopt, which also differs from 0, so a timeout
    // throws as well and the destructor of Process ends curl.
    if (curl.waitExit(10s) != 0)
        throw std::runtime_error("curl " + method + " " + path + " failed");
    std::ifstream file(out);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string KeyWalk::field(const std::string& json, const std::string& name)
{
    // Matches text and does not parse: the name may sit at any depth, the value has to be a quoted
    // string, and it comes back raw, with escapes undecoded. From {"accessToken": "abc"} the
    // answer is abc; a number or null under that name throws.
    std::smatch found;
    if (!std::regex_search(json, found, std::regex("\"" + name + "\"\\s*:\\s*\"([^\"]*)\"")))
        throw std::runtime_error("no " + name + " in " + json);
    return found[1];
}

std::string KeyWalk::signInByREST(const std::string& login)
{
    const DemoLogin& account = demoLogin(login);
    return field(rest("POST", "/api/auth/login",
                      "{\"identifier\":\"" + account.login + "\",\"password\":\"" + account.password + "\"}"),
                 "accessToken");
}

Element KeyWalk::startWithKeys(Person& who, const Walk& walk)
{
    step(who.login() + " starts the program and signs in with the keys");
    who.startApp();
    // The login is typed without a Tab before it, so the focus has to be in that field already.
    expectFocus(who, named("text", "Телефон или логин"), "the sign-in page opens");
    type(who, who.login());
    tabTo(who, named("password text", "Пароль"));
    type(who, demoLogin(who.login()).password);
    key(who, "Return");
    waitGone(who, button("Войти"), 30s);
    const Element window = waitFor(who, named("frame", "VAMO"), 30s);
    resize(who, window, walk.width, walk.height);
    step(who.login() + " chooses the " + (walk.dark ? "dark" : "light") + " theme with the keys");
    chooseTheme(who, walk.dark);
    return window;
}

void KeyWalk::chooseTheme(Person& who, bool dark)
{
    key(who, "ctrl+comma");
    const Element settings = waitFor(who, named("frame", "Настройки"));
    tabTo(who, button("Оформление"));
    key(who, "space");
    const std::string mode = dark ? "Всегда тёмная" : "Всегда светлая";
    tabTo(who, anyNamed(mode));
    key(who, "space");
    // The theme is read from the screen, from the commonest pixel in the settings window's box.
    // Black measures 0 and white 1; a ground of 0.4 counts as neither theme, so the wait goes on
    // until the change is plain.
    waitUntil(
        who,
        [&] {
            const double ground = luminance(contrastIn(desktop().input().capture(), settings.extents()).ground);
            return dark ? ground < 0.2 : ground > 0.6;
        },
        "the settings window to turn " + std::string(dark ? "dark" : "light") + " after «" + mode + "»");
    key(who, "Escape");
    // focused() searches all windows of the program, so the settings have to be gone before the
    // next step asks for the focus.
    waitGone(who, named("frame", "Настройки"));
}

// Searches the windows' showing elements depth first with a stack of its own. The answer is an
// empty Element when the program is not there or nothing in it has the focus.
Element KeyWalk::focused(Person& who)
{
    const Element app = who.application();
    if (!app)
        return {};
    std::vector<Element> stack;
    for (const Element& window : windowsOf(app))
        stack.push_back(window);
    // Bounds the search: once 4000 elements have been looked at without a find, it counts as no
    // focus.
    std::size_t seen = 0;
    while (!stack.empty() && seen++ < 4000) {
        const Element element = stack.back();
        stack.pop_back();
        // A frame or filler that reports the focus is passed over, but its children are still
        // pushed, so the control inside it is found.
        if (element.focused() && element.role() != "frame" && element.role() != "filler") {
            // A list with the focus names the row it is on: the deepest focused one.
            Element deepest = element;
            // Goes down one level per pass, to the first focused child, and ends at a level that
            // has none. A focused list with a focused row gives the row.
            for (bool deeper = true; deeper;) {
                deeper = false;
                for (const Element& child : deepest.children())
                    // A text field's viewport shares its focus; the field is what is heard.
                    if (child.showing() && child.focused() && child.role() != "filler") {
                        deepest = child;
                        deeper = true;
                        break;
                    }
            }
            return deepest;
        }
        for (Element& child : element.children())
            if (child.showing())
                stack.push_back(std::move(child));
    }
    return {};
}

void KeyWalk::expectFocus(Person& who, const Query& query, const std::string& what)
{
    expectFocus(who, [&](const Element& e) { return query.matches(e); }, what + ": the focus on " + query.describe());
}

void KeyWalk::expectFocus(Person& who, const std::function<bool(const Element&)>& wanted, const std::string& what)
{
    Element now;
    // The message is a callable too: it reads the same variable the condition fills, so it can
    // name the element seen by the last poll.
    waitUntil(
        who, [&] { return (now = focused(who)) && wanted(now); },
        [&] { return what + " (it is on " + (now ? now.summary() : std::string("nothing")) + ")"; }, 10s);
}

std::function<bool(const Element&)> KeyWalk::inList(const std::string& name)
{
    // Both cases are needed, since focused() answers the row when a list has a focused one. Only
    // the direct parent's name is compared, so an element deeper inside a row does not match.
    return [name](const Element& e) { return (e.role() == "list" && e.name() == name) || e.parent().name() == name; };
}

Element KeyWalk::tabTo(Person& who, const std::string& what, const std::function<bool(const Element&)>& wanted,
                       bool back, int most)
{
    std::string path;
    // Looks before it presses, so a focus already in place gets no Tab. With most at 30 there are
    // 31 looks, and a control 30 Tabs away is still reached.
    for (int turn = 0; turn <= most; ++turn) {
        // Gives the program time to move the focus; a look taken too early would see the old
        // element and send one Tab too many.
        std::this_thread::sleep_for(200ms);
        const Element now = focused(who);
        if (now && wanted(now))
            return now;
        path += "\n  " + (now ? now.summary() : std::string("nothing"));
        key(who, back ? "shift+Tab" : "Tab");
    }
    fail(&who, "Tab did not reach " + what + "; the focus went:" + path);
}

Element KeyWalk::tabTo(Person& who, const Query& query, bool back)
{
    return tabTo(who, query.describe(), [&](const Element& e) { return query.matches(e); }, back);
}

Element KeyWalk::arrowTo(Person& who, const std::string& role, const std::string& part, const char* arrow)
{
    for (int turn = 0; turn < 30; ++turn) {
        std::this_thread::sleep_for(150ms);
        const Element now = focused(who);
        // The role has to be equal but the name only has to contain the part, so the first such
        // row on the way wins.
        if (now && now.role() == role && now.name().find(part) != std::string::npos)
            return now;
        key(who, arrow);
    }
    // Looks again after the last arrow, for the message only.
    const Element now = focused(who);
    fail(&who, "the arrows did not reach «" + part + "»; the focus is on "
                   + (now ? now.summary() : std::string("nothing")));
}

void KeyWalk::openSection(Person& who, const std::string& section)
{
    step(who.login() + " opens «" + section + "» from the rail with the keys");
    tabTo(who, button(section));
    key(who, "space");
}

Element KeyWalk::openChat(Person& who, const std::string& title)
{
    step(who.login() + " opens «" + title + "» from the chat list with the arrows and Return");
    const Element list = waitFor(who, named("list", "Чаты"), 30s);
    // Waits up to 30 s for the chat's row, because arrowTo pauses only about 4.5 s in all and
    // would run out while the list is still filling.
    waitFor(who, list, Query{"push button", title, true}, 30s);
    tabTo(who, "the chat list", inList("Чаты"));
    arrowTo(who, "push button", title);
    key(who, "Return");
    return waitFor(who, named("list", "Сообщения"), 20s);
}

Element KeyWalk::focusReads(Person& who, const std::string& part, const std::string& what)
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

// Needs the focus on the row whose menu is meant. Each entry but the last has to open a submenu,
// as the next one is waited for after Return; an empty path just opens the menu.
void KeyWalk::chooseInMenu(Person& who, const std::vector<std::string>& path)
{
    key(who, "Menu");
    for (const std::string& entry : path) {
        waitFor(who, named("menu item", entry), 10s);
        expectFocusInMenu(who, entry);
        key(who, "Return");
    }
}

void KeyWalk::expectFocusInMenu(Person& who, const std::string& entry)
{
    for (int turn = 0; turn < 20; ++turn) {
        std::this_thread::sleep_for(150ms);
        const Element item = find(who, named("menu item", entry));
        // Asks the entry itself for its state instead of using focused(); either being selected or
        // being focused counts. An entry chosen from the start gets no Down.
        if (item && (item.selected() || item.focused()))
            return;
        key(who, "Down");
    }
    fail(&who, "the arrows did not reach «" + entry + "» in the menu");
}

void KeyWalk::capture(Person& who, const std::string& state)
{
    std::filesystem::create_directories(outputFolder());
    std::this_thread::sleep_for(300ms);
    Rect box;
    if (const Element app = who.application()) {
        // The main window and what opened over it (a menu, a question).
        int left = 1 << 20, top = 1 << 20, right = 0, bottom = 0;
        for (const Element& window : windowsOf(app)) {
            const Rect r = window.extents();
            if (r.empty() || !window.showing())
                continue;
            left = std::min(left, r.x);
            top = std::min(top, r.y);
            right = std::max(right, r.x + r.width);
            bottom = std::max(bottom, r.y + r.height);
        }
        // Adds a margin of 8 pixels, 30 at the top. A 380 by 480 window at (100, 100) gives the
        // box {92, 70, 396, 518}.
        if (right > left)
            box = {left - 8, top - 30, right - left + 16, bottom - top + 38};
    }
    desktop().input().screenshot(outputFolder() + "/" + std::to_string(++m_captures) + "-" + state + ".png", box);
}

} // namespace qelt::e2e
