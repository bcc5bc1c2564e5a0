// What a screen reader meets on the main views: every showing control that takes a hand or the
// keys has a name and a role that says what it is, and painted lists publish their rows. In the
// painted views a channel's posts are items with their buttons where they are drawn (a click at a
// button's place presses it), and the settings' rows stay buttons once their page was shown.
#include "Flow.h"

#include <set>

namespace qelt::e2e {
namespace {

// Reads the accessibility tree of a running application: unreadable() walks it, expectReadable()
// turns the findings into a test failure, and expectRows() waits for a painted list to fill. The
// walk takes the tree as it stands at that moment, so a flow should first wait for something that
// belongs to the view.
class Accessibility : public Flow {
protected:
    // The showing controls under the windows that have no name, or a role that says nothing.
    std::vector<std::string> unreadable(Person& who)
    {
        // These roles need a name or a text whether or not they take the focus; other roles are
        // checked when focusable.
        static const std::set<std::string> controls{
            "push button", "toggle button", "check box", "radio button", "combo box", "text", "password text",
            "entry", "spin button", "slider", "menu item", "check menu item", "radio menu item", "page tab", "link",
            "list item", "tree item", "table cell"};
        static const std::set<std::string> vague{"unknown", "filler", "panel", "invalid", "redundant object"};
        std::vector<std::string> problems;
        // Depth first over an explicit stack. A child that is not showing is dropped with all that
        // lies under it, so hidden pages are not reported; the windows themselves go in unchecked.
        std::vector<Element> stack;
        for (const Element& window : windowsOf(who.application()))
            stack.push_back(window);
        while (!stack.empty()) {
            const Element element = stack.back();
            stack.pop_back();
            const std::string role = element.role();
            const bool control = controls.count(role) > 0;
            // Content counts as well as a name, so a filled text field without a name passes and
            // an empty one is reported. One element yields one problem at most: a focusable panel
            // with no name and no text is listed for its name, not its role.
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
            // ADD_FAILURE does not end the test, so the flow goes on and one run can report
            // several views.
            ADD_FAILURE() << view << ": " << problems.size() << " controls a screen reader cannot tell:" << text;
        }
    }

    // A painted list publishes its rows: it has showing children with names.
    void expectRows(Person& who, const Query& list, std::size_t atLeast)
    {
        // The list is found once, but its children are fetched afresh at each check, because rows
        // may be published after the list appears. A row that is showing but unnamed does not
        // count.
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
    // The attach button belongs to an open chat, so the rows are counted after the click has taken
    // effect.
    waitFor(anna, button("Прикрепить"));
    expectRows(anna, named("list", "Сообщения"), 3);
    expectReadable(anna, "an open chat");

    step("the settings");
    click(anna, button("Настройки"));
    waitFor(anna, named("label", "Оформление"));
    expectReadable(anna, "the settings");
}

TEST_F(Accessibility, TheMainViewsRead)
{
    // The administrator and channel owner: the one person who has every view.
    Person& dima = person("dima");
    startAndSignIn(dima);
    waitFor(dima, Query{"push button", "Новости семьи,", true}, 30s);

    step("the calls");
    click(dima, button("Звонки"));
    // The search field marks the arrival of the calls; reading sooner could report on the view
    // before them.
    waitFor(dima, named("text", "Поиск звонков"));
    expectReadable(dima, "the calls");

    step("the statuses");
    click(dima, button("Статусы"));
    waitFor(dima, anyNamed("Статусы"));
    expectReadable(dima, "the statuses");

    step("the events");
    click(dima, button("Мероприятия"), 30s);
    waitFor(dima, showingText("День рождения бабушки"), 30s);
    expectReadable(dima, "the events");
    // The events open as a dialog, which has to be gone before the flow goes on to the feed.
    key(dima, "Escape");
    waitGone(dima, named("dialog", "Мероприятия"));

    step("the feed");
    click(dima, button("Лента"));
    waitFor(dima, named("label", "Лента"));
    expectReadable(dima, "the feed");

    step("the people");
    click(dima, button("Контакты"));
    waitFor(dima, anyNamed("Контакты этого компьютера"));
    expectReadable(dima, "the people");

    step("the families");
    click(dima, button("Фамилии"));
    expectRows(dima, named("list", "Фамилии"), 1);
    expectReadable(dima, "the families");

    step("a family's hub");
    // The hub is reached from the family's row and the tree from the hub's button, so these steps
    // depend on their order.
    click(dima, Query{"list item", "Петровы,", true}, 30s);
    waitFor(dima, button("Открыть фамильное древо"), 30s);
    expectReadable(dima, "a family's hub");

    step("the tree");
    click(dima, button("Открыть фамильное древо"));
    waitFor(dima, named("label", "Древо · Петровы"), 30s);
    expectReadable(dima, "the tree");

    step("a channel");
    // Back to the chats first: the channel is opened from its row in the chat list.
    click(dima, button("Чаты"));
    click(dima, Query{"push button", "Новости семьи,", true}, 30s);
    expectRows(dima, named("list", "Публикации канала"), 1);
    expectReadable(dima, "a channel");

    step("the admin console");
    click(dima, button("Настройки"));
    click(dima, button("Админ-панель"), 30s);
    waitFor(dima, showingText("Пользователи"), 30s);
    expectReadable(dima, "the admin console");
}

TEST_F(Accessibility, AChannelsPostsAndTheirCommentsAreItemsWithButtons)
{
    Person& anna = person("anna");
    startAndSignIn(anna);
    step("anna opens the channel from the chat list");
    click(anna, Query{"push button", "Новости семьи,", true}, 30s);
    step("the posts on screen are items with their buttons");
    const Element posts = waitFor(anna, named("list", "Публикации канала"), 30s);
    // Searched for inside posts, so an item of the same name elsewhere does not match.
    const Element post = waitFor(anna, posts, Query{"list item", "Напоминание: в субботу", true}, 30s);
    if (post.actions().empty())
        fail(&anna, "the post has no actions: " + post.summary());

    step("anna presses the post's comments where the tree says they are");
    const Element comments = waitFor(anna, post, Query{"push button", "Комментарии: ", true});
    const Rect box = comments.extents();
    const Rect card = post.extents();
    // The button's box must lie wholly inside the post's. With a card at x 100 and width 400, a
    // button at x 420 and width 90 ends at 510, past the card's 500, and fails; an empty box fails
    // at once.
    if (box.empty() || box.x < card.x || box.y < card.y || box.x + box.width > card.x + card.width
        || box.y + box.height > card.y + card.height)
        fail(&anna, "the comments button lies outside its post: " + comments.summary() + " in " + post.summary());
    click(anna, comments);
    // The thread's opening proves that the published place is where the painted button takes a
    // click.
    const Element thread = waitFor(anna, named("list", "Комментарии"), 30s);
    waitFor(anna, thread, button("Нравится"), 30s);
    key(anna, "ctrl+q");
    EXPECT_EQ(waitForExit(anna), 0);
}

TEST_F(Accessibility, ASettingsRowStaysAButtonOnceItsPageIsShown)
{
    Person& anna = person("anna");
    startAndSignIn(anna);
    step("anna opens the settings and their security page");
    click(anna, button("Настройки"));
    click(anna, button("Безопасность"), 30s);
    step("the row she pressed is still a button, and selected");
    waitUntil(anna, [&] {
        // Fetched anew at each check; while there is no application to read, the check is false
        // and is tried again.
        const Element app = anna.application();
        if (!app)
            return false;
        // The role and the selection must hold for one and the same row: a push button that is not
        // selected keeps the wait going.
        for (const Element& window : windowsOf(app))
            for (const Element& row : findAll(window, named("push button", "Безопасность")))
                if (row.selected())
                    return true;
        return false;
    }, "the security row as a selected push button", 20s);
    // Looked up without waiting, since the selected row above shows that the press has already
    // taken effect.
    if (Element box = find(anna, named("check box", "Безопасность")))
        fail(&anna, "the security row turned into a check box: " + box.summary());
}

} // namespace
} // namespace qelt::e2e
