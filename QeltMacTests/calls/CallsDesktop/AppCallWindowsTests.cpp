// The desktop call windows over a coordinator on the rig's fake ports: what the media
// says of the camera reaches each call screen's controller.

#include "CallsDesktop/AppCallWindows.h"

#include "CallEngine/CallCoordinatorRig.h"
#include "CallMedia/CallScreenState.h"
#include "CallScreen/CallControlsView.h"
#include "CallWindows/CallWindow.h"
#include "CallWindows/ToastPanel.h"
#include "CallScreenController/CallScreenController.h"
#include "Account/LocalSettingsStore.h"
#include "CallWindows/CallReturnState.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

// Runs the button once with the camera refused and once with it granted. Both passes must ask the
// media exactly once, and only the refusal may show the no-camera text.
TEST(AppCallWindows, TheCameraButtonAsksTheMediaWhetherACameraMayBeUsed)
{
    struct Row {
        bool granted;
        bool deniedShown;
    };
    for (const Row row : {Row{false, true}, Row{true, false}}) {
        SCOPED_TRACE(row.granted);
        // The toast is reached through free functions and not through windows, so one left by an
        // earlier test or pass would otherwise be read as this pass's answer.
        hideToastPanel();
        CoordinatorRig rig(QStringLiteral("u1"));
        // Declared before windows because the permission callback holds a reference to it.
        int asked = 0;
        AppCallWindows windows(*rig.coordinator, {},
                               CallScreenMedia{[&asked, granted = row.granted] {
                                                   ++asked;
                                                   return granted;
                                               },
                                               [](const QString&) {}});
        windows.open(CallUI::Route{QStringLiteral("dm-2"), QStringLiteral("Борис"), false, false, std::nullopt});
        CallScreenControllerPort* controller = windows.presenter().controller();
        ASSERT_TRUE(controller);
        controller->toggleCamera();
        // Lets work posted by the toggle run before the count and the toast are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(asked, 1);
        const FloatingPanel* toast = currentToastPanel();
        const QLabel* label = toast ? toast->findChild<QLabel*>() : nullptr;
        // Compares two booleans. Refused: the label has the no-camera text, so true equals true.
        // Granted: there is no toast, or one with another text, so false equals false.
        EXPECT_EQ(label && label->text() == CallScreenController::noCameraText, row.deniedShown);
        windows.closeAll();
    }
    hideToastPanel();
}

// A toast over the call window stays above its control bar, whatever the bar's height.
TEST(AppCallWindows, AToastOverTheCallWindowLeavesItsButtonsUncovered)
{
    hideToastPanel();
    CoordinatorRig rig(QStringLiteral("u1"));
    // The camera is refused on purpose: the refusal is what brings up the toast this test
    // measures.
    AppCallWindows windows(*rig.coordinator, {}, CallScreenMedia{[] { return false; }, [](const QString&) {}});
    windows.open(CallUI::Route{QStringLiteral("dm-2"), QStringLiteral("Борис"), false, false, true});
    ASSERT_TRUE(windows.callWindow());
    // A known size gives the control bar a settled place before anything is measured.
    windows.callWindow()->resize(480, 560);
    // Showing and resizing can post further layout events, so one pass may not settle the window.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const CallControlsView* bar = windows.callWindow()->findChild<CallControlsView*>();
    ASSERT_TRUE(bar && bar->isVisible());
    windows.presenter().controller()->toggleCamera();
    QCoreApplication::processEvents();
    const FloatingPanel* toast = currentToastPanel();
    ASSERT_TRUE(toast);
    // The bar's top is mapped to screen coordinates, the ones the toast's geometry is compared in.
    // With the bar's top at 700, the toast's bottom may be 700 at most.
    const int barTop = bar->mapToGlobal(QPoint(0, 0)).y();
    EXPECT_LE(toast->geometry().bottom(), barTop) << "the toast ends above the buttons";
    windows.closeAll();
    hideToastPanel();
}

// Closing the windows is what writes the frame. The test reads the geometry while the window
// exists, closes, then looks for the same numbers under frameKey.
TEST(AppCallWindows, TheCallWindowKeepsItsFrameInTheDevicePreferencesItIsGiven)
{
    // The same preferences count the hints that hidden controls come back.
    UserDefaults defaults(UserDefaults::inMemory);
    CoordinatorRig rig(QStringLiteral("u1"));
    CallPresenterDependencies deps;
    // The dependencies carry a plain pointer, so defaults is declared first and outlives windows.
    deps.defaults = &defaults;
    AppCallWindows windows(*rig.coordinator, std::move(deps), CallScreenMedia{[] { return true; }, [](const QString&) {}});
    windows.open(CallUI::Route{QStringLiteral("dm-2"), QStringLiteral("Борис"), false, false, true});
    ASSERT_TRUE(windows.callWindow());
    // Copied before closeAll, after which the window can no longer be relied on.
    const QRect frame = windows.callWindow()->geometry();
    windows.closeAll();
    // The stored form is x, y, width and height with single spaces: a window at 100, 80 of 480 by
    // 560 gives "100 80 480 560".
    EXPECT_EQ(defaults.string(CallUIPresenter::frameKey),
              QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()));
}

// The way back chosen in the settings is the one a minimised call shows.
TEST(AppCallWindows, AMinimisedCallShowsTheReturnControlChosenInTheSettings)
{
    // Each pass builds its own preferences, store and windows, so the first style cannot leak into
    // the second.
    for (const CallReturnStyle style : {CallReturnStyle::floating, CallReturnStyle::banner}) {
        SCOPED_TRACE(rawValue(style).toStdString());
        Office office;
        UserDefaults defaults(UserDefaults::inMemory);
        LocalSettings settings(defaults);
        LocalSettingsStore store(settings);
        // Chosen before the windows are built, so they meet the setting already in place.
        store.setCallReturnStyle(style);
        CallReturnState returning;
        CallPresenterDependencies deps;
        deps.localSettings = &store;
        deps.returnState = &returning;
        AppCallWindows windows(*office.me.coordinator, std::move(deps),
                               CallScreenMedia{[] { return true; }, [](const QString&) {}});
        windows.open(CallUI::Route{QStringLiteral("dm-2"), QStringLiteral("Борис"), false, false, true});
        ASSERT_TRUE(windows.callWindow());
        // Closing the call window by itself minimises the call, as the check on returning below
        // shows; closeAll is what takes the windows down.
        windows.callWindow()->close();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        ASSERT_TRUE(returning.minimized());
        const bool floating = style == CallReturnStyle::floating;
        // The small window exists for the floating style only. With the banner style the presenter
        // makes none, though the call is minimised just the same.
        EXPECT_EQ(windows.presenter().mini() != nullptr, floating);
        if (floating) {
            EXPECT_TRUE(windows.presenter().mini()->isVisible());
        }
        windows.closeAll();
    }
}

// A call offered after a sign-out belongs to the new session: its windows may show again.
TEST(AppCallWindows, ACallOfferedAfterASignOutMakesTheCallWindowsAvailableAgain)
{
    CoordinatorRig rig(QStringLiteral("u1"));
    AppCallWindows windows(*rig.coordinator, {}, CallScreenMedia{[] { return true; }, [](const QString&) {}});
    // Plays the part of the sign-out: it leaves the presenter's session unavailable, which the
    // next line confirms so that the final check has something to change.
    windows.closeAll();
    ASSERT_FALSE(windows.presenter().sessionAvailable());
    // No new AppCallWindows is made: the offer alone has to turn the same presenter's session back
    // on.
    windows.showIncoming(IncomingCallInfo::make(QStringLiteral("dm-2"), QStringLiteral("c1"), QStringLiteral("Борис"), false));
    EXPECT_TRUE(windows.presenter().sessionAvailable());
    windows.closeAll();
}
