// The family's tree shows one family in its living and its formal view.
#include "Flow.h"

namespace qelt::e2e {
namespace {

class Tree : public Flow {
protected:
    // The people on the view's own canvas, once it is fitted to the window; the other view is gone.
    void expectFamilyOn(Person& who, const std::string& canvas, const std::string& other)
    {
        click(who, Query{"", "Вписать древо", true}, 30s);
        const Element view = waitFor(who, anyNamed(canvas), 30s);
        for (const char* person : {"Варя", "Николай", "Елена"})
            waitFor(who, view, showingText(person), 30s);
        waitGone(who, anyNamed(other));
    }
};

TEST_F(Tree, TheFamilysTreeShowsOneFamilyInBothViews)
{
    Person& anna = person("anna");
    startAndSignIn(anna);
    step("anna opens the tree of «Петровы»");
    click(anna, button("Фамилии"), 30s);
    click(anna, showingText("Петровы"), 30s);
    click(anna, button("Открыть фамильное древо"), 30s);
    step("the living view, fitted to the window, shows the family");
    expectFamilyOn(anna, "Живое древо", "Формальное древо");
    step("the formal view shows the same people");
    click(anna, anyNamed("Формальное"));
    expectFamilyOn(anna, "Формальное древо", "Живое древо");
    key(anna, "ctrl+q");
    EXPECT_EQ(waitForExit(anna), 0);
}

} // namespace
} // namespace qelt::e2e
