// When the program shows its window: a share program's background start and its
// hand-over never raise it, tray or not (the job needs no window); another background
// start with no tray does, or nothing could.

#include "Shell/StartMode.h"

#include <gtest/gtest.h>

using namespace qelt;

TEST(StartMode, TheWindowShowsOnlyWhenNothingElseCouldBringItUp)
{
    const QStringList plain{QStringLiteral("QeltMac")};
    const QStringList share{QStringLiteral("QeltMac"), QStringLiteral("--background"), QStringLiteral("--share-job")};
    const QStringList background{QStringLiteral("QeltMac"), QStringLiteral("--background")};
    const struct {
        const char* what;
        QStringList arguments;
        bool waitsInTray;
        bool trayShown;
        bool atStart;
        bool withoutTray;
    } cases[] = {
        {"an ordinary start", plain, false, true, true, false},
        {"an ordinary start with no tray", plain, false, false, true, false},
        {"a session start waiting in the tray", plain, true, true, false, false},
        {"the share program's start with a tray", share, false, true, false, false},
        {"the share program's start with no tray", share, false, false, false, false},
        {"a background start with no tray", background, false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(StartMode::showsWindowAtStart(c.arguments, c.waitsInTray), c.atStart);
        EXPECT_EQ(StartMode::showsWindowWithoutTray(c.arguments, c.trayShown), c.withoutTray);
    }
}

TEST(StartMode, OnlyAHandOverBringingAShareJobStaysInTheBackground)
{
    EXPECT_TRUE(StartMode::importsOnly({QStringLiteral("--share-job")}));
    EXPECT_FALSE(StartMode::importsOnly({}));
    EXPECT_FALSE(StartMode::importsOnly({QStringLiteral("vamo://channel/news")}));
}
