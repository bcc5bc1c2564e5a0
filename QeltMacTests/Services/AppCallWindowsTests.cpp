// The desktop call windows over a coordinator on the rig's fake ports: what the media
// says of the camera reaches each call screen's controller.

#include "Services/AppCallWindows.h"

#include "CallEngine/CallCoordinatorRig.h"
#include "CallMedia/CallScreenState.h"
#include "CallWindows/CallWindow.h"
#include "CallWindows/ToastPanel.h"
#include "Services/CallScreenController.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

TEST(AppCallWindows, TheCameraButtonAsksTheMediaWhetherACameraMayBeUsed)
{
    struct Row {
        bool granted;
        bool deniedShown;
    };
    // One row for each answer of the media: a refusal must show the denied message, a grant must
    // not.
    for (const Row row : {Row{false, true}, Row{true, false}}) {
        SCOPED_TRACE(row.granted);
        // The toast panel is reached through free functions and outlives a row, so one left from
        // before would be counted here.
        hideToastPanel();
        CoordinatorRig rig(QStringLiteral("u1"));
        // Declared before the windows, so the counter is still alive whenever their callback runs.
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
        // Lets queued work finish before the counter and the toast are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(asked, 1);
        const FloatingPanel* toast = currentToastPanel();
        const QLabel* label = toast ? toast->findChild<QLabel*>() : nullptr;
        // No toast, a toast without a label and another text all count as not shown, so the
        // granted row rules out only the denied message.
        EXPECT_EQ(label && label->text() == CallScreenController::cameraDeniedText, row.deniedShown);
        windows.closeAll();
    }
    hideToastPanel();
}
