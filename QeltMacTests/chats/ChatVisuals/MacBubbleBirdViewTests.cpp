// The autumn wallpaper's bird over the feed: it comes only over the autumn landscape with
// motion allowed, lands on a bubble's top edge when the state machine says so, sits with
// the perched picture, and leaves when the user clicks or scrolls, when its perch moves
// (at once when its way out is blocked), when a dialog covers the window or the desktop
// saves power.

#include "ChatVisuals/MacBubbleBirdView.h"
#include "ChatVisuals/MacBirdAssets.h"

#include "WallpaperFixture.h"

#include <QtGui/QAccessible>
#include <QtTest/QTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace qelt::test {
namespace {

using Phase = AutumnPerchedBird::Phase;

struct BirdOverFeed {
    WallpaperFixture fixture;
    double now = 0;
    QWidget window;
    QPushButton* button = nullptr;
    MacBubbleBirdView* bird = nullptr;

    explicit BirdOverFeed(ChatWallpaperChoice choice = ChatWallpaperChoice::autumnLandscape, int strength = 60)
    {
        fixture.store.setChatWallpaperChoice(choice);
        fixture.store.setChatWallpaperParallaxStrength(strength);
        window.resize(400, 600);
        button = new QPushButton(QStringLiteral("Отправить"), &window);
        button->setGeometry(10, 560, 100, 30);
        MacBubbleBirdView::Environment environment;
        environment.accountID = [] { return std::optional<QString>(QStringLiteral("anna")); };
        environment.now = [this] { return now; };
        environment.random = [] { return 0.0; };
        bird = new MacBubbleBirdView(fixture.store, fixture.motion, std::move(environment), &window);
        bird->setGeometry(0, 0, 400, 600);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        bird->setChatID(QStringLiteral("family"));
        bird->setFrames({{QStringLiteral("m1"), QRectF(100, 200, 200, 60)}});
    }

    // The machine's next timed step, taken once the clock gets there.
    void step(double at)
    {
        now = at;
        bird->refresh(true);
    }

    void perch()
    {
        step(12);
        ASSERT_EQ(bird->phase(), Phase::landing);
        step(13);
        ASSERT_EQ(bird->phase(), Phase::perched);
    }
};

TEST(MacBubbleBirdView, TheBirdComesOnlyOverTheAutumnLandscapeWithMotion)
{
    struct Case {
        const char* name;
        ChatWallpaperChoice choice;
        int strength;
    };
    const Case cases[] = {
        {"theme", ChatWallpaperChoice::theme, 60},
        {"plain", ChatWallpaperChoice::plain, 60},
        {"administrators' picture", ChatWallpaperChoice::admin, 60},
        {"autumn without motion", ChatWallpaperChoice::autumnLandscape, 0},
    };
    for (const Case& c : cases) {
        BirdOverFeed feed(c.choice, c.strength);
        EXPECT_FALSE(feed.bird->wakeScheduled()) << c.name;
        for (double at : {12.0, 60.0, 200.0})
            feed.step(at);
        EXPECT_EQ(feed.bird->phase(), Phase::inactive) << c.name;
        EXPECT_EQ(feed.bird->shownOpacity(), 0) << c.name;
    }
}

TEST(MacBubbleBirdView, ItLandsOnTheBubblesTopEdgeSitsAndFliesOffAtAClick)
{
    BirdOverFeed feed;
    ASSERT_EQ(feed.bird->phase(), Phase::waiting);
    EXPECT_TRUE(feed.bird->wakeScheduled());
    ASSERT_EQ(feed.bird->nextDeadline(), std::optional<double>(12));

    feed.step(12);
    ASSERT_EQ(feed.bird->phase(), Phase::landing);
    // Flying in from the upper left with the flight picture, towards the perch on the edge.
    const QRectF perch = feed.bird->targetFrame();
    EXPECT_EQ(perch.size(), QSizeF(30, 24));
    EXPECT_EQ(perch.bottom(), 200);
    EXPECT_EQ(perch.left(), 122);
    EXPECT_LT(feed.bird->shownFrame().top(), perch.top());
    EXPECT_LT(feed.bird->shownFrame().left(), perch.left());
    EXPECT_EQ(feed.bird->picture().constBits(), MacBirdAssets::flight().constBits());

    feed.step(13);
    ASSERT_EQ(feed.bird->phase(), Phase::perched);
    EXPECT_EQ(feed.bird->shownFrame(), perch);
    EXPECT_EQ(feed.bird->shownOpacity(), 1);
    ASSERT_FALSE(feed.bird->picture().isNull());
    EXPECT_EQ(feed.bird->picture().constBits(), MacBirdAssets::perched().constBits());
    const QImage drawn = feed.window.grab(perch.toAlignedRect()).toImage();
    EXPECT_GT(colours(drawn), 1);

    // A click anywhere in the window: the bird takes off to the upper right, fading.
    QTest::mouseClick(feed.button, Qt::LeftButton);
    EXPECT_TRUE(feed.bird->interacting());
    EXPECT_EQ(feed.bird->phase(), Phase::takingOff);
    EXPECT_GT(feed.bird->targetFrame().left(), perch.left());
    EXPECT_LT(feed.bird->targetFrame().top(), perch.top());
    // The interaction ends a moment after the last event.
    QTRY_VERIFY_WITH_TIMEOUT(!feed.bird->interacting(), 5000);
}

// Decoration: a reader finds nothing of the bird, even while it sits on a bubble.
TEST(MacBubbleBirdView, AReaderFindsNothingOfTheBird)
{
    BirdOverFeed feed;
    feed.perch();
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(feed.bird);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->role(), QAccessible::NoRole);
    EXPECT_TRUE(element->state().invisible);
    EXPECT_EQ(element->childCount(), 0);
}

TEST(MacBubbleBirdView, APerchThatMovesUnderABlockedWayOutHidesTheBirdAtOnce)
{
    BirdOverFeed feed;
    feed.perch();
    // The bubble scrolls up into the bird's flight corridor.
    feed.bird->setFrames({{QStringLiteral("m1"), QRectF(100, 170, 200, 60)}});
    EXPECT_EQ(feed.bird->phase(), Phase::takingOff);
    EXPECT_EQ(feed.bird->shownOpacity(), 0);
}

TEST(MacBubbleBirdView, ADialogOverTheWindowOrPowerSavingRemovesItAtOnce)
{
    {
        BirdOverFeed feed;
        feed.perch();
        QDialog dialog(&feed.window);
        dialog.setWindowModality(Qt::WindowModal);
        dialog.show();
        QTRY_COMPARE_WITH_TIMEOUT(feed.bird->shownOpacity(), 0.0, 5000);
        EXPECT_NE(feed.bird->phase(), Phase::perched);
    }
    {
        BirdOverFeed feed;
        feed.perch();
        feed.fixture.motion.setPowerSaving(true);
        EXPECT_EQ(feed.bird->shownOpacity(), 0);
        EXPECT_EQ(feed.bird->phase(), Phase::inactive);
        EXPECT_FALSE(feed.bird->wakeScheduled());
    }
}

// The feed tells the layer its bubbles at every paint that moved them: a bird that is not
// shown paints nothing again for it and tells no change of where it is drawn.
TEST(MacBubbleBirdView, ABirdNotShownIsNeitherRepaintedNorToldAsTheBubblesMove)
{
    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    };
    struct Case {
        const char* name;
        ChatWallpaperChoice choice;
        Phase phase;
    };
    const Case cases[] = {
        {"another wallpaper", ChatWallpaperChoice::plain, Phase::inactive},
        {"waiting to come", ChatWallpaperChoice::autumnLandscape, Phase::waiting},
    };
    for (const Case& c : cases) {
        BirdOverFeed feed(c.choice);
        QTest::qWait(50);
        ASSERT_EQ(feed.bird->phase(), c.phase) << c.name;
        Paints paints;
        feed.bird->installEventFilter(&paints);
        int told = 0;
        QObject::connect(feed.bird, &MacBubbleBirdView::drawnAreaChanged, feed.bird, [&told] { ++told; });
        for (int y = 300; y > 200; y -= 20)
            feed.bird->setFrames({{QStringLiteral("m1"), QRectF(100, y, 200, 60)},
                                  {QStringLiteral("m2"), QRectF(100, y + 80, 200, 60)}});
        QTest::qWait(50);
        EXPECT_EQ(told, 0) << c.name;
        EXPECT_EQ(paints.count, 0) << c.name;
        EXPECT_EQ(feed.bird->phase(), c.phase) << c.name;
        EXPECT_EQ(feed.bird->shownOpacity(), 0) << c.name;
        EXPECT_TRUE(feed.bird->drawnArea().isEmpty()) << c.name;
    }
}

TEST(MacBubbleBirdView, ABubbleTooNarrowOffersNoPerch)
{
    BirdOverFeed feed;
    feed.bird->setFrames({{QStringLiteral("m1"), QRectF(100, 200, 73, 60)}});
    feed.step(12);
    EXPECT_NE(feed.bird->phase(), Phase::landing);
    EXPECT_EQ(feed.bird->shownOpacity(), 0);
}

} // namespace
} // namespace qelt::test
