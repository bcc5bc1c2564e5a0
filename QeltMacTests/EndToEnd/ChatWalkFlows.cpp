// A chat walked with the keys alone, as a person who uses no pointer walks it, in the
// narrowest window the program allows and a wide one, dark and light: Сергей writes and
// deletes through the server while Анна's program shows it live; Анна opens the chat from
// the list, answers (pending, then sent), edits, reacts to and deletes her own message, and
// goes back to the list. From a running call she goes to its chat and hangs up. What a screen
// reader hears is read from the tree at each step; each state leaves a capture of her windows
// in the flow's output folder for whoever reviews the look.
#include "Flow.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <ostream>
#include <regex>
#include <sstream>
#include <thread>

namespace qelt::e2e {
namespace {

struct Walk {
    const char* name;
    int width;
    int height;
    bool dark;
};

// Named by its name in the test's name and its failures.
void PrintTo(const Walk& walk, std::ostream* out)
{
    *out << walk.name;
}

// The main window's least size, and a wide desk's.
const Walk walks[] = {
    {"NarrowDark", 380, 480, true},
    {"NarrowLight", 380, 480, false},
    {"WideDark", 1500, 800, true},
    {"WideLight", 1500, 800, false},
};

class ChatWalk : public Flow, public ::testing::WithParamInterface<Walk> {
protected:
    // A call of the server's REST as another person's program makes it; answers the body.
    std::string rest(const std::string& method, const std::string& path, const std::string& json = {},
                     const std::string& token = {})
    {
        const std::string out = workFolder() + "/rest-" + std::to_string(++m_calls) + ".json";
        std::vector<std::string> argv{"curl", "-s", "-X", method, "-o", out, "-H", "Content-Type: application/json"};
        if (!token.empty())
            argv.insert(argv.end(), {"-H", "Authorization: Bearer " + token});
        if (!json.empty())
            argv.insert(argv.end(), {"--data-binary", json});
        argv.push_back(server().baseURL() + path);
        Process curl("curl", argv, baseEnvironment(), workFolder() + "/curl.log");
        if (curl.waitExit(10s) != 0)
            throw std::runtime_error("curl " + method + " " + path + " failed");
        std::ifstream file(out);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    static std::string field(const std::string& json, const std::string& name)
    {
        std::smatch found;
        if (!std::regex_search(json, found, std::regex("\"" + name + "\"\\s*:\\s*\"([^\"]*)\"")))
            throw std::runtime_error("no " + name + " in " + json);
        return found[1];
    }

    std::string signInByREST(const std::string& login)
    {
        const DemoLogin& account = demoLogin(login);
        return field(rest("POST", "/api/auth/login",
                          "{\"identifier\":\"" + account.login + "\",\"password\":\"" + account.password + "\"}"),
                     "accessToken");
    }

    // The appearance chosen in the settings window, reached by its shortcut and walked with Tab.
    void chooseTheme(Person& who, bool dark)
    {
        key(who, "ctrl+comma");
        const Element settings = waitFor(who, named("filler", "Настройки"));
        tabTo(who, button("Оформление"));
        key(who, "space");
        const std::string mode = dark ? "Всегда тёмная" : "Всегда светлая";
        const Element choice = tabTo(who, anyNamed(mode));
        key(who, "space");
        waitUntil(
            who,
            [&] {
                const double ground = luminance(contrastIn(desktop().input().capture(), settings.extents()).ground);
                return dark ? ground < 0.2 : ground > 0.6;
            },
            "the settings window to turn " + std::string(dark ? "dark" : "light") + " after «" + mode + "»");
        key(who, "Escape");
        waitGone(who, named("filler", "Настройки"));
    }

    // The element that has the keyboard's focus in the person's windows.
    Element focused(Person& who)
    {
        const Element app = who.application();
        if (!app)
            return {};
        std::vector<Element> stack;
        for (const Element& window : windowsOf(app))
            stack.push_back(window);
        std::size_t seen = 0;
        while (!stack.empty() && seen++ < 4000) {
            const Element element = stack.back();
            stack.pop_back();
            if (element.focused() && element.role() != "frame" && element.role() != "filler") {
                // A list with the focus names the row it is on: the deepest focused one.
                Element deepest = element;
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

    void expectFocus(Person& who, const Query& query, const std::string& what)
    {
        Element now;
        waitUntil(
            who, [&] { return (now = focused(who)) && query.matches(now); },
            what + ": the focus on " + query.describe() + " (it is on " + (now ? now.summary() : "nothing") + ")",
            10s);
    }

    // The list itself or one of its rows.
    static std::function<bool(const Element&)> inList(const std::string& name)
    {
        return [name](const Element& e) {
            return (e.role() == "list" && e.name() == name) || e.parent().name() == name;
        };
    }

    // Tab (or Shift+Tab) until the focus is on what matches, as a person steps to a control.
    Element tabTo(Person& who, const std::string& what, const std::function<bool(const Element&)>& wanted,
                  bool back = false, int most = 30)
    {
        std::string path;
        for (int turn = 0; turn <= most; ++turn) {
            std::this_thread::sleep_for(200ms);
            const Element now = focused(who);
            if (now && wanted(now))
                return now;
            path += "\n  " + (now ? now.summary() : std::string("nothing"));
            key(who, back ? "shift+Tab" : "Tab");
        }
        fail(&who, "Tab did not reach " + what + "; the focus went:" + path);
    }
    Element tabTo(Person& who, const Query& query, bool back = false)
    {
        return tabTo(who, query.describe(), [&](const Element& e) { return query.matches(e); }, back);
    }

    // A capture of the person's windows for the review of the look, named by the state it shows.
    void capture(Person& who, const std::string& state)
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
            if (right > left)
                box = {left - 8, top - 30, right - left + 16, bottom - top + 38};
        }
        desktop().input().screenshot(outputFolder() + "/" + std::to_string(++m_captures) + "-" + state + ".png", box);
    }

    // The feed's row whose name says all the parts.
    Element bubble(Person& who, const Element& feed, const std::vector<std::string>& parts,
                   std::chrono::milliseconds timeout = 20s)
    {
        Element found;
        std::string wanted;
        for (const std::string& part : parts)
            wanted += " «" + part + "»";
        waitUntil(
            who,
            [&] {
                for (const Element& row : feed.children()) {
                    if (row.role() != "list item" || !row.showing())
                        continue;
                    const std::string name = row.name();
                    if (std::all_of(parts.begin(), parts.end(),
                                    [&](const std::string& p) { return name.find(p) != std::string::npos; })) {
                        found = row;
                        return true;
                    }
                }
                return false;
            },
            "a message reading" + wanted, timeout);
        return found;
    }

    void bubbleGone(Person& who, const Element& feed, const std::string& part)
    {
        waitUntil(
            who,
            [&] {
                for (const Element& row : feed.children())
                    if (row.role() == "list item" && row.showing() && row.name().find(part) != std::string::npos)
                        return false;
                return true;
            },
            "the message «" + part + "» to go from the feed");
    }

    // Opens the focused message's menu with the menu key and picks the entry with arrows and Return.
    void chooseInMenu(Person& who, const std::vector<std::string>& path)
    {
        key(who, "Menu");
        for (const std::string& entry : path) {
            waitFor(who, named("menu item", entry), 10s);
            expectFocusInMenu(who, entry);
            key(who, "Return");
        }
    }

    // Down through the open menu until its entry is the chosen one.
    void expectFocusInMenu(Person& who, const std::string& entry)
    {
        for (int turn = 0; turn < 20; ++turn) {
            std::this_thread::sleep_for(150ms);
            const Element item = find(who, named("menu item", entry));
            if (item && (item.selected() || item.focused()))
                return;
            key(who, "Down");
        }
        fail(&who, "the arrows did not reach «" + entry + "» in the menu");
    }

    // The message the arrows are on in the feed, once it is the one that reads the part.
    void arrowTo(Person& who, const std::string& role, const std::string& part, const char* arrow = "Down")
    {
        for (int turn = 0; turn < 30; ++turn) {
            std::this_thread::sleep_for(150ms);
            const Element now = focused(who);
            if (now && now.role() == role && now.name().find(part) != std::string::npos)
                return;
            key(who, arrow);
        }
        const Element now = focused(who);
        fail(&who, "the arrows did not reach the message «" + part + "»; the focus is on "
                       + (now ? now.summary() : std::string("nothing")));
    }

    int m_calls = 0;
    int m_captures = 0;
};

class ChatWalkFromACall : public ChatWalk {};

TEST_P(ChatWalk, AChatIsWalkedWithTheKeysAlone)
{
    const Walk& walk = GetParam();
    Person& anna = person("anna");
    const std::string sergey = signInByREST("sergey");
    const std::string chat = "/api/chats/dm-sergey";

    step("anna starts the program and signs in with the keys");
    anna.startApp();
    expectFocus(anna, named("text", "Телефон или логин"), "the sign-in page opens");
    type(anna, "anna");
    tabTo(anna, named("password text", "Пароль"));
    type(anna, demoLogin("anna").password);
    key(anna, "Return");
    waitGone(anna, button("Войти"), 30s);
    const Element window = waitFor(anna, named("frame", "VAMO"), 30s);
    resize(anna, window, walk.width, walk.height);
    step(std::string("anna chooses the ") + (walk.dark ? "dark" : "light") + " theme with the keys");
    chooseTheme(anna, walk.dark);
    const Element list = waitFor(anna, named("list", "Чаты"), 30s);
    waitFor(anna, list, Query{"push button", "Сергей", true}, 30s);
    capture(anna, "chat-list");

    step("sergey writes while anna's chat list shows");
    rest("POST", chat + "/messages", "{\"text\":\"Аня, ты дома? Заеду за ключами.\"}", sergey);
    waitFor(anna, list, Query{"push button", "Заеду за ключами.", true}, 20s);
    capture(anna, "list-row-with-new-message");

    step("anna reaches the chat list with Tab and opens Сергей's chat with the arrows and Return");
    tabTo(anna, "the chat list", inList("Чаты"));
    arrowTo(anna, "push button", "Сергей");
    capture(anna, "list-row-focused");
    key(anna, "Return");
    const Element feed = waitFor(anna, named("list", "Сообщения"), 20s);
    bubble(anna, feed, {"Сергей", "Заеду за ключами."});
    step("the chat is marked read once anna sees it");
    waitUntil(
        anna, [&] { return rest("GET", chat + "/read-state", {}, sergey).find("\"peerReadAt\":\"") != std::string::npos; },
        "sergey's server to hear that anna read the chat");
    capture(anna, "chat-open");

    step("sergey writes again into the open chat");
    const std::string second =
        field(rest("POST", chat + "/messages", "{\"text\":\"Буду через десять минут.\"}", sergey), "id");
    bubble(anna, feed, {"Сергей", "Буду через десять минут."});
    // A narrow window shows the chat in the list's place; a wide one both.
    const bool side = list.showing();
    if (side)
        waitFor(anna, list, Query{"push button", "Буду через десять минут.", true}, 20s);
    capture(anna, "live-message-in-open-chat");

    step("anna answers from the composer, which took the keys when the chat opened: pending, then sent");
    expectFocus(anna, named("text", "Сообщение"), "the chat opened");
    rest("POST", "/api/__room/delay", "{\"path\":\"" + chat + "/messages\",\"method\":\"POST\",\"ms\":2500}");
    type(anna, "Да, жду тебя.");
    key(anna, "Return");
    bubble(anna, feed, {"Вы", "Да, жду тебя.", "отправляется"}, 5s);
    capture(anna, "own-message-pending");
    bubble(anna, feed, {"Вы", "Да, жду тебя.", "отправлено"});
    expectFocus(anna, named("text", "Сообщение"), "after the send");
    capture(anna, "own-message-sent");

    step("anna edits her message from its menu");
    tabTo(anna, "the messages", inList("Сообщения"), true);
    arrowTo(anna, "list item", "Да, жду тебя.", "Up");
    chooseInMenu(anna, {"Редактировать"});
    expectFocus(anna, named("text", "Сообщение"), "the edit begins");
    key(anna, "ctrl+a");
    type(anna, "Да, жду тебя дома.");
    capture(anna, "editing");
    key(anna, "Return");
    bubble(anna, feed, {"Вы", "Да, жду тебя дома.", "изменено"});
    capture(anna, "edited");

    step("anna reacts to Сергей's message from its menu");
    tabTo(anna, "the messages", inList("Сообщения"), true);
    arrowTo(anna, "list item", "Буду через десять минут.", "Up");
    chooseInMenu(anna, {"Реакция", "👍"});
    const Element theirs = bubble(anna, feed, {"Буду через десять минут."});
    waitFor(anna, theirs, Query{"", "👍 1", true}, 10s);
    capture(anna, "reaction");

    step("anna deletes her own message from its menu");
    arrowTo(anna, "list item", "Да, жду тебя дома.", "Down");
    chooseInMenu(anna, {"Удалить"});
    step("the question starts on «Отмена»; anna steps to «Удалить»");
    expectFocus(anna, button("Отмена"), "the question opens");
    capture(anna, "delete-question");
    tabTo(anna, button("Удалить"));
    key(anna, "Return");
    bubbleGone(anna, feed, "Да, жду тебя дома.");
    capture(anna, "own-message-deleted");

    step("sergey deletes his message; anna's open chat and list let it go");
    rest("DELETE", chat + "/messages/" + second, {}, sergey);
    bubbleGone(anna, feed, "Буду через десять минут.");
    if (side)
        waitGone(anna, Query{"push button", "Буду через десять минут.", true}, 20s);
    capture(anna, "their-message-deleted");

    step("anna closes the chat with Escape: the list is back with the focus on its row");
    key(anna, "Escape");
    expectFocus(anna, Query{"push button", "Сергей, Аня, ты дома? Заеду за ключами.", true}, "the chat closed");
    capture(anna, "back-in-the-list");
}

// From a running call back to the chat with the other person, all with the keys.
TEST_F(ChatWalkFromACall, TheChatOpensFromARunningCallWithTheKeysAlone)
{
    Person& anna = person("anna");
    Person& sergey = person("sergey");
    anna.startSoundServer(false);
    sergey.startSoundServer(false);
    startAndSignIn(anna);
    startAndSignIn(sergey);
    waitFor(sergey, Query{"push button", "Анна", true}, 30s);

    step("anna opens Сергей's chat and calls him from its header with the keys");
    const Element list = waitFor(anna, named("list", "Чаты"), 30s);
    waitFor(anna, list, Query{"push button", "Сергей", true}, 30s);
    tabTo(anna, "the chat list", inList("Чаты"));
    arrowTo(anna, "push button", "Сергей");
    key(anna, "Return");
    waitFor(anna, named("list", "Сообщения"), 20s);
    tabTo(anna, button("Позвонить"), true);
    key(anna, "space");
    const Element screen = waitFor(anna, named("filler", "Звонок"), 20s);
    const auto inScreen = [&](const Element& e) {
        for (Element up = e; up; up = up.parent())
            if (up.sameAs(screen))
                return true;
        return false;
    };
    step("the call screen takes the keys as it opens");
    waitUntil(anna, [&] { return inScreen(focused(anna)); }, "the focus in the call screen", 10s);
    step("sergey answers");
    click(sergey, button("Принять"), 30s);
    waitFor(anna, button("Завершить"), 30s);
    capture(anna, "call-running");

    step("anna steps to «Открыть переписку» and presses it");
    tabTo(anna, button("Открыть переписку, звонок продолжится"));
    key(anna, "space");

    step("the chat with Сергей is in the main window, its composer with the keys, the call goes on");
    const Element window = waitFor(anna, named("frame", "VAMO"));
    const Element feed = waitFor(anna, window, named("list", "Сообщения"), 20s);
    waitFor(anna, feed, Query{"list item", "Во сколько ужин?", true}, 20s);
    expectFocus(anna, named("text", "Сообщение"), "the chat opened from the call");
    waitFor(anna, window, button("Вернуться к звонку"));
    capture(anna, "chat-from-call");

    step("anna hangs up with the call's shortcut from the chat");
    key(anna, "ctrl+shift+e");
    waitGone(anna, button("Вернуться к звонку"), 10s);
    waitGone(sergey, button("Завершить"), 10s);
}

INSTANTIATE_TEST_SUITE_P(Windows, ChatWalk, ::testing::ValuesIn(walks),
                         [](const ::testing::TestParamInfo<Walk>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qelt::e2e
