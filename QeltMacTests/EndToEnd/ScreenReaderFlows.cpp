// What a screen reader meets in the painted views, read through the platform's tree: a
// channel's posts as items with their buttons, where they are drawn (a click at a button's
// place presses it), the comments they open, and the settings' rows, which stay buttons
// once their page was shown.
#include "Flow.h"

namespace qelt::e2e {
namespace {

class ScreenReader : public Flow {};

TEST_F(ScreenReader, AChannelsPostsAndTheirCommentsAreItemsWithButtons)
{
    Person& anna = person("anna");
    startAndSignIn(anna);
    step("anna opens the channel from the chat list");
    click(anna, Query{"push button", "Новости семьи,", true}, 30s);
    step("the posts on screen are items with their buttons");
    const Element posts = waitFor(anna, named("list", "Публикации канала"), 30s);
    const Element post = waitFor(anna, posts, Query{"list item", "Напоминание: в субботу", true}, 30s);
    if (post.actions().empty())
        fail(&anna, "the post has no actions: " + post.summary());

    step("anna presses the post's comments where the tree says they are");
    const Element comments = waitFor(anna, post, Query{"push button", "Комментарии: ", true});
    const Rect box = comments.extents();
    const Rect card = post.extents();
    if (box.empty() || box.x < card.x || box.y < card.y || box.x + box.width > card.x + card.width
        || box.y + box.height > card.y + card.height)
        fail(&anna, "the comments button lies outside its post: " + comments.summary() + " in " + post.summary());
    click(anna, comments);
    const Element thread = waitFor(anna, named("list", "Комментарии"), 30s);
    waitFor(anna, thread, button("Нравится"), 30s);
    key(anna, "ctrl+q");
    EXPECT_EQ(waitForExit(anna), 0);
}

TEST_F(ScreenReader, ASettingsRowStaysAButtonOnceItsPageIsShown)
{
    Person& anna = person("anna");
    startAndSignIn(anna);
    step("anna opens the settings and their security page");
    click(anna, button("Настройки"));
    click(anna, button("Безопасность"), 30s);
    step("the row she pressed is still a button, and selected");
    waitUntil(anna, [&] {
        const Element app = anna.application();
        if (!app)
            return false;
        for (const Element& window : windowsOf(app))
            for (const Element& row : findAll(window, named("push button", "Безопасность")))
                if (row.selected())
                    return true;
        return false;
    }, "the security row as a selected push button", 20s);
    if (Element box = find(anna, named("check box", "Безопасность")))
        fail(&anna, "the security row turned into a check box: " + box.summary());
}

} // namespace
} // namespace qelt::e2e
