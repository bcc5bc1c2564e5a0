/*
 * Checks the exact boundaries of the feed's scroll rules by calling static functions with plain
 * numbers, so no view or event loop is needed.
 */
#include "ChatFeed/ChatFeedView.h"
#include "ChatFeed/ChatOpeningAnchor.h"

#include <gtest/gtest.h>

namespace qelt {

TEST(ChatFeedViewport, BottomSlackTopTriggerAndStrictVisibility)
{
    // The first value may pass the viewport height by up to 8: 508 - 500 is accepted, 508.01 is
    // not, and a negative value is refused.
    EXPECT_TRUE(ChatFeedViewport::nearBottom(508, 500));
    EXPECT_FALSE(ChatFeedViewport::nearBottom(508.01, 500));
    EXPECT_FALSE(ChatFeedViewport::nearBottom(-1, 500));
    // The limit of 32 is exclusive, and with the flag false even an offset of 0 asks for nothing.
    EXPECT_TRUE(ChatFeedViewport::wantsOlder(ChatFeedViewport::of(31.9, 5000, true), 500));
    EXPECT_FALSE(ChatFeedViewport::wantsOlder(ChatFeedViewport::of(32, 5000, true), 500));
    EXPECT_FALSE(ChatFeedViewport::wantsOlder(ChatFeedViewport::of(0, 5000, false), 500));
    // The whole history fits: top and bottom both in view.
    EXPECT_TRUE(ChatFeedViewport::wantsOlder(ChatFeedViewport::of(0, 300, true), 500));
    // Touching an edge is not enough: a span ending at 0 or starting at 500 is hidden, while one
    // ending at 0.5 shows.
    EXPECT_FALSE(ChatFeedViewport::isVisible(-40, 0, 500));
    EXPECT_FALSE(ChatFeedViewport::isVisible(500, 540, 500));
    EXPECT_TRUE(ChatFeedViewport::isVisible(-40, 0.5, 500));
}

TEST(ChatOpeningAnchor, TargetToleranceAndWhatCountsAsNavigation)
{
    // Content height less viewport height; the next case would give 300 - 500 = -200 and is held
    // at 0.
    EXPECT_EQ(ChatOpeningAnchor::target(2000, 500), 1500);
    EXPECT_EQ(ChatOpeningAnchor::target(300, 500), 0); // a short document keeps its top
    // A difference of 0.5 is tolerated, so rounding does not cause a scroll.
    EXPECT_FALSE(ChatOpeningAnchor::needsScroll(100, 100.5));
    EXPECT_TRUE(ChatOpeningAnchor::needsScroll(100, 100.6));
    struct Case {
        QEvent::Type type;
        int key;
        bool inside;
        bool counts;
    };
    // Vertical navigation keys count even with inside false, whereas a button press or wheel turn
    // needs it true. Left, A and a mouse move do not count even then.
    const std::vector<Case> cases{
        {QEvent::KeyPress, Qt::Key_PageUp, false, true},   {QEvent::KeyPress, Qt::Key_Up, false, true},
        {QEvent::KeyPress, Qt::Key_Down, false, true},     {QEvent::KeyPress, Qt::Key_Home, false, true},
        {QEvent::KeyPress, Qt::Key_End, false, true},      {QEvent::KeyPress, Qt::Key_PageDown, true, true},
        {QEvent::KeyPress, Qt::Key_Left, true, false},     {QEvent::KeyPress, Qt::Key_Right, false, false},
        {QEvent::KeyPress, Qt::Key_A, true, false},        {QEvent::MouseButtonPress, 0, false, false},
        {QEvent::MouseButtonPress, 0, true, true},         {QEvent::Wheel, 0, false, false},
        {QEvent::Wheel, 0, true, true},                    {QEvent::MouseMove, 0, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatOpeningAnchor::countsAsNavigation(c.type, c.key, c.inside), c.counts) << c.type << " " << c.key;
}

} // namespace qelt
