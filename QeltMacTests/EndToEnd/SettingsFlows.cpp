// The settings window: Escape and Ctrl+W close it, as the shortcuts page says, and Ctrl+Q
// quits from it; a theme switched while the program runs leaves every settings page and the
// main window's empty pane readable, in a narrow window and a wide one.
#include "Flow.h"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace qelt::e2e {
namespace {

// Below this a text cannot be read: the accessibility guidelines' floor for large text.
constexpr double readableContrast = 3;

// The pages of the settings window's sidebar that open inside it (the links go to the browser).
const char* const settingsPages[] = {"Профиль",      "Оформление",     "Данные и хранилище", "Уведомления",
                                     "Звонки",       "Мероприятия",    "Приватность",        "Безопасность",
                                     "Горячие клавиши", "Запуск при входе", "Обновление",       "О приложении"};

std::string hex(unsigned rgb)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", rgb & 0xffffff);
    return text;
}

class Settings : public Flow {
protected:
    Element settingsWindow(Person& who) { return waitFor(who, named("frame", "Настройки")); }
    Element mainWindow(Person& who) { return waitFor(who, named("frame", "VAMO")); }

    void openSettings(Person& who)
    {
        // "Правка" → "Настройки…": the settings window (the rail's gear shows the main window's section).
        mainWindow(who);
        key(who, "ctrl+comma");
        waitFor(who, button("Выйти"));
    }

    void openPage(Person& who, const std::string& page)
    {
        const Element window = settingsWindow(who);
        const Element row = waitFor(who, window, button(page));
        click(who, row);
        // The page's heading, right of the sidebar.
        const int sidebarRight = row.extents().x + row.extents().width;
        waitUntil(
            who,
            [&] {
                for (const Element& label : findAll(window, named("label", page)))
                    if (label.extents().x > sidebarRight)
                        return true;
                return false;
            },
            "the page «" + page + "» to show its heading");
        // Its texts are painted after the switch.
        std::this_thread::sleep_for(400ms);
    }

    // Chooses the mode on the appearance page and waits until the window's ground has turned.
    void chooseTheme(Person& who, const std::string& mode, bool dark)
    {
        openPage(who, "Оформление");
        click(who, waitFor(who, settingsWindow(who), button(mode)));
        waitUntil(
            who,
            [&] {
                const Rect box = settingsWindow(who).extents();
                const double ground = luminance(contrastIn(desktop().input().capture(), box).ground);
                return dark ? ground < 0.2 : ground > 0.6;
            },
            std::string("the settings window to turn ") + (dark ? "dark" : "light") + " after «" + mode + "»");
        std::this_thread::sleep_for(300ms);
    }

    // Each label under `within` measured on the screen, top to bottom, each brought into its
    // scrolled view first; the ones that read below the floor, with where and in what colours.
    std::vector<std::string> unreadableLabels(Person& who, const Element& within)
    {
        std::vector<Element> labels = findAll(within, Query{"label", "", false}, 400);
        labels.erase(std::remove_if(labels.begin(), labels.end(), [](const Element& e) { return e.name().empty(); }),
                     labels.end());
        std::stable_sort(labels.begin(), labels.end(),
                         [](const Element& a, const Element& b) { return a.extents().y < b.extents().y; });
        const auto shown = [](const Rect& box) { return box.width >= 4 && box.height >= 6; };
        std::vector<std::string> unreadable;
        ScreenCapture screen = desktop().input().capture();
        for (const Element& label : labels) {
            Rect box = visibleBox(label);
            if (!shown(box) || box.height < label.extents().height) {
                // All of it: a text measured on a strip at the view's edge reads as its plate.
                reveal(who, label, true);
                std::this_thread::sleep_for(250ms);
                box = visibleBox(label);
                if (!shown(box))
                    continue;
                screen = desktop().input().capture();
            }
            const BoxContrast measured = contrastIn(screen, box);
            if (measured.ratio < readableContrast) {
                char ratio[16];
                std::snprintf(ratio, sizeof ratio, "%.2f", measured.ratio);
                unreadable.push_back("«" + label.name() + "» " + ratio + ":1 (" + hex(measured.ink) + " on "
                                     + hex(measured.ground) + ") at [" + std::to_string(box.x) + ","
                                     + std::to_string(box.y) + " " + std::to_string(box.width) + "x"
                                     + std::to_string(box.height) + "]");
            }
        }
        return unreadable;
    }

    void expectReadable(Person& who, const Element& within, const std::string& what)
    {
        const std::vector<std::string> unreadable = unreadableLabels(who, within);
        if (unreadable.empty())
            return;
        std::string list;
        for (const std::string& line : unreadable)
            list += "\n  " + line;
        fail(&who, what + ": texts that cannot be read:" + list);
    }

    // Every page of the settings window and the main window's empty pane, in the theme on screen.
    void expectEverythingReadable(Person& who, const std::string& theme)
    {
        for (const char* page : settingsPages) {
            step("anna reads the page «" + std::string(page) + "» in the " + theme + " theme");
            openPage(who, page);
            expectReadable(who, settingsWindow(who), "the page «" + std::string(page) + "»");
        }
        step("anna reads the main window's empty pane in the " + theme + " theme");
        const Element main = mainWindow(who);
        waitFor(who, main, named("label", "Выберите чат слева, чтобы начать переписку."));
        expectReadable(who, main, "the main window");
    }
};

TEST_F(Settings, EscapeAndCtrlWCloseTheSettingsWindow)
{
    Person& anna = person("anna");
    startAndSignIn(anna);
    waitFor(anna, Query{"push button", "Сергей", true}, 30s);
    for (const char* keys : {"Escape", "ctrl+w"}) {
        step(std::string("anna opens the settings and closes them with ") + keys);
        // "Правка" → "Настройки…" opens the settings window (the rail's gear shows the main
        // window's section).
        key(anna, "ctrl+comma");
        waitFor(anna, named("frame", "Настройки"));
        key(anna, keys);
        waitGone(anna, named("frame", "Настройки"));
        // The main window is still there.
        waitFor(anna, named("frame", "VAMO"));
    }
    key(anna, "ctrl+q");
    EXPECT_EQ(waitForExit(anna), 0);
}

TEST_F(Settings, AThemeSwitchWhileRunningLeavesEveryPageAndTheEmptyPaneReadable)
{
    Person& anna = person("anna");
    startAndSignIn(anna);
    waitFor(anna, Query{"push button", "Сергей", true}, 30s);

    step("anna chooses the dark theme and quits with Ctrl+Q from the settings window");
    openSettings(anna);
    chooseTheme(anna, "Всегда тёмная", true);
    key(anna, "ctrl+q");
    ASSERT_EQ(waitForExit(anna), 0);

    step("anna starts the program again: every view is made dark");
    anna.startApp();
    waitFor(anna, Query{"push button", "Сергей", true}, 30s);
    openSettings(anna);

    step("anna switches to the light theme");
    chooseTheme(anna, "Всегда светлая", false);
    expectEverythingReadable(anna, "light");

    step("anna switches back to the dark theme");
    chooseTheme(anna, "Всегда тёмная", true);
    expectEverythingReadable(anna, "dark");
    chooseTheme(anna, "Всегда светлая", false);

    struct Sizes {
        const char* what;
        int settingsWidth, settingsHeight, mainWidth, mainHeight;
    };
    for (const Sizes& sizes : {Sizes{"narrow", 760, 560, 760, 600}, Sizes{"wide", 1240, 640, 1700, 740}}) {
        const std::string what = sizes.what;
        step("anna makes both windows " + what);
        resize(anna, settingsWindow(anna), sizes.settingsWidth, sizes.settingsHeight);
        resize(anna, mainWindow(anna), sizes.mainWidth, sizes.mainHeight);
        for (const char* page : {"Оформление", "О приложении"}) {
            step("anna reads «" + std::string(page) + "» in a " + what + " window");
            openPage(anna, page);
            expectReadable(anna, settingsWindow(anna), "the " + what + " page «" + page + "»");
        }
        step("anna reads the empty pane in a " + what + " window");
        expectReadable(anna, mainWindow(anna), "the " + what + " main window");
    }
    key(anna, "ctrl+q");
    EXPECT_EQ(waitForExit(anna), 0);
}

} // namespace
} // namespace qelt::e2e
