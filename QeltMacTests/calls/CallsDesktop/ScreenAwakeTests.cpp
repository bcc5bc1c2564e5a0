/*
 * Records every value ScreenAwake hands to its callback and compares the whole sequence, so a
 * repeated value fails as surely as a missing one. Call state, scene activity, the media viewer
 * and the main window's visibility are the inputs.
 */
#include "CallsDesktop/ScreenAwake.h"

#include "CallWindows/CallReturnState.h"
#include "MediaViewer/ViewerState.h"

#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

using namespace qelt;

TEST(ScreenAwake, HoldsTheDisplayWhileAVideoCallIsShownInFrontAndOnlyOnChanges)
{
    CallReturnState calls;
    std::vector<bool> holds;
    ScreenAwake awake(calls, [&](bool on) { holds.push_back(on); });
    awake.setSceneActive(true);
    calls.setVideo(true);
    calls.setActive(true);
    // Three setters have run, yet only the last completes the condition, so there is a single
    // true.
    EXPECT_EQ(holds, std::vector<bool>{true});
    EXPECT_TRUE(awake.policy().callVisible);

    // Minimised: the call runs on but is not on screen.
    calls.setMinimized(true);
    calls.setMinimized(false);
    // Another program in front, then back.
    awake.setSceneActive(false);
    awake.setSceneActive(true);
    calls.setActive(false);
    // After the first true, minimising and restoring add false and true, leaving and returning add
    // the same, and the call's end adds the last false.
    EXPECT_EQ(holds, (std::vector<bool>{true, false, true, false, true, false}));

    // An audio call never holds it.
    calls.setVideo(false);
    calls.setActive(true);
    EXPECT_EQ(holds.size(), 6u);
}

TEST(ScreenAwake, FollowsTheViewersListAndTheMainWindow)
{
    CallReturnState calls;
    std::vector<bool> holds;
    ScreenAwake awake(calls, [&](bool on) { holds.push_back(on); });
    awake.setSceneActive(true);
    ViewerState viewer;
    awake.followViewer(&viewer);
    // An active scene with an empty viewer holds nothing.
    EXPECT_TRUE(holds.empty());
    ViewerItem item;
    item.id = QStringLiteral("m1");
    ASSERT_TRUE(viewer.show({item}, 0));
    EXPECT_EQ(holds, std::vector<bool>{true});
    viewer.clear();
    EXPECT_EQ(holds, (std::vector<bool>{true, false}));

    QWidget window;
    // Following a hidden window starts as not visible; later shows and hides must be noticed
    // without another call.
    awake.followShell(&window);
    EXPECT_FALSE(awake.policy().shellVisible);
    window.show();
    EXPECT_TRUE(awake.policy().shellVisible);
    window.hide();
    EXPECT_FALSE(awake.policy().shellVisible);
}
