// The family's tree shows one family in its living and its formal view.
#include "Flow.h"

#include <algorithm>

namespace qelt::e2e {
namespace {

class Tree : public Flow {
protected:
    // From the family's page in the families section.
    void openTree(Person& who)
    {
        step(who.login() + " opens the tree of «Петровы»");
        click(who, button("Фамилии"), 30s);
        click(who, showingText("Петровы"), 30s);
        click(who, button("Открыть фамильное древо"), 30s);
    }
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
    openTree(anna);
    step("the living view, fitted to the window, shows the family");
    expectFamilyOn(anna, "Живое древо", "Формальное древо");
    step("the formal view shows the same people");
    click(anna, anyNamed("Формальное"));
    expectFamilyOn(anna, "Формальное древо", "Живое древо");
    key(anna, "ctrl+q");
    EXPECT_EQ(waitForExit(anna), 0);
}

// The living tree fitted by its button stands centred in the canvas; Ctrl+= brings it nearer, as
// «+» does, whichever control of the window has the focus.
TEST_F(Tree, TheLivingTreeFitsTheWindowAndZoomsWithTheKeys)
{
    Person& anna = person("anna");
    startAndSignIn(anna);
    openTree(anna);
    const Element view = waitFor(anna, anyNamed("Живое древо"), 30s);
    const auto people = [&] {
        Rect all{1 << 20, 1 << 20, 0, 0};
        int right = 0, bottom = 0, count = 0;
        for (const Element& card : findAll(view, Query{"", "", true}, 200)) {
            const Rect r = card.extents();
            if (card.sameAs(view) || r.empty() || card.name().empty())
                continue;
            ++count;
            all.x = std::min(all.x, r.x);
            all.y = std::min(all.y, r.y);
            right = std::max(right, r.x + r.width);
            bottom = std::max(bottom, r.y + r.height);
        }
        all.width = right - all.x;
        all.height = bottom - all.y;
        return std::pair(all, count);
    };
    step("«Вписать древо в окно» fits the tree into the canvas, centred");
    click(anna, Query{"", "Вписать древо", true});
    const Rect box = view.extents();
    std::pair<Rect, int> fitted;
    waitUntil(
        anna,
        [&] {
            fitted = people();
            const Rect r = fitted.first;
            return fitted.second >= 13 && r.x >= box.x && r.x + r.width <= box.x + box.width
                && std::abs(r.x + r.width / 2 - (box.x + box.width / 2)) <= box.width / 10;
        },
        "all thirteen people inside the canvas, centred");

    step("Ctrl+= brings it nearer, the focus still on the button");
    key(anna, "ctrl+equal");
    waitUntil(
        anna, [&] { return people().first.width > fitted.first.width * 1.1; }, "the tree to come nearer");
    key(anna, "ctrl+q");
    EXPECT_EQ(waitForExit(anna), 0);
}

} // namespace
} // namespace qelt::e2e
