// Signing in with a password, out from the settings hub, in as another person; quitting.
#include "Flow.h"

namespace qelt::e2e {
namespace {

class SignIn : public Flow {
protected:
    Element mainWindow(Person& who) { return waitFor(who, named("frame", "VAMO")); }

    void signOutFromSettings(Person& who)
    {
        step(who.login() + " signs out from the settings hub");
        click(who, button("Настройки"));
        click(who, button("Выйти"));
        const Element confirmation = waitFor(who, named("alert", "Выйти из аккаунта?"));
        click(who, waitFor(who, confirmation, button("Выйти")));
        waitFor(who, button("Войти"), 30s);
    }
};

TEST_F(SignIn, AnotherPersonAfterSignOutSeesNothingOfTheFirst)
{
    Person& desk = person("anna");
    startAndSignIn(desk);
    step("anna sees her chats");
    waitFor(desk, Query{"push button", "Мария Ивановна", true}, 30s);

    signOutFromSettings(desk);
    signIn(desk, demoLogin("sergey"));

    step("sergey sees his own chats and nothing of anna's");
    waitFor(desk, Query{"push button", "Анна", true}, 30s);
    // Anna's own chat with her mother, its last message and her name on the profile row.
    for (const char* hers : {"Мария Ивановна", "Вот новый номер Оли", "Анна Смирнова"}) {
        if (Element left = find(desk, showingText(hers)))
            fail(&desk, "after signing in as sergey, anna's \"" + std::string(hers) + "\" still shows: " + left.summary());
    }

    step("sergey quits with Ctrl+Q");
    click(desk, named("label", "Выберите чат слева, чтобы начать переписку."));
    key(desk, "ctrl+q");
    EXPECT_EQ(waitForExit(desk), 0);
}

TEST_F(SignIn, TheWindowsCloseButtonQuitsAndTheSessionStays)
{
    Person& anna = person("anna");
    startAndSignIn(anna);
    step("anna closes the window with its ×");
    waitFor(anna, Query{"push button", "Сергей", true}, 30s);
    const Rect window = mainWindow(anna).extents();
    desktop().input().clickCloseButtonOfWindowAt(window.x + window.width / 2, window.y + window.height / 2);
    EXPECT_EQ(waitForExit(anna), 0);

    step("anna starts the program again and is still signed in");
    anna.startApp();
    waitFor(anna, Query{"push button", "Сергей", true}, 30s);
    key(anna, "ctrl+q");
    EXPECT_EQ(waitForExit(anna), 0);
}

} // namespace
} // namespace qelt::e2e
