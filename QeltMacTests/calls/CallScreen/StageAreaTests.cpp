/*
 * Checks how the call stage divides its room, first as plain arithmetic in StageGeometry, then on
 * real StageArea widgets fed by a FixedCallScreenControls. The area tests set fields on the
 * controls, build the area over stub layers of known height, change a field and then announce it:
 * publish() for the screen's own fields, state.changed() for the call's values. Results are read
 * straight after the announcement, with no event loop run in between, so the area has to lay
 * itself out synchronously. A held call and a refused one cannot come from the fixed state, so the
 * last two tests drive a real coordinator through the Office rig.
 */
#include "CallScreen/FixedCallScreenControls.h"

#include "CallScreen/CallColors.h"
#include "CallScreen/CallControlsView.h"
#include "CallScreen/StageArea.h"
#include "ScreenTestParts.h"

#include "CallEngine/CallCoordinatorRig.h"
#include "CallMedia/CallScreenState.h"
#include "ViewKit/ViewTheme.h"

#include <QtTest/QTest>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>

#include <cmath>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

using Tile = CallUI::ScreenModel::Tile;

// The first tile is the local one and the rest are u1, u2 and so on, so tilesOf(3) gives the local
// id, u1 and u2. Tests that focus a tile by id rely on this numbering.
std::vector<Tile> tilesOf(int count)
{
    std::vector<Tile> tiles;
    for (int i = 0; i < count; ++i) {
        Tile tile;
        tile.id = i == 0 ? Tile::localId : QStringLiteral("u%1").arg(i);
        tile.name = QStringLiteral("Участник %1").arg(i);
        tiles.push_back(tile);
    }
    return tiles;
}

// The widget is returned without a parent, so whoever receives it has to take it over. Its name
// becomes the object name, which the visibility checks print when one fails.
QWidget* block(int height, const QString& name)
{
    return new LayerBlock(height, name);
}

// Only the id varies between notices; the user is u1, the same id as the second tile of tilesOf.
CallUI::Chrome::PeerNotice notice(qint64 id)
{
    CallUI::Chrome::PeerNotice notice;
    notice.id = id;
    notice.userId = QStringLiteral("u1");
    notice.name = QStringLiteral("Оля");
    notice.joined = true;
    return notice;
}

// Each stub has a fixed height, so the expected positions below are plain sums of these numbers
// and the gaps. The diagram asks for 900, more than the 700 high stage, so that its height limit
// has to act.
StageArea::Layers allLayers()
{
    StageArea::Layers layers;
    layers.participants = [](StageArea&) { return new QWidget; };
    layers.banner = [](StageArea&) { return block(40, QStringLiteral("banner")); };
    layers.holdBanner = [](StageArea&) { return block(50, QStringLiteral("hold")); };
    layers.diagram = [](StageArea&) { return block(900, QStringLiteral("diagram")); };
    layers.peerNotice = [](StageArea&) { return block(60, QStringLiteral("notice")); };
    layers.waitingCard = [](StageArea&) { return block(100, QStringLiteral("waiting")); };
    return layers;
}

} // namespace

// With six tiles four small ones are shown, not five. Of the 700 height the bar takes 120; four
// tiles of 134 use 536 of the remaining 580 and 44 goes to spacing. A tile stops growing at 148 by
// 104 and never goes below zero, and its width follows its height in that ratio. The banners'
// trailing space is the tile width plus 20 with a focus, otherwise 12.
TEST(StageGeometry, TheSmallTilesShareTheHeightLeftByTheBar)
{
    struct Case {
        const char* name;
        StageGeometry::Inputs inputs;
        int miniCount;
        double miniHeight, miniWidth;
        bool hasFocus;
        double trailing;
    };
    using In = StageGeometry::Inputs;
    const Case cases[] = {
        {"six tiles, 700 high, a 120 bar", In{6, true, false, false, true, 700, 120, 0}, 4, 134, 134 * 104.0 / 148, true,
         134 * 104.0 / 148 + 20},
        {"one tile, whatever the focus", In{1, true, false, false, true, 700, 120, 0}, 0, 0, 0, false, 12},
        {"no tile", In{0, false, false, false, true, 700, 120, 0}, 0, 0, 0, false, 12},
        {"a very tall stage", In{3, true, false, false, true, 5000, 120, 0}, 2, 148, 104, true, 124},
        {"a stage shorter than the bar", In{4, true, false, false, true, 100, 120, 0}, 3, 0, 0, true, 20},
        {"no focus", In{6, false, false, false, true, 700, 120, 0}, 4, 134, 134 * 104.0 / 148, false, 12},
        {"hidden controls keep 84", In{2, true, false, false, false, 700, 300, 0}, 1, 148, 104, true, 124},
        {"one-to-one has no focus", In{2, true, true, false, true, 700, 120, 0}, 1, 148, 104, false, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StageGeometry g = StageGeometry::of(c.inputs);
        EXPECT_EQ(g.miniCount, c.miniCount);
        EXPECT_NEAR(g.miniHeight, c.miniHeight, 1e-9);
        EXPECT_NEAR(g.miniWidth, c.miniWidth, 1e-9);
        EXPECT_EQ(g.hasFocus, c.hasFocus);
        EXPECT_NEAR(g.bannerTrailing, c.trailing, 1e-9);
    }
    // The table derives its widths from the ratio 104 to 148; this pins the same result as a plain
    // number, 134 * 104 / 148 = 94.16.
    EXPECT_NEAR(StageGeometry::of(In{6, true, false, false, true, 700, 120, 0}).miniWidth, 94.16, 0.01);
}

// The inset is the reserve plus 8, and cards add their height and another 8: 60 + 8 + 120 + 8 =
// 196. The diagram gets the height less the reserve and 96, or less 16 in a one-to-one call with
// nobody waiting, then is held between 140 and 520. So a height of 200 gives 200 - 120 - 16 = 64,
// raised to 140, and 2000 gives 1864, cut to 520.
TEST(StageGeometry, TheReserveTheInsetAndTheDiagramsLimit)
{
    struct Case {
        const char* name;
        StageGeometry::Inputs inputs;
        double reserve, inset, diagram;
    };
    using In = StageGeometry::Inputs;
    const Case cases[] = {
        {"controls shown, no cards", In{2, false, false, false, true, 700, 120, 0}, 120, 128, 700 - 120 - 96},
        {"controls hidden", In{2, false, false, false, false, 700, 120, 0}, 84, 92, 700 - 84 - 96},
        {"cards over the bar", In{2, false, false, false, true, 700, 120, 60}, 120, 60 + 8 + 120 + 8, 700 - 120 - 96},
        {"one-to-one without a waiting call", In{1, false, true, false, true, 600, 120, 0}, 120, 128, 600 - 120 - 16},
        {"one-to-one with a waiting call", In{1, false, true, true, true, 600, 120, 0}, 120, 128, 600 - 120 - 96},
        {"never below 140", In{1, false, true, false, true, 200, 120, 0}, 120, 128, 140},
        {"never above 520", In{1, false, true, false, true, 2000, 120, 0}, 120, 128, 520},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StageGeometry g = StageGeometry::of(c.inputs);
        // Exact comparison works here because every expected value is a whole number; the tile
        // sizes above are fractions and need a tolerance.
        EXPECT_EQ(g.panelReserve, c.reserve);
        EXPECT_EQ(g.bottomInset, c.inset);
        EXPECT_EQ(g.diagramMaxHeight, c.diagram);
    }
}

TEST(StageArea, EachLayerIsThereOnlyUnderItsCondition)
{
    FixedCallScreenControls controls;
    controls.tileList = tilesOf(3);
    StageArea area(controls, allLayers());
    area.resize(900, 700);
    // A child widget counts as visible only when its ancestors are shown, so without this the
    // checks for hidden layers would pass whatever the area did.
    area.show();
    // The braces must deduce a single element type, hence the cast of the label to QWidget*.
    for (QWidget* layer : {area.bannerLayer(), area.holdLayer(), area.diagramLayer(), area.noticeLayer(),
                           area.waitingLayer(), area.heldCallBar(), static_cast<QWidget*>(area.waitingError())})
        EXPECT_FALSE(layer->isVisible()) << layer->objectName().toStdString();
    EXPECT_TRUE(area.controlBar()->isVisible());

    // Conditions are switched on one at a time and left on, so by the end all the stub layers are
    // up together and their stacking can be measured.
    controls.shownBanner = CallUI::ScreenModel::Banner::trouble(NetTroubleCause::unknown);
    controls.publish();
    EXPECT_TRUE(area.bannerLayer()->isVisible());
    controls.state.values.heldByPeer = true;
    controls.state.changed();
    EXPECT_TRUE(area.holdLayer()->isVisible());
    controls.setDiagramOpen(true);
    EXPECT_TRUE(area.diagramLayer()->isVisible());
    controls.notice = notice(7);
    controls.publish();
    EXPECT_TRUE(area.noticeLayer()->isVisible());
    controls.state.values.waitingCall = WaitingCall{};
    controls.state.changed();
    EXPECT_TRUE(area.waitingLayer()->isVisible());
    // Over one engine there is never a held call or a merge, even on hold.
    controls.state.values.onHold = true;
    controls.state.changed();
    EXPECT_FALSE(area.heldCallBar()->isVisible());
    EXPECT_FALSE(area.waitingError()->isVisible());

    // The banners stack from the top in their order, the diagram within its limit.
    const int bar = area.controlBar()->height();
    // Each banner starts 8 below the one before: 8, then 8 + 40 + 8 = 56, then 56 + 50 + 8 = 114.
    // QRect::bottom() is the last row inside the rectangle, which is why the lower edges further
    // down add 1.
    EXPECT_EQ(area.bannerLayer()->geometry().top(), 8);
    EXPECT_EQ(area.holdLayer()->geometry().top(), 8 + 40 + 8);
    EXPECT_EQ(area.diagramLayer()->geometry().top(), 8 + 40 + 8 + 50 + 8);
    // This formula holds only while its result stays within the diagram's limits of 140 and 520,
    // which on a 700 high stage means a bar between 84 and 464 high.
    EXPECT_EQ(area.diagramLayer()->height(), 700 - bar - 96);
    // The notices sit just over the bar, the waiting card last.
    EXPECT_EQ(area.waitingLayer()->geometry().bottom() + 1, 700 - bar - 8);
    EXPECT_EQ(area.noticeLayer()->geometry().bottom() + 1 + 8, area.waitingLayer()->geometry().top());
    // The gap counts only between the two cards, 168 in all; the 8 between the lower card and the
    // bar belongs to the inset instead.
    EXPECT_EQ(area.cardsHeight(), 60 + 8 + 100);
    EXPECT_EQ(area.controlBar()->geometry().bottom() + 1, 700);
}

// Hiding the bar changes the reserve but not panelHeight(), which goes on giving the bar's own
// height. The inset falls to 84 + 8 = 92, and a notice of 60 raises it to 60 + 8 + 92 = 160.
TEST(StageArea, HiddenControlsKeepTheBarsHeightAndReportTheNewInset)
{
    FixedCallScreenControls controls;
    controls.tileList = tilesOf(2);
    StageArea area(controls, allLayers());
    area.resize(900, 700);
    area.show();
    const double bar = area.controlBar()->sizeHint().height();
    EXPECT_EQ(area.panelHeight(), bar);
    EXPECT_EQ(controls.bottomInset, bar + 8);

    controls.chrome = false;
    controls.publish();
    EXPECT_FALSE(area.controlBar()->isVisible());
    EXPECT_EQ(area.shares().panelReserve, StageGeometry::hiddenPanelReserve);
    EXPECT_EQ(area.panelHeight(), bar);
    EXPECT_EQ(controls.bottomInset, 84 + 8);

    controls.notice = notice(1);
    controls.publish();
    EXPECT_EQ(controls.bottomInset, 60 + 8 + 84 + 8);
    // Reported once per change, not once per pass.
    const auto reports = controls.insets.size();
    // Nothing changed since the last publish, so the list of reported insets must not grow.
    controls.publish();
    EXPECT_EQ(controls.insets.size(), reports);
}

TEST(StageArea, AClickOnTheEmptyStageHidesTheControlsExceptInAOneToOneAudioCall)
{
    struct Case {
        bool oneToOne, video;
        bool hides;
    };
    for (const Case& c : {Case{false, false, true}, Case{true, true, true}, Case{true, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.oneToOne << c.video);
        // Controls and area are made afresh for each case, so an action recorded by one case
        // cannot satisfy the next.
        FixedCallScreenControls controls;
        controls.oneToOne = c.oneToOne;
        controls.directVideo = c.video;
        StageArea area(controls, allLayers());
        area.resize(900, 700);
        area.show();
        // The click goes to the participants' layer, a plain QWidget. Such a widget ignores mouse
        // presses, so Qt passes them on to its parent.
        QTest::mouseClick(area.participants(), Qt::LeftButton, {}, QPoint(300, 200));
        EXPECT_EQ(controls.actions.contains(QStringLiteral("hideChromeOnTap")), c.hides);
    }
}

// The area is never shown here and no clock is moved, so the held opacity must be there at once,
// without a fade. The call stays on hold when it turns one-to-one, so it is the kind of call alone
// that removes the effect.
TEST(StageArea, AHeldGroupFadesItsParticipantsAndAHeldOneToOneDoesNot)
{
    FixedCallScreenControls controls;
    controls.tileList = tilesOf(3);
    StageArea area(controls, allLayers());
    controls.state.values.onHold = true;
    controls.state.changed();
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(area.participants()->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.38);
    controls.oneToOne = true;
    controls.publish();
    EXPECT_EQ(area.participants()->graphicsEffect(), nullptr);
}

// On screen the fade to the held opacity and back takes a quarter of a second, eased, from
// wherever it stood; at rest nothing runs and no effect is left on the layer.
TEST(StageArea, AHeldGroupsParticipantsFadeOverAQuarterSecond)
{
    // Declared first so that it is the current clock before the area exists and is put back only
    // after the area is gone.
    MovingClock time;
    FixedCallScreenControls controls;
    controls.tileList = tilesOf(3);
    StageArea area(controls, allLayers());
    area.resize(900, 700);
    area.show();
    // The effect is looked up anew on each call because the area may remove it, and Qt deletes an
    // effect taken off its widget. No effect means fully opaque, so it reads as 1.
    const auto effectOpacity = [&] {
        const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(area.participants()->graphicsEffect());
        return effect ? effect->opacity() : 1.0;
    };
    controls.state.values.onHold = true;
    controls.state.changed();
    EXPECT_DOUBLE_EQ(effectOpacity(), 1.0) << "the fade starts where the layer stood";
    // Half the time gives half the way only because the easing is symmetric: (1 + 0.38) / 2 =
    // 0.69.
    time.advance(StageArea::heldSeconds / 2);
    EXPECT_NEAR(effectOpacity(), (1.0 + CallUI::CallColors::heldOpacity) / 2, 1e-9) << "half way at half the time";
    // The extra hundredth carries the clock past the end, so rounding cannot leave the fade a hair
    // short and the clock still running.
    time.advance(StageArea::heldSeconds / 2 + 0.01);
    EXPECT_DOUBLE_EQ(effectOpacity(), CallUI::CallColors::heldOpacity);
    EXPECT_FALSE(time.clock.isRunning());

    // Resumed while it fades back, held again: it turns from where it got to.
    controls.state.values.onHold = false;
    controls.state.changed();
    time.advance(StageArea::heldSeconds / 2);
    const double turned = effectOpacity();
    EXPECT_GT(turned, CallUI::CallColors::heldOpacity);
    EXPECT_LT(turned, 1.0);
    controls.state.values.onHold = true;
    controls.state.changed();
    // Read before any time passes, so a fade restarted from full or from held opacity would show
    // as a jump.
    EXPECT_DOUBLE_EQ(effectOpacity(), turned);
    time.advance(StageArea::heldSeconds + 0.01);
    EXPECT_DOUBLE_EQ(effectOpacity(), CallUI::CallColors::heldOpacity);

    controls.state.values.onHold = false;
    controls.state.changed();
    time.advance(StageArea::heldSeconds + 0.01);
    EXPECT_EQ(area.participants()->graphicsEffect(), nullptr) << "no effect at rest";
    EXPECT_FALSE(time.clock.isRunning());
}

TEST(StageArea, TheBannersKeepClearOfTheStripOfSmallTilesWhenATileIsFocused)
{
    FixedCallScreenControls controls;
    controls.tileList = tilesOf(4);
    controls.shownBanner = CallUI::ScreenModel::Banner::restored();
    StageArea area(controls, allLayers());
    area.resize(900, 700);
    area.show();
    // Without a focus the banner ends 12 from the right edge, at 888. With full-size tiles of 104
    // beside it, it would end at 900 - 104 - 20 = 776.
    EXPECT_EQ(area.bannerLayer()->geometry().right() + 1, 900 - 12);
    int changes = 0;
    // Connected after the area is shown, so the first layout is not counted and the focus must
    // account for exactly one signal.
    QObject::connect(&area, &StageArea::geometryChanged, [&] { ++changes; });
    controls.focused = QStringLiteral("u2");
    controls.publish();
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(area.shares().hasFocus);
    // The tile width may be a fraction while widget geometry is in whole pixels, hence the
    // tolerance of 1.
    EXPECT_NEAR(area.bannerLayer()->geometry().right() + 1, 900 - area.shares().miniWidth - 20, 1);
    // A focus naming nobody of the call is none.
    controls.focused = QStringLiteral("gone");
    controls.publish();
    EXPECT_FALSE(area.shares().hasFocus);
}

TEST(StageArea, TheHeldCallBarAndTheWaitingErrorAreAsWideAsTheirContentAndCentred)
{
    // Two calls: the first is held while the second, answered while it waited, is talked in.
    Office o;
    o.threeCalls();
    // The acceptance is followed by the server's delivery and a step of the rig's clock before the
    // held call is looked for; the assertion stops the test if the first call was not put on hold.
    o.me.coordinator->acceptWaiting();
    o.server.deliver();
    o.clock->advance(CallTiming::phaseMinInterval);
    ASSERT_TRUE(o.me.coordinator->heldCall());
    // A third call is refused while two run: the error to show.
    o.me.coordinator->answer(QStringLiteral("dm-4"), false, QStringLiteral("u4"),
                             WaitingCall::make(QStringLiteral("dm-4"), QStringLiteral("c4"), QStringLiteral("u4"), false),
                             false);
    ASSERT_TRUE(o.me.coordinator->waitingError());

    // The controls keep a bare pointer to this state, so it is declared before them and the area
    // and outlives both.
    CoordinatorCallState call(o.me.coordinator, CallScreenMedia{[] { return true; }, [](const QString&) {}});
    FixedCallScreenControls controls;
    controls.otherCall = &call;
    controls.tileList = tilesOf(2);
    StageArea area(controls, allLayers());
    area.resize(900, 700);
    area.show();
    QWidget* held = area.heldCallBar();
    QLabel* error = area.waitingError();
    ASSERT_TRUE(held->isVisible());
    ASSERT_TRUE(error->isVisible());
    EXPECT_TRUE(held->findChild<QLabel*>()->text().startsWith(QStringLiteral("На удержании: ")));
    for (QWidget* layer : {held, static_cast<QWidget*>(error)}) {
        SCOPED_TRACE(layer == held ? "held" : "error");
        // The column is 900 - 24 = 876 wide, and a card must be more than 100 narrower than that,
        // under 776.
        EXPECT_LT(layer->width(), 900 - 2 * 12 - 100) << "a short card is not laid across the column";
        EXPECT_NEAR(layer->geometry().center().x(), 450, 1);
    }
    // The error stands on the dark scheme's system red at half opacity.
    EXPECT_EQ(error->palette().color(QPalette::Window), withOpacity(systemColor(SystemColor::red, true), 0.5));
    // The error's text stands on one line, 10 in from every side.
    EXPECT_NEAR(error->height(), error->fontMetrics().height() + 20, 1);
    // The text width is rounded up before the margins are added, since a label even a fraction too
    // narrow would wrap: a text 151.3 wide needs 152 + 20 = 172.
    EXPECT_EQ(error->width(),
              int(std::ceil(QFontMetricsF(error->font()).horizontalAdvance(error->text()))) + 20);

    // In a narrow area they are held to the column and wrap.
    area.resize(240, 700);
    // The column is now 240 - 24 = 216. The error fills it and must take at least two lines, while
    // the held call's bar may be narrower but not wider.
    EXPECT_EQ(error->width(), 240 - 2 * 12);
    EXPECT_GE(error->height(), 2 * error->fontMetrics().height() + 20 - 1);
    EXPECT_LE(held->width(), 240 - 2 * 12);
    EXPECT_GE(held->geometry().left(), 12);
}

TEST(StageArea, TheHeldCallBarAndTheWaitingErrorFollowAChangeOfTheTextScale)
{
    Office o;
    o.threeCalls();
    o.me.coordinator->acceptWaiting();
    o.server.deliver();
    o.clock->advance(CallTiming::phaseMinInterval);
    o.me.coordinator->answer(QStringLiteral("dm-4"), false, QStringLiteral("u4"),
                             WaitingCall::make(QStringLiteral("dm-4"), QStringLiteral("c4"), QStringLiteral("u4"), false),
                             false);
    ASSERT_TRUE(o.me.coordinator->heldCall());
    ASSERT_TRUE(o.me.coordinator->waitingError());
    CoordinatorCallState call(o.me.coordinator, CallScreenMedia{[] { return true; }, [](const QString&) {}});
    FixedCallScreenControls controls;
    controls.otherCall = &call;
    controls.tileList = tilesOf(2);
    StageArea area(controls, allLayers());
    area.resize(900, 700);
    area.show();
    // The labels are fetched once and read again after the change, so the area must restyle these
    // same widgets rather than replace them.
    QLabel* title = area.heldCallBar()->findChild<QLabel*>();
    QLabel* error = area.waitingError();
    const double titleBefore = title->font().pointSizeF();
    const double errorBefore = error->font().pointSizeF();
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    theme.setTextScale(before * 1.5);
    // pointSizeF() gives -1 for a font sized in pixels, so these checks also require both fonts to
    // be set in points.
    EXPECT_NEAR(title->font().pointSizeF(), titleBefore * 1.5, 0.01);
    EXPECT_NEAR(error->font().pointSizeF(), errorBefore * 1.5, 0.01);
    // The theme is shared by whatever runs next, so the old scale is put back. The checks above
    // are EXPECT, which carry on after a failure, so this line is still reached.
    theme.setTextScale(before);
}
