// The settings window: Escape and Ctrl+W close it, as the shortcuts page says.
#include "Flow.h"

namespace qelt::e2e {
namespace {

class Settings : public Flow {};

TEST_F(Settings, EscapeAndCtrlWCloseTheSettingsWindow)
{
    Person& anna = person("anna");
    startAndSignIn(anna);
    waitFor(anna, Query{"push button", "Сергей", true}, 30s);
    for (const char* keys : {"Escape", "ctrl+w"}) {
        step(std::string("anna opens the settings and closes them with ") + keys);
        click(anna, button("Настройки"));
        // The hub's sign-out is in the settings window only.
        waitFor(anna, button("Выйти"));
        key(anna, keys);
        waitGone(anna, button("Выйти"));
        // The main window is still there.
        waitFor(anna, named("frame", "VAMO"));
    }
    key(anna, "ctrl+q");
    EXPECT_EQ(waitForExit(anna), 0);
}

} // namespace
} // namespace qelt::e2e
