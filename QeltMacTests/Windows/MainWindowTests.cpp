#include "Windows/MainWindow.h"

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

} // namespace qelt
