/*
 * Drives a real MainWindow through showing, hiding, resizing and closing and compares what Qt then
 * reports with fixed values. Each test, and each row of the state table, builds its own window, so
 * no state carries over. The close test puts an event filter in front of the window to play a part
 * that refuses.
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

TEST(MainWindow, BroughtForwardItKeepsItsSizeState)
{
    struct Row {
        const char* name;
        Qt::WindowStates before;
        Qt::WindowStates after;
    };
    const std::vector<Row> rows{
        {"normal", Qt::WindowNoState, Qt::WindowNoState},
        {"maximised", Qt::WindowMaximized, Qt::WindowMaximized},
        {"minimised", Qt::WindowMinimized, Qt::WindowNoState},
        {"minimised from maximised", Qt::WindowMaximized | Qt::WindowMinimized, Qt::WindowMaximized},
        {"full screen", Qt::WindowFullScreen, Qt::WindowFullScreen},
    };
    for (const Row& row : rows) {
        MainWindow window;
        window.setWindowState(row.before);
        window.show();
        window.hide(); // closed to the tray
        window.bringForward();
        EXPECT_TRUE(window.isVisible()) << row.name;
        // Activation depends on the platform, so that flag is masked out. Just the minimised flag
        // is lost: maximised plus minimised comes back as maximised, while full screen stays.
        EXPECT_EQ(window.windowState() & ~Qt::WindowActive, row.after) << row.name;
    }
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
            // A close event starts out accepted, so swallowing it without ignore() would still let
            // close() succeed and hide the window.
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
