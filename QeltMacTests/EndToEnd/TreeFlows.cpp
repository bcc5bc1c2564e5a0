// The family's tree shows one family in its living and its formal view.
#include "Flow.h"

namespace qelt::e2e {
namespace {

class Tree : public Flow {};

TEST_F(Tree, TheFamilysTreeShowsOneFamilyInBothViews)
{
    Person& anna = person("anna");
    startAndSignIn(anna);
    step("anna opens the tree of «Петровы»");
    click(anna, button("Фамилии"), 30s);
    click(anna, showingText("Петровы"), 30s);
    click(anna, button("Открыть фамильное древо"), 30s);
    step("the living view, fitted to the window, shows the family");
    click(anna, Query{"", "Вписать древо", true}, 30s);
    for (const char* who : {"Варя", "Николай", "Елена"})
        waitFor(anna, showingText(who), 30s);
    step("the formal view shows the same people");
    click(anna, anyNamed("Формальное"));
    click(anna, Query{"", "Вписать древо", true}, 30s);
    for (const char* who : {"Варя", "Николай", "Елена"})
        waitFor(anna, showingText(who), 30s);
    key(anna, "ctrl+q");
    EXPECT_EQ(waitForExit(anna), 0);
}

} // namespace
} // namespace qelt::e2e
