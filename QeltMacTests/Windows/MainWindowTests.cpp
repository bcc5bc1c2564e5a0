/*
 * Opens a real window and checks its title, its sizes and that its close action waits for a close
 * that goes through, with an event filter refusing the first one.
 */
#include "Windows/MainWindow.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

namespace qelt {

TEST(MainWindow, OpensTitledVamoAtItsDefaultSize)
{
    MainWindow window;
    window.show();
    ASSERT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("VAMO"));
    EXPECT_EQ(window.size(), QSize(1100, 740));
    EXPECT_EQ(window.minimumSize(), QSize(380, 480));
}

TEST(MainWindow, CannotShrinkBelowItsMinimum)
{
    MainWindow window;
    window.show();
    window.resize(100, 100);
    EXPECT_EQ(window.size(), QSize(380, 480));
}

TEST(MainWindow, RunsItsCloseActionOnlyWhenTheCloseIsAccepted)
{
    // Refuses the first close, as a part of the window may.
    struct Refuser : QObject {
        int refusals = 1;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() != QEvent::Close || refusals == 0)
                return false;
            --refusals;
            // A close event starts out accepted, so ignore() is what makes close() return false;
            // returning true also keeps the event from the window. With one refusal, closed stays
            // 0 after the first close and is 1 after the second.
            event->ignore();
            return true;
        }
    } refuser;
    MainWindow window;
    int closed = 0;
    window.setOnClosed([&] { ++closed; });
    window.installEventFilter(&refuser);
    window.show();
    EXPECT_FALSE(window.close());
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(window.close());
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(window.isVisible());
}

} // namespace qelt
