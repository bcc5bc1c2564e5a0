// Calls between two people, each with a program of their own: a call rings, is answered
// and hung up; both call logs show it; a missed call reaches the open log by itself; a
// minimised call comes back from the control the settings chose.
#include "Flow.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace qelt::e2e {
namespace {

class Calls : public Flow {
protected:
    static long since(std::chrono::steady_clock::time_point start)
    {
        const auto passed = std::chrono::steady_clock::now() - start;
        return long(std::chrono::duration_cast<std::chrono::milliseconds>(passed).count());
    }

    // From the chat with the person, as the header offers it: «Позвонить» or «Видеозвонок».
    void callFromChat(Person& caller, const std::string& peer, const std::string& how = "Позвонить")
    {
        step(caller.login() + " calls " + peer + " from their chat with «" + how + "»");
        click(caller, Query{"push button", peer, true}, 30s);
        waitFor(caller, named("list", "Сообщения"));
        click(caller, button(how));
    }

    void answer(Person& callee)
    {
        step(callee.login() + " answers the ringing call");
        click(callee, button("Принять"), 30s);
    }

    Element openLog(Person& who)
    {
        step(who.login() + " opens the calls section");
        click(who, button("Звонки"));
        return waitFor(who, named("list", "Звонки"));
    }

    void openChats(Person& who)
    {
        click(who, button("Чаты"));
        waitFor(who, named("list", "Чаты"));
    }

    // What the log's newest row reads (a group of like calls of the day says how many).
    static std::string newestRow(const Element& log)
    {
        for (const Element& row : log.children()) {
            if (row.role() == "list item" && row.showing())
                return row.name() + " " + row.text();
        }
        return {};
    }

    // Until the log's newest row is no longer what it was and reads all the parts.
    void waitForNewestRow(Person& who, const Element& log, const std::string& before,
                          const std::vector<std::string>& parts, std::chrono::milliseconds timeout)
    {
        std::string now;
        const auto reads = [&] {
            now = newestRow(log);
            if (now.empty() || now == before)
                return false;
            return std::all_of(parts.begin(), parts.end(), [&](const std::string& part) {
                return now.find(part) != std::string::npos;
            });
        };
        std::string wanted;
        for (const std::string& part : parts)
            wanted += " «" + part + "»";
        waitUntil(who, reads, "a new newest row in " + who.login() + "'s log reading" + wanted + " (it was «" + before
                                  + "», it is «" + now + "»)",
                  timeout);
    }
};

TEST_F(Calls, AnAnsweredCallEndsOnBothSidesAndBothLogsShowIt)
{
    Person& anna = person("anna");
    Person& sergey = person("sergey");
    // Anna's computer has a microphone, Sergey's a sound card without one.
    anna.startSoundServer(true);
    sergey.startSoundServer(false);
    startAndSignIn(anna);
    startAndSignIn(sergey);
    std::map<Person*, std::string> before;
    for (Person* who : {&anna, &sergey}) {
        before[who] = newestRow(openLog(*who));
        openChats(*who);
    }

    callFromChat(anna, "Сергей");
    answer(sergey);
    step("both see the running call");
    const Query end = button("Завершить");
    waitFor(anna, end, 30s);
    waitFor(sergey, end, 30s);
    step("sergey is told that nobody hears him, anna is not");
    waitFor(sergey, showingText("Микрофон не найден"), 10s);
    if (Element told = find(anna, showingText("Микрофон не найден")))
        fail(&anna, "anna has a microphone and was told she has none: " + told.summary());
    step("both programs play the call's sound");
    for (Person* who : {&anna, &sergey})
        waitUntil(*who, [&] { return who->playingStreams() > 0; }, who->login() + "'s program to play the call", 10s);

    step("anna hangs up; sergey's call window goes");
    click(anna, end);
    const auto hungUp = std::chrono::steady_clock::now();
    waitGone(anna, end);
    RecordProperty("nearSideCallWindowGoneMs", std::to_string(since(hungUp)));
    // The far side learns of the hang-up from the server at once; a window that lingers is a fault.
    waitGone(sergey, end, 4s);
    RecordProperty("farSideCallWindowGoneMs", std::to_string(since(hungUp)));
    step("sergey's program falls silent");
    waitUntil(sergey, [&] { return sergey.playingStreams() == 0; }, "sergey's program to play nothing", 4s);
    RecordProperty("farSideSilentMs", std::to_string(since(hungUp)));

    for (Person* who : {&anna, &sergey}) {
        const Element log = openLog(*who);
        const std::string peer = who == &anna ? "Сергей" : "Анна";
        const std::string kind = who == &anna ? "Исходящий" : "Входящий";
        step(who->login() + "'s log shows the call with " + peer);
        waitForNewestRow(*who, log, before[who], {peer, kind}, 30s);
    }
}

TEST_F(Calls, AMissedCallShowsInTheLogWithoutARefreshAndReadsAsMissed)
{
    Person& anna = person("anna");
    Person& sergey = person("sergey");
    sergey.startSoundServer(false);
    startAndSignIn(anna);
    startAndSignIn(sergey);
    const Element log = openLog(sergey);
    // The demo's own history may already hold a call from anna: only a change of the newest row counts.
    const std::string before = newestRow(log);

    callFromChat(anna, "Сергей");
    step("sergey's program rings; anna gives up before he answers");
    waitFor(sergey, button("Принять"), 30s);
    waitUntil(sergey, [&] { return sergey.playingStreams() > 0; }, "sergey's ringtone", 10s);
    click(anna, button("Завершить"));
    const auto gaveUp = std::chrono::steady_clock::now();
    // The ringing stops with the call: an alert or a ringtone left on is a fault.
    waitGone(sergey, button("Принять"), 4s);
    RecordProperty("farSideAlertGoneMs", std::to_string(since(gaveUp)));
    waitUntil(sergey, [&] { return sergey.playingStreams() == 0; }, "sergey's ringtone to stop", 4s);
    RecordProperty("farSideRingtoneGoneMs", std::to_string(since(gaveUp)));

    step("sergey's open log takes the missed call by itself");
    waitForNewestRow(sergey, log, before, {"Анна", "Пропущенный"}, 20s);
}

TEST_F(Calls, AMinimisedCallComesBackFromTheControlTheScreenOffers)
{
    Person& anna = person("anna");
    Person& sergey = person("sergey");
    startAndSignIn(anna);
    startAndSignIn(sergey);
    waitFor(sergey, Query{"push button", "Анна", true}, 30s);

    // Each way back the settings offer: the floating button and the bar across the main window.
    const Query back = button("Вернуться к звонку");
    for (const char* style : {"Плавающая кнопка", "Верхняя панель"}) {
        step(std::string("anna chooses «") + style + "» as the way back to a call");
        key(anna, "ctrl+comma");
        // The window's own «Звонки», not the main window's section of that name.
        const Element settings = waitFor(anna, named("frame", "Настройки"));
        click(anna, waitFor(anna, settings, button("Звонки")));
        const Element choice = waitFor(anna, settings, anyNamed(style));
        click(anna, choice);
        // A button, the chosen one selected (not a check box).
        waitUntil(anna, [&] { return choice.selected(); }, std::string("«") + style + "» to be the chosen one");
        key(anna, "Escape");
        waitGone(anna, button("Выйти"));

        callFromChat(anna, "Сергей");
        answer(sergey);
        waitFor(anna, button("Свернуть звонок"), 30s);

        step(std::string("anna minimises the call under «") + style + "»");
        click(anna, button("Свернуть звонок"));
        waitGone(anna, button("Свернуть звонок"));
        step(std::string("«") + style + "» offers the way back while the call runs");
        click(anna, back, 10s);
        step("the call screen is back and the way back goes");
        waitFor(anna, button("Свернуть звонок"), 10s);
        waitGone(anna, back);

        step("anna hangs up from the call screen");
        click(anna, button("Завершить"));
        waitGone(anna, button("Свернуть звонок"));
        waitGone(sergey, button("Завершить"), 10s);
    }
}

// The flows' machines have no camera: a video call starts all the same, with the camera off,
// and is not told as a refused access.
TEST_F(Calls, AVideoCallWithoutACameraStartsWithTheCameraOff)
{
    Person& anna = person("anna");
    Person& sergey = person("sergey");
    startAndSignIn(anna);
    startAndSignIn(sergey);
    callFromChat(anna, "Сергей", "Видеозвонок");
    step("the call rings at sergey's as a video call, anna's screen up");
    const Query audioOnly = button("Без видео");
    waitFor(sergey, audioOnly, 30s);
    waitFor(anna, button("Завершить"), 10s);
    for (const char* refusal : {"Нужен доступ к микрофону/камере", "Нет доступа к микрофону/камере"})
        if (Element refused = find(anna, showingText(refusal)))
            fail(&anna, "a missing camera was told as a refusal: " + refused.summary());
    click(sergey, audioOnly);
    waitFor(sergey, button("Завершить"), 30s);
    step("anna hangs up");
    click(anna, button("Завершить"));
    waitGone(sergey, button("Завершить"), 10s);
}

// The window manager's minimise button (an iconify request over X) leaves the call screen
// open in a window that is off the screen: the app's ways back bring that window back.
TEST_F(Calls, ACallWindowTheWindowManagerMinimisedComesBackFromTheApp)
{
    Person& anna = person("anna");
    Person& sergey = person("sergey");
    startAndSignIn(anna);
    startAndSignIn(sergey);
    callFromChat(anna, "Сергей");
    answer(sergey);
    const Query minimise = button("Свернуть звонок");
    waitFor(anna, minimise, 30s);

    const auto iconify = [&] {
        step("anna minimises the call window with the window manager");
        Element top = waitFor(anna, minimise);
        for (Element up = top.parent(); up && up.role() != "application"; up = up.parent())
            top = up;
        // The window just restored may not be mapped again yet.
        unsigned long window = 0;
        waitUntil(
            anna, [&] { return (window = desktop().input().iconifyWindow(anna.app().pid(), top.extents())) != 0; },
            "a showing window of the program the size of " + top.summary(), 10s);
        waitUntil(anna, [&] { return desktop().input().iconic(window); }, "the call window to be minimised");
        return window;
    };
    const auto isBack = [&](unsigned long window) {
        step("the call window is back on the screen, not minimised");
        waitUntil(anna, [&] { return !desktop().input().iconic(window); }, "the call window to be restored", 10s);
        waitFor(anna, minimise, 10s);
    };

    unsigned long window = iconify();
    step("anna goes back through the menu «Звонок → Вернуться к звонку»");
    click(anna, named("menu item", "Звонок"));
    // The bar's menu drops below its title, outside the box the driver clicks in: the keys pick.
    waitFor(anna, named("menu item", "Вернуться к звонку"), 10s);
    key(anna, "Down");
    key(anna, "Return");
    isBack(window);

    window = iconify();
    step("the way back shows while the window is minimised, and brings it back");
    click(anna, button("Вернуться к звонку"), 10s);
    isBack(window);

    step("anna hangs up");
    click(anna, button("Завершить"));
    waitGone(sergey, button("Завершить"), 10s);
}

} // namespace
} // namespace qelt::e2e
