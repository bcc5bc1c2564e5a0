/*
 * Checks that the call menu mirrors a CallReturnState and passes each choice to the target set on
 * it. The state is changed through its setters, the actions' enabled flags and texts are read
 * back, and triggered actions are recorded by a fake target. The same actions are then attached to
 * a main window and tried by keyboard from a separate call window.
 */
#include "CallsDesktop/CallCommands.h"

#include "CallWindows/CallReturnState.h"
#include "CallWindows/CallWindow.h"

#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <gtest/gtest.h>

using namespace qelt;

namespace {

// Records each command as a word in the order it arrives, so one list comparison catches a
// missing, doubled or misrouted command.
struct Target final : CallMenuTarget {
    QStringList chosen;
    void returnToCall() override { chosen << QStringLiteral("return"); }
    void toggleMicrophone() override { chosen << QStringLiteral("microphone"); }
    void toggleCamera() override { chosen << QStringLiteral("camera"); }
    void toggleScreenShare() override { chosen << QStringLiteral("share"); }
    void endCall() override { chosen << QStringLiteral("end"); }
};

using Item = CallCommands::Item;
// The order matters: the actions are triggered in this order, and the expected words follow it
// from "return" to "end".
constexpr std::array<Item, 5> items = {Item::returnToCall, Item::microphone, Item::camera, Item::screenShare,
                                       Item::endCall};

} // namespace

TEST(CallCommands, TheMenuFollowsTheCallAndForwardsToItsPresenter)
{
    CallReturnState state;
    CallCommands commands(state);
    EXPECT_EQ(commands.menu()->title(), QStringLiteral("Звонок"));
    for (Item item : items)
        EXPECT_FALSE(commands.action(item)->isEnabled()) << "no call";
    EXPECT_EQ(commands.action(Item::microphone)->text(), QStringLiteral("Выключить микрофон"));
    EXPECT_EQ(commands.action(Item::screenShare)->text(), QStringLiteral("Показать экран"));
    EXPECT_EQ(commands.action(Item::returnToCall)->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    EXPECT_EQ(commands.action(Item::endCall)->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));

    auto target = std::make_unique<Target>();
    state.setTarget(target.get());
    state.setActive(true);
    // Muted and sharing turn two texts round: each names what the next press will do, not the
    // present state.
    state.setMuted(true);
    state.setSharing(true);
    for (Item item : items)
        EXPECT_TRUE(commands.action(item)->isEnabled());
    EXPECT_EQ(commands.action(Item::microphone)->text(), QStringLiteral("Включить микрофон"));
    EXPECT_EQ(commands.action(Item::screenShare)->text(), QStringLiteral("Остановить показ"));
    for (Item item : items)
        commands.action(item)->trigger();
    EXPECT_EQ(target->chosen, (QStringList{QStringLiteral("return"), QStringLiteral("microphone"),
                                           QStringLiteral("camera"), QStringLiteral("share"), QStringLiteral("end")}));

    // The target is destroyed without setTarget(nullptr) while the call is still active, so the
    // state has to notice by itself that it is gone.
    target.reset();
    for (Item item : items)
        commands.action(item)->trigger(); // the presenter is gone: nothing happens
    SUCCEED();
}

// The shortcuts work while the call window has the keyboard, not only in the main window.
TEST(CallCommands, TheShortcutsWorkInTheCallWindow)
{
    CallReturnState state;
    CallCommands commands(state);
    QMainWindow main;
    // The main window is never shown here, so the shortcuts cannot be working through its keyboard
    // focus.
    commands.attach(main, *main.menuBar());
    CallWindow call;
    call.resize(320, 240);
    call.show();
    call.activateWindow();
    // Qt matches window shortcuts against the active window, so keys sent earlier could be missed.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&call));

    Target target;
    state.setTarget(&target);
    state.setActive(true);
    // On macOS Qt's ControlModifier is the Command key.
    QTest::keyClick(&call, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(&call, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(target.chosen, (QStringList{QStringLiteral("microphone"), QStringLiteral("end")}));
    // Target was declared after state and is destroyed before it, so it is detached while still
    // alive.
    state.setTarget(nullptr);
}
