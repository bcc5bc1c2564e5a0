/*
 * Checks where an input leads from a given story: to another position or back to the list. Rows
 * give input, start and expected destination over one fixed set of authors, and advance depends on
 * nothing but its arguments.
 */
#include "Stories/StoryNavigation114.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

using Nav = StoryNavigation114;
using Input = Nav::Input;
using Position = Nav::Position;

// Makes a failed comparison readable, as the variant alone would not say which destination it
// holds.
std::string describe(const Nav::Destination& destination)
{
    if (const auto* position = std::get_if<Position>(&destination))
        return "show (" + std::to_string(position->author) + ", " + std::to_string(position->story) + ")";
    return "list";
}

} // namespace

TEST(StoryNavigationTest, NextStoryNextAuthorWithStoriesOrTheList)
{
    // A with three stories, B with none, C with one.
    const std::vector<Nav::Author> authors{{"A", {"a1", "a2", "a3"}}, {"B", {}}, {"C", {"c1"}}};
    const Nav::Destination list = Nav::List{};
    struct Case {
        Input input;
        Position from;
        Nav::Destination to;
    };
    // From A's last story, {0, 2}, a tap skips B, which has no stories, and lands on C at {2, 0}.
    // A swipe down leaves the author from any story, and control keeps a valid position.
    const std::vector<Case> cases{
        {Input::tap, {0, 1}, Position{0, 2}},
        {Input::swipeRight, {0, 0}, Position{0, 1}},
        {Input::finished, {0, 1}, Position{0, 2}},
        {Input::tap, {0, 2}, Position{2, 0}},
        {Input::finished, {0, 2}, Position{2, 0}},
        {Input::swipeDown, {0, 0}, Position{2, 0}},
        {Input::swipeDown, {0, 2}, Position{2, 0}},
        {Input::finished, {2, 0}, list},
        {Input::tap, {2, 0}, list},
        {Input::swipeDown, {2, 0}, list},
        {Input::control, {2, 0}, Position{2, 0}},
        {Input::control, {0, 1}, Position{0, 1}},
        // Invalid positions, whatever the input.
        {Input::control, {1, 0}, list},
        {Input::tap, {1, 0}, list},
        {Input::control, {-1, 0}, list},
        {Input::control, {0, -1}, list},
        {Input::control, {0, 3}, list},
        {Input::tap, {3, 0}, list},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Nav::advance(c.input, c.from, authors), c.to)
            << int(c.input) << " at (" << c.from.author << ", " << c.from.story << ") gave "
            << describe(Nav::advance(c.input, c.from, authors));
    // With no authors even {0, 0} is invalid.
    for (Input input : {Input::tap, Input::swipeRight, Input::swipeDown, Input::finished, Input::control})
        EXPECT_EQ(Nav::advance(input, {0, 0}, {}), list);
}
