// What a screen reader meets on the main views: every showing control that takes a hand or the
// keys has a name and a role that says what it is, and painted lists publish their rows.
#include "Flow.h"

#include <set>

namespace qelt::e2e {
namespace {

class Accessibility : public Flow {
protected:
    // The showing controls under the windows that have no name, or a role that says nothing.
    std::vector<std::string> unreadable(Person& who)
    {
        static const std::set<std::string> controls{
            "push button", "toggle button", "check box", "radio button", "combo box", "text", "password text",
            "entry", "spin button", "slider", "menu item", "check menu item", "radio menu item", "page tab", "link",
            "list item", "tree item", "table cell"};
        static const std::set<std::string> vague{"unknown", "filler", "panel", "invalid", "redundant object"};
        std::vector<std::string> problems;
        std::vector<Element> stack;
        for (const Element& window : windowsOf(who.application()))
            stack.push_back(window);
        while (!stack.empty()) {
            const Element element = stack.back();
            stack.pop_back();
            const std::string role = element.role();
            const bool control = controls.count(role) > 0;
            if ((control || element.focusable()) && element.name().empty() && element.text().empty())
                problems.push_back("no name: " + element.summary());
            else if (element.focusable() && vague.count(role) > 0)
                problems.push_back("a role that says nothing: " + element.summary());
            for (Element& child : element.children()) {
                if (child.showing())
                    stack.push_back(std::move(child));
            }
        }
        return problems;
    }

    void expectReadable(Person& who, const std::string& view)
    {
        step("a screen reader reads " + view);
        const std::vector<std::string> problems = unreadable(who);
        if (!problems.empty()) {
            std::string text;
            for (const std::string& p : problems)
                text += "\n  " + p;
            ADD_FAILURE() << view << ": " << problems.size() << " controls a screen reader cannot tell:" << text;
        }
    }

    // A painted list publishes its rows: it has showing children with names.
    void expectRows(Person& who, const Query& list, std::size_t atLeast)
    {
        const Element found = waitFor(who, list);
        waitUntil(
            who,
            [&] {
                std::size_t named = 0;
                for (const Element& row : found.children())
                    named += row.showing() && !row.name().empty() ? 1 : 0;
                return named >= atLeast;
            },
            list.describe() + " to publish " + std::to_string(atLeast) + " named rows");
    }
};

TEST_F(Accessibility, TheChatsHalfReads)
{
    Person& anna = person("anna");
    startAndSignIn(anna);
    step("the chats");
    expectRows(anna, named("list", "Чаты"), 4);
    expectReadable(anna, "the chats");

    step("an open chat");
    click(anna, Query{"push button", "Сергей", true}, 30s);
    waitFor(anna, button("Прикрепить"));
    expectRows(anna, named("list", "Сообщения"), 3);
    expectReadable(anna, "an open chat");

    step("the settings");
    click(anna, button("Настройки"));
    waitFor(anna, named("label", "Оформление"));
    expectReadable(anna, "the settings");
}

} // namespace
} // namespace qelt::e2e
