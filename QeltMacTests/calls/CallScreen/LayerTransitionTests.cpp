// The call screen's fades and slides on a virtual clock: a layer comes and goes over its
// time from its edge, keeps its frame while leaving, only fades under reduce motion unless
// it slides whatever the setting, and no timer runs once nothing moves. The other tests of
// these views read the layers after a change at rest, so this program runs them on a clock
// whose every reading is long after the last (each change lands at once) with reduce
// motion on (the waves stand still); the tests here set a moving one.

#include "CallScreen/LayerTransition.h"

#include "CallScreen/CallControlsView.h"
#include "CallScreen/CallScreenView.h"
#include "CallScreen/FixedCallScreenControls.h"
#include "CallScreen/StageArea.h"
#include "CallViews/CallAnimationClock.h"
#include "ScreenTestParts.h"

#include <QtWidgets/QGraphicsOpacityEffect>

#include <gtest/gtest.h>

#include <memory>

using namespace qelt;

namespace {

// Gives the whole test program a clock on which a change is over by the next reading. It owns the
// clock, whose time source uses m_now through this, so the clock must not outlive it.
class StillMotion final : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The readings are 1000, 2000, 3000 and so on, advancing because the clock is read and not
        // because time passes.
        m_clock = std::make_unique<CallAnimationClock>([this] { return m_now += 1000; });
        m_clock->setReduceMotion(true);
        CallAnimationClock::setCurrent(m_clock.get());
    }
    void TearDown() override
    {
        // Withdrawn before it is destroyed, so that the current clock never points to a deleted
        // object.
        CallAnimationClock::setCurrent(nullptr);
        m_clock.reset();
    }
private:
    double m_now = 0;
    std::unique_ptr<CallAnimationClock> m_clock;
};

// Registered while the program's globals are initialised, before the tests run. gtest takes
// ownership of the environment, so nothing deletes it here; the variable exists for the sake of
// its initialiser.
[[maybe_unused]] ::testing::Environment* const stillMotion = ::testing::AddGlobalTestEnvironment(new StillMotion);

// Sets no background and no scrim, since these tests look at the header, the shade, the hidden
// controls' bar and the stage.
CallScreenView::Makers screenMakers()
{
    CallScreenView::Makers makers;
    makers.directVideo = [](CallScreenView&) { return new QWidget; };
    makers.header = [](CallScreenView&) { return new LayerBlock(64); };
    makers.hiddenChromeBar = [](CallScreenView&) { return new LayerBlock(44); };
    makers.stage.participants = [](StageArea&) { return new QWidget; };
    return makers;
}

// A layer at rest carries no effect at all, so a missing effect reads as fully opaque.
double opacityOf(const QWidget& layer)
{
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(layer.graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

} // namespace

TEST(LayerTransition, ALayerComesFromItsEdgeAndLeavesFromWhereItWasThenNothingRuns)
{
    // Declared first, so the moving clock is in place before a transition is made and outlives the
    // widgets that use it.
    MovingClock time;
    QWidget parent;
    parent.resize(400, 600);
    auto* top = new QWidget(&parent);
    auto* bottom = new QWidget(&parent);
    // Both layers are hidden before their transitions are made, so that setShown(true) has a way
    // to go.
    top->hide();
    bottom->hide();
    auto* fromTop = new LayerTransition(*top, LayerTransition::Edge::top, 0.25);
    auto* fromBottom = new LayerTransition(*bottom, LayerTransition::Edge::bottom, 0.25);
    // The parent must be on screen first; with a hidden parent the change would land at once and
    // there would be no move to check.
    parent.show();
    const QRect topRest(12, 8, 300, 40);
    const QRect bottomRest(12, 400, 300, 60);
    fromTop->setRest(topRest);
    fromBottom->setRest(bottomRest);

    fromTop->setShown(true);
    fromBottom->setShown(true);
    EXPECT_TRUE(top->isVisible() && bottom->isVisible()) << "on screen from the start of the move";
    // The distance is 8 + 40 = 48, which brings the layer's lower edge exactly to the parent's
    // top.
    EXPECT_EQ(top->geometry(), topRest.translated(0, -48)) << "just above the parent";
    // The distance is 600 - 400 = 200, which brings the layer's top to the parent's lower edge.
    EXPECT_EQ(bottom->geometry(), bottomRest.translated(0, 200)) << "just below the parent";
    EXPECT_EQ(opacityOf(*top), 0);
    EXPECT_TRUE(time.clock.isRunning());

    time.advance(0.125);
    // Half of 0.25 has passed, and the easing gives one half there, so 24 of the 48 points remain.
    EXPECT_EQ(top->geometry(), topRest.translated(0, -24)) << "half way at half the time (eased)";
    EXPECT_DOUBLE_EQ(opacityOf(*bottom), 0.5);
    // The sum is 0.255, just past the duration, so the end does not depend on an exact hit.
    time.advance(0.13);
    EXPECT_EQ(top->geometry(), topRest);
    EXPECT_EQ(bottom->geometry(), bottomRest);
    EXPECT_FALSE(top->graphicsEffect()) << "no effect at rest";
    EXPECT_FALSE(time.clock.isRunning()) << "nothing moves, nothing runs";

    // Leaving: it keeps its frame while the layout moves on, and goes when out.
    fromBottom->setShown(false);
    // A new rest frame that arrives while the layer leaves must not pull it up to 300; below, its
    // top is still under the old 400.
    fromBottom->setRest(QRect(12, 300, 300, 60));
    EXPECT_TRUE(bottom->isVisible());
    time.advance(0.2);
    EXPECT_TRUE(bottom->isVisible());
    EXPECT_GT(bottom->geometry().top(), bottomRest.top());
    // Now 0.3 in all, past the 0.25 that leaving takes, so the layer is hidden.
    time.advance(0.1);
    EXPECT_FALSE(bottom->isVisible());
    EXPECT_FALSE(time.clock.isRunning());
}

TEST(LayerTransition, ATurnMidWayGoesBackInTheTimeItCame)
{
    MovingClock time;
    QWidget parent;
    parent.resize(400, 600);
    auto* layer = new QWidget(&parent);
    auto* transition = new LayerTransition(*layer, LayerTransition::Edge::none, 0.3);
    parent.show();
    // The layer was never hidden, so its transition starts fully shown and this begins the way
    // out.
    transition->setShown(false);
    time.advance(0.1);
    // After 0.1 of 0.3 a third of the way out is done, so coming back needs another 0.1 and not
    // the full 0.3. It still runs 0.09 later and has ended at 0.11.
    transition->setShown(true);
    time.advance(0.09);
    EXPECT_TRUE(transition->running());
    time.advance(0.02);
    EXPECT_FALSE(transition->running());
    EXPECT_TRUE(layer->isVisible());
    EXPECT_EQ(transition->amount(), 1);
}

TEST(LayerTransition, OffScreenTheChangeIsInstantAndUnderReduceMotionASlideOnlyFades)
{
    MovingClock time;
    QWidget parent;
    parent.resize(400, 600);
    auto* layer = new QWidget(&parent);
    layer->hide();
    auto* transition = new LayerTransition(*layer, LayerTransition::Edge::top, 0.25);
    const QRect rest(12, 8, 300, 40);
    transition->setRest(rest);
    transition->setShown(true);
    EXPECT_FALSE(transition->running()) << "the parent is not on screen";
    // isVisible() would be false under a hidden parent whatever the layer's state; isHidden()
    // tells about the layer itself.
    EXPECT_FALSE(layer->isHidden());

    parent.show();
    time.clock.setReduceMotion(true);
    transition->setShown(false);
    EXPECT_TRUE(layer->isVisible()) << "a fade, not a jump";
    // With an edge and the slide in use the layer would drift towards the top; under reduce motion
    // the frame stays at rest and the opacity alone changes.
    EXPECT_EQ(layer->geometry(), rest) << "no slide";
    time.advance(0.125);
    // The limits are wide on purpose: they show a fade under way without fixing the shape of its
    // curve.
    EXPECT_GT(opacityOf(*layer), 0.1);
    EXPECT_LT(opacityOf(*layer), 0.9);
    EXPECT_EQ(layer->geometry(), rest);
    time.advance(0.13);
    EXPECT_FALSE(layer->isVisible());
    EXPECT_FALSE(time.clock.isRunning());

    // Reduce motion turning on mid-way drops the slide; the fade goes on.
    time.clock.setReduceMotion(false);
    transition->setShown(true);
    time.advance(0.1);
    // Makes sure that a slide is really under way, as otherwise the jump to the rest frame below
    // would not be tested.
    ASSERT_LT(layer->geometry().top(), rest.top());
    // The running transition takes the new setting at once, with no tick of the clock between this
    // and the checks.
    time.clock.setReduceMotion(true);
    EXPECT_TRUE(transition->running());
    EXPECT_EQ(layer->geometry(), rest);
    EXPECT_LT(opacityOf(*layer), 0.9);
    // Together with the 0.1 before the switch this makes 0.3, past the 0.25, so the fade kept its
    // progress and did not start again.
    time.advance(0.2);
    EXPECT_FALSE(transition->running());
    EXPECT_TRUE(layer->isVisible());
    EXPECT_FALSE(layer->graphicsEffect());
}

TEST(LayerTransition, ALayerThatAlwaysSlidesSlidesUnderReduceMotion)
{
    MovingClock time;
    time.clock.setReduceMotion(true);
    QWidget parent;
    parent.resize(400, 600);
    auto* layer = new QWidget(&parent);
    layer->hide();
    auto* transition = new LayerTransition(*layer, LayerTransition::Edge::top, 0.3,
                                           LayerTransition::UnderReduceMotion::slides);
    parent.show();
    const QRect rest(0, 0, 400, 64);
    transition->setRest(rest);
    transition->setShown(true);
    EXPECT_EQ(layer->geometry(), rest.translated(0, -64));
    time.advance(0.15);
    // Half of 0.3 has passed, so half of the 64 points remain.
    EXPECT_EQ(layer->geometry(), rest.translated(0, -32));
    // Compared with a tolerance, because fractions such as 0.15 and 0.3 are not exact in binary.
    EXPECT_NEAR(opacityOf(*layer), 0.5, 1e-9);
    time.advance(0.16);
    EXPECT_EQ(layer->geometry(), rest);
}

TEST(LayerTransition, TheStagesNoticeRisesAndItsBarFadesWithTheControls)
{
    MovingClock time;
    FixedCallScreenControls controls;
    StageArea::Layers layers;
    layers.participants = [](StageArea&) { return new QWidget; };
    layers.peerNotice = [](StageArea&) { return new LayerBlock(60, QStringLiteral("notice")); };
    StageArea area(controls, layers);
    area.resize(900, 700);
    area.show();
    QWidget* bar = area.controlBar();
    // Taken before anything moves, to check at the end that the bar comes back to exactly this
    // frame.
    const QRect barRest = bar->geometry();

    CallUI::Chrome::PeerNotice notice;
    notice.id = 1;
    notice.userId = QStringLiteral("u2");
    notice.name = QStringLiteral("Оля");
    notice.joined = true;
    controls.notice = notice;
    controls.chrome = false;
    // A single publish() starts both changes: the notice comes in while the bar goes out.
    controls.publish();
    // The notice rests at 700 - 84 - 8 - 60 = 548: above the bar's 84 points, a gap of 8 and its
    // own height of 60.
    EXPECT_GT(area.noticeLayer()->geometry().top(), 700 - 84 - 8 - 60) << "below its place at first";
    EXPECT_TRUE(bar->isVisible()) << "the bar fades out";
    // The sum is 160. The bar's 84 still count although the controls are hidden now, and the value
    // is there before the clock has advanced.
    EXPECT_EQ(controls.bottomInset, 60 + 8 + 84 + 8) << "the layout takes the new state at once";
    time.advance(0.31);
    EXPECT_EQ(area.noticeLayer()->geometry().top(), 700 - 84 - 8 - 60);
    EXPECT_FALSE(bar->isVisible());

    controls.chrome = true;
    controls.publish();
    EXPECT_TRUE(bar->isVisible());
    // The bar is visible from the start of its return but nearly transparent, so it does not flash
    // up at full strength.
    EXPECT_LT(opacityOf(*bar), 0.1);
    time.advance(0.31);
    EXPECT_EQ(bar->geometry(), barRest);
    EXPECT_FALSE(time.clock.isRunning());
}

TEST(LayerTransition, TheHeaderSlidesBackWhenTheControlsReturnInAOneToOneVideoCall)
{
    MovingClock time;
    FixedCallScreenControls controls;
    controls.oneToOne = true;
    controls.directVideo = true;
    CallScreenView screen(controls, screenMakers());
    screen.resize(900, 640);
    screen.show();
    ASSERT_TRUE(screen.header()->isVisible());
    controls.chrome = false;
    controls.publish();
    // The layout does not wait for the animation: the stage is already at the top while the header
    // is still on its way out.
    EXPECT_EQ(screen.stage()->geometry().top(), 0) << "the stage takes the room at once";
    EXPECT_TRUE(screen.header()->isVisible()) << "the header slides away";
    time.advance(0.31);
    EXPECT_FALSE(screen.header()->isVisible());
    EXPECT_FALSE(screen.shade()->isVisible());

    controls.chrome = true;
    controls.publish();
    // The screen is on display, so the header starts above the edge and is not simply placed at 0.
    EXPECT_LT(screen.header()->geometry().top(), 0) << "coming down from above";
    time.advance(0.31);
    EXPECT_EQ(screen.header()->geometry().top(), 0);
    EXPECT_TRUE(screen.shade()->isVisible());
}

TEST(LayerTransition, UnderReduceMotionTheHeaderStillSlidesAndTheShadeAndHiddenBarFade)
{
    MovingClock time;
    time.clock.setReduceMotion(true);
    FixedCallScreenControls controls;
    controls.oneToOne = true;
    controls.directVideo = true;
    CallScreenView screen(controls, screenMakers());
    screen.resize(900, 640);
    screen.show();
    controls.chrome = false;
    controls.publish();
    EXPECT_TRUE(screen.header()->isVisible()) << "the header slides away";
    EXPECT_TRUE(screen.shade()->isVisible()) << "the shade fades away";
    QWidget* bar = screen.hiddenChromeBar();
    // Read right after publish(), when the bar has just begun to appear; if it were sliding in,
    // the later comparison would differ.
    const QRect barRest = bar->geometry();
    time.advance(0.15);
    EXPECT_LT(screen.header()->geometry().top(), 0);
    // The two go opposite ways, the shade out and the bar in, and at 0.15 both are partly
    // transparent.
    for (QWidget* fading : {screen.shade(), bar}) {
        EXPECT_GT(opacityOf(*fading), 0.1);
        EXPECT_LT(opacityOf(*fading), 0.9);
    }
    EXPECT_EQ(bar->geometry(), barRest) << "the bar fades in place";
    // The total is 0.31, by which time the header's slide and the shade's fade have both ended.
    time.advance(0.16);
    EXPECT_FALSE(screen.header()->isVisible());
    EXPECT_FALSE(screen.shade()->isVisible());

    controls.chrome = true;
    controls.publish();
    EXPECT_LT(screen.header()->geometry().top(), 0) << "coming down from above";
    time.advance(0.15);
    EXPECT_LT(screen.header()->geometry().top(), 0);
    // A top above 0 and a bottom below it mean that the header is partly in view, so this is a
    // real slide and not a jump.
    EXPECT_GT(screen.header()->geometry().bottom(), 0);
    time.advance(0.16);
    EXPECT_EQ(screen.header()->geometry().top(), 0);
    EXPECT_FALSE(time.clock.isRunning());
}

TEST(LayerTransition, UnderReduceMotionTheStagesLayersFadeInPlace)
{
    MovingClock time;
    time.clock.setReduceMotion(true);
    FixedCallScreenControls controls;
    StageArea::Layers layers;
    layers.participants = [](StageArea&) { return new QWidget; };
    layers.peerNotice = [](StageArea&) { return new LayerBlock(60, QStringLiteral("notice")); };
    StageArea area(controls, layers);
    area.resize(900, 700);
    area.show();
    QWidget* bar = area.controlBar();
    const QRect barRest = bar->geometry();

    CallUI::Chrome::PeerNotice notice;
    notice.id = 1;
    notice.userId = QStringLiteral("u2");
    notice.name = QStringLiteral("Оля");
    notice.joined = true;
    controls.notice = notice;
    controls.chrome = false;
    controls.publish();
    QWidget* card = area.noticeLayer();
    // Unlike the sliding case, where the notice starts below this point, the card has its final
    // top of 548 before the clock advances.
    EXPECT_EQ(card->geometry().top(), 700 - 84 - 8 - 60) << "in its place from the start";
    EXPECT_TRUE(card->isVisible());
    EXPECT_TRUE(bar->isVisible());
    // barRest was read before publish(), so this also catches a jump made at the very start of the
    // fade.
    EXPECT_EQ(bar->geometry(), barRest) << "the bar does not sink";
    time.advance(0.125);
    EXPECT_GT(opacityOf(*card), 0.1);
    EXPECT_LT(opacityOf(*card), 0.9);
    EXPECT_GT(opacityOf(*bar), 0.1);
    EXPECT_LT(opacityOf(*bar), 0.9);
    EXPECT_EQ(bar->geometry(), barRest);
    // The total is 0.325, which is past the fades of both the card and the bar.
    time.advance(0.2);
    EXPECT_FALSE(bar->isVisible());
    // The effect is taken off once the card is fully shown, and with the bar hidden as well the
    // clock has nothing left to drive.
    EXPECT_FALSE(card->graphicsEffect());
    EXPECT_FALSE(time.clock.isRunning());
}
