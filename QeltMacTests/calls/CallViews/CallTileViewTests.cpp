/*
 * Builds call tiles and their moving parts, feeds them state through setters, and checks the
 * result as visibility, geometry, colours, accessibility data and rendered pixels. Tests of
 * animated parts create a ClockRig before their widgets, which puts a hand-moved time in place as
 * the current clock; adding to rig.now and calling tick() then stands for one frame. The repaint
 * tests drain the event loop first and install an application-wide event filter afterwards, so
 * that the first paints of a new view are not counted. Border fades and paint events still come
 * through the real event loop, which is why those checks wait with qWaitFor.
 */
#include "CallViews/CallAnimationClock.h"

#include "TransparentShot.h"
#include "CallViews/CallAvatar.h"
#include "CallViews/CallTileView.h"
#include "CallViews/CallVideoSurface.h"
#include "CallViews/CallViewColors.h"
#include "CallViews/PendingHalo.h"
#include "CallViews/RoundSymbolButton.h"
#include "CallViews/VoiceWave.h"

#include "CallMedia/CallMediaModule.h"
#include "CallMedia/CallVideoView.h"

#include "CallScreen/CallColors.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QAccessible>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <set>

using namespace qelt;
using Tile = CallTileView::Tile;

namespace {

// A virtual clock for everything the test builds.
struct ClockRig {
    // Time stands still until a test adds to this value, so two pictures taken one after the other
    // show the same phase of an animation.
    double now = 1000;
    // The lambda holds this, so a rig has to stay where it was built: a copy's clock would go on
    // reading the first rig's time.
    CallAnimationClock clock{[this] { return now; }};
    // The clock is installed globally, not handed to the widgets. Tests declare the rig first, so
    // it is current before a view is built and, as locals die in reverse order, is unset after the
    // views are gone.
    ClockRig() { CallAnimationClock::setCurrent(&clock); }
    ~ClockRig() { CallAnimationClock::setCurrent(nullptr); }
};

// The neutral starting tile: a remote person with no voice, mute or invitation set. Tests change
// single fields from here, so each expectation can be traced to the field that was changed.
Tile person(QString id = QStringLiteral("u1"), QString name = QStringLiteral("Анна Петрова"))
{
    Tile tile;
    tile.id = std::move(id);
    tile.name = std::move(name);
    return tile;
}

// With neither flag set the invitation is still ringing; declined and noAnswer are the two ways it
// has ended, and both stop the halo.
InvitedPeer invited(bool declined = false, bool noAnswer = false)
{
    InvitedPeer peer;
    peer.id = QStringLiteral("u9");
    peer.name = QStringLiteral("Вера");
    peer.declined = declined;
    peer.noAnswer = noAnswer;
    return peer;
}

// The picture keeps its alpha channel, and the probes of rounded corners, gaps between bars and
// free space around rings depend on that.
QImage shot(QWidget& widget)
{
    return test::transparentShot(widget);
}

// Needs a widget with a parent, since the parent is dereferenced. A top-level widget cannot be
// asked this way.
bool shown(const QWidget* widget)
{
    // isVisibleTo() tells whether the widget itself is switched on inside its parent; the second
    // half adds that the parent is really on screen. Either one alone would accept a part nobody
    // can see.
    return widget->isVisibleTo(widget->parentWidget()) && widget->parentWidget()->isVisible();
}

} // namespace

// Each row pairs a situation with the full set of parts expected on or off, so a part that wrongly
// stays on from another layout fails just as a missing one does.
TEST(CallTileView, WhatATileShowsBySituation)
{
    ClockRig rig;
    struct Row {
        const char* name;
        Tile tile;
        bool video, big;
        // The order here is the order of the flags in the rows below. halo and haloActive are
        // separate because an ended invitation keeps its halo widget shown but still: "invited,
        // declined" reads halo true, haloActive false.
        bool videoLayer, bigAvatar, halo, haloActive, reinvite, smallAvatar, wave, quiet, muted;
        QString status;
    };
    Tile speaking = person();
    speaking.speaking = true;
    speaking.level = 0.5;
    // Has to get its pending peer before the copies below are made; they then replace it with an
    // ended invitation and share the id and name.
    Tile waiting = person(QStringLiteral("u9"), QStringLiteral("Вера"));
    waiting.pending = invited();
    Tile declined = waiting;
    declined.pending = invited(true);
    Tile unanswered = waiting;
    unanswered.pending = invited(false, true);
    // Copied from the speaking tile, so speaking stays true and the level stays 0.5. Its row
    // proves that mute wins: quiet line and muted mark instead of the wave.
    Tile mutedSpeaker = speaking;
    mutedSpeaker.muted = true;
    // The avatars exclude each other: large without video takes the big one, normal without video
    // the small one, and video or an invitation neither.
    const Row rows[] = {
        {"video shown", speaking, true, false, true, false, false, false, false, false, true, false, false, {}},
        {"invited, ringing", waiting, false, false, false, false, true, true, true, false, false, false, false,
         QStringLiteral("Ожидаем ответа…")},
        {"invited, declined", declined, false, false, false, false, true, false, true, false, false, false, false,
         QStringLiteral("Отказался")},
        {"invited, no answer", unanswered, false, false, false, false, true, false, true, false, false, false, false,
         QStringLiteral("Не ответил")},
        {"no video, large", person(), false, true, false, true, false, false, false, false, false, true, false, {}},
        {"no video, normal", person(), false, false, false, false, false, false, false, true, false, true, false, {}},
        {"muted while speaking", mutedSpeaker, false, false, false, false, false, false, false, true, false, true, true,
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CallTileView view;
        // The button for inviting again needs an action as well as an invitation. Without this
        // line the three invited rows would find it hidden.
        view.setOnReinvite([](const InvitedPeer&) {});
        view.setTile(row.tile);
        view.setShowsVideo(row.video);
        view.setBig(row.big);
        view.resize(300, 200);
        view.show();
        EXPECT_EQ(shown(view.videoSurface()), row.videoLayer);
        EXPECT_EQ(shown(view.bigAvatar()), row.bigAvatar);
        EXPECT_EQ(shown(view.halo()), row.halo);
        // Asked of the halo itself, not through shown(), because being active means pulsing and
        // not being visible.
        EXPECT_EQ(view.halo()->isActive(), row.haloActive);
        EXPECT_EQ(shown(view.reinviteButton()), row.reinvite);
        EXPECT_EQ(shown(view.smallAvatar()), row.smallAvatar);
        EXPECT_EQ(shown(view.wave()), row.wave);
        EXPECT_EQ(shown(view.quietLine()), row.quiet);
        EXPECT_EQ(shown(view.mutedIcon()), row.muted);
        EXPECT_EQ(view.statusText(), row.status);
        EXPECT_FALSE(shown(view.cameraButton())) << "a remote tile never has one";
        EXPECT_EQ(view.nameShadow(), row.video);
        // The colour follows the id, not the name, so a renamed person keeps it.
        EXPECT_EQ(view.nameColor(), kitColor(CallUI::CallColors::nameColor(row.tile.id)));

        const QImage image = shot(view);
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "the corner is rounded off";
        // Video rows are left out, as the video surface then covers the tile's fill. The probe at
        // x 150 is halfway along the top edge, far from the rounded corners.
        if (!row.video) {
            EXPECT_EQ(QColor(image.pixel(150, 4)).rgb(), CallViewColors::shared().tile.rgb()) << "the tile colour";
        }
    }
}

// pendingLayout() is static and works from sizes alone, so this test needs neither a view nor a
// clock. The limit itself belongs to the roomy form: 149.9 is compact, 150 is not.
TEST(CallTileView, TheWaitingPlaceholderTurnsCompactBelowAHeightOf150)
{
    const QSizeF status(120, 18);
    struct Row {
        double height;
        bool big;
        bool compact;
        double radius;
    };
    // A big tile keeps radius 28 in both forms; a normal one shrinks from 20 to 16 when compact.
    // That is why the big rows are tested on both sides of the limit.
    const Row rows[] = {{149.9, false, true, 16}, {150, false, false, 20}, {300, false, false, 20},
                        {149.9, true, true, 28}, {300, true, false, 28}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.height) + (row.big ? " big" : ""));
        // The third argument tells whether there is a button to place, and the status size is
        // passed in, so the result does not hang on the fonts of the machine.
        const auto layout = CallTileView::pendingLayout({300, row.height}, row.big, true, status);
        EXPECT_EQ(layout.compact, row.compact);
        EXPECT_EQ(layout.radius, row.radius);
        EXPECT_EQ(layout.avatar.width(), 2 * row.radius);
        // An ASSERT, because the lines below dereference the optional.
        ASSERT_TRUE(layout.button.has_value());
        // Compact puts avatar and button on one line, 8 apart, with the status under the taller of
        // them. Otherwise all three stack with gaps of 4, and the button's centre is at 300 / 2 =
        // 150.
        if (row.compact) {
            EXPECT_DOUBLE_EQ(layout.button->center().y(), layout.avatar.center().y()) << "side by side";
            EXPECT_DOUBLE_EQ(layout.button->left(), layout.avatar.right() + 8);
            EXPECT_GE(layout.status.top(), std::max(layout.avatar.bottom(), layout.button->bottom()));
        } else {
            EXPECT_DOUBLE_EQ(layout.status.top(), layout.avatar.bottom() + 4);
            EXPECT_DOUBLE_EQ(layout.button->top(), layout.status.bottom() + 4);
            EXPECT_DOUBLE_EQ(layout.button->center().x(), 150);
        }
        // The name lies across the top of the tile, so the content has to start at least 28 down
        // when compact and 22 down otherwise, even at the lowest heights in the table.
        EXPECT_GE(layout.avatar.top(), row.compact ? 28 : 22) << "room for the name";
    }
    // Without an action the optional stays empty instead of holding an empty rectangle, so callers
    // have to check it before use.
    EXPECT_FALSE(CallTileView::pendingLayout({300, 200}, false, false, status).button);
}

TEST(CallTileView, TheCameraButtonShowsOnlyOnTheLocalTileWithItsVideoAndHugsTheCorner)
{
    ClockRig rig;
    struct Row {
        const char* name;
        QString id;
        bool video;
        bool action;
        bool camera;
    };
    // The first row meets all three conditions: the local id, the video shown and an action set.
    // Each of the others drops exactly one, so a condition that is ignored shows up as its own
    // failing row.
    const Row rows[] = {
        {"local with video", Tile::localId, true, true, true},
        {"local without video", Tile::localId, false, true, false},
        {"local without the action", Tile::localId, true, false, false},
        {"remote with video", QStringLiteral("u1"), true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Captured by reference in the view's action, so it is declared before the view and
        // outlives it.
        int switches = 0;
        CallTileView view;
        view.setTile(person(row.id));
        view.setShowsVideo(row.video);
        if (row.action)
            view.setOnSwitchCamera([&] { ++switches; });
        view.resize(300, 200);
        view.show();
        ASSERT_EQ(shown(view.cameraButton()), row.camera);
        // QRect::right() is left + width - 1, hence the + 1 below wherever a true outer edge is
        // compared.
        const QRect line = view.quietLine()->geometry();
        if (row.camera) {
            // The 44 square keeps 2 from the right and bottom edges: 300 - 2 - 44 = 254 across and
            // 200 - 2 - 44 = 154 down.
            EXPECT_EQ(view.cameraButton()->geometry(), QRect(300 - 2 - 44, 200 - 2 - 44, 44, 44));
            // The line gives way to the button: it ends 8 before the button's left edge, at 246,
            // where it would otherwise run to 290.
            EXPECT_EQ(line.right() + 1, 300 - 2 - 44 - 8);
            // The whole square takes the click, not only the circle.
            QTest::mouseClick(view.cameraButton(), Qt::LeftButton, {}, QPoint(1, 1));
            EXPECT_EQ(switches, 1);
        } else {
            EXPECT_EQ(line.right() + 1, 300 - 10) << "the 10 trailing padding";
            // The row ends 8 above the tile's bottom, and half its height is 10 over video but 14
            // beside the small avatar. The line's middle is therefore at 182 or 178.
            EXPECT_EQ(line.top() + 1, 200 - 8 - (row.video ? 10 : 14)) << "centred in the row";
        }
        EXPECT_EQ(view.nameColor(), row.id == Tile::localId ? QColor(Qt::white)
                                                             : kitColor(CallUI::CallColors::nameColor(row.id)));
    }
}

// The tile is speaking and unmuted, which on a normal tile would show the wave. Mini mode has to
// suppress that and leave the corner empty until the tile is muted.
TEST(CallTileView, AMiniTileShowsOnlyTheMutedMarkInItsCorner)
{
    ClockRig rig;
    Tile tile = person();
    tile.speaking = true;
    CallTileView view;
    view.setMini(true);
    view.setTile(tile);
    view.resize(104, 148);
    view.show();
    EXPECT_FALSE(shown(view.wave()));
    EXPECT_FALSE(shown(view.quietLine()));
    EXPECT_FALSE(shown(view.smallAvatar()));
    EXPECT_FALSE(shown(view.mutedIcon()));
    EXPECT_DOUBLE_EQ(view.nameFont().pointSizeF(), ViewTheme::current().sizeFont(13, QFont::DemiBold).pointSizeF());
    // Backs up the check above: if sizes 13 and 15 gave the same font, the equality would say
    // nothing about mini mode.
    EXPECT_LT(view.nameFont().pointSizeF(), ViewTheme::current().sizeFont(15, QFont::DemiBold).pointSizeF());
    tile.muted = true;
    view.setTile(tile);
    ASSERT_TRUE(shown(view.mutedIcon()));
    // The 28 square keeps 6 from both edges: 104 - 6 - 28 = 70 across, 148 - 6 - 28 = 114 down.
    EXPECT_EQ(view.mutedIcon()->geometry(), QRect(104 - 6 - 28, 148 - 6 - 28, 28, 28));
    EXPECT_FALSE(shown(view.wave()));
}

TEST(CallTileView, TheButtonsRunTheirActionsWithTheInvitedPerson)
{
    ClockRig rig;
    // Stays empty until the click, so has_value() tells a callback that never ran from one that
    // ran with a default peer.
    std::optional<InvitedPeer> again;
    CallTileView view;
    Tile tile = person(QStringLiteral("u9"), QStringLiteral("Вера"));
    tile.pending = invited(true);
    view.setTile(tile);
    // A height of 140 is under the limit of 150, so the button is clicked here in the compact
    // placeholder.
    view.resize(200, 140);
    view.show();
    EXPECT_FALSE(shown(view.reinviteButton())) << "no action, no button";
    // Set after the tile is on screen: the view has to refresh its parts from the setter, without
    // another setTile().
    view.setOnReinvite([&](const InvitedPeer& peer) { again = peer; });
    ASSERT_TRUE(shown(view.reinviteButton()));
    EXPECT_FALSE(view.halo()->isActive()) << "a declined invitation does not pulse";
    // The name says what the button does and the description whom it is for, so that readers can
    // tell the buttons of several invited people apart.
    EXPECT_EQ(view.reinviteButton()->accessibleName(), QStringLiteral("Позвать ещё раз"));
    EXPECT_EQ(view.reinviteButton()->accessibleDescription(), QStringLiteral("Вера"));
    QTest::mouseClick(view.reinviteButton(), Qt::LeftButton);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, *tile.pending);
}

TEST(RoundSymbolButton, ItsSymbolIsSemibold)
{
    // The re-invite and camera-switch symbols are semibold: "arrow.clockwise" draws more
    // white than the regular symbol on the same circle.
    const auto shot = [](const QString& symbol) {
        // Black circle on a black ground, so that white pixels can come from the symbol alone.
        RoundSymbolButton button(symbol, 18, 36, Qt::black, 44);
        button.resize(44, 44);
        QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        // DrawChildren without DrawWindowBackground keeps the widget's own background from being
        // painted over the black fill.
        button.render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    };
    // Counts nearly white pixels: all three channels have to be above 200, which leaves out the
    // darker part of the smoothed edges.
    const auto white = [](const QImage& image) {
        int hits = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                hits += c.red() > 200 && c.green() > 200 && c.blue() > 200;
            }
        return hits;
    };
    const QImage drawn = shot(QStringLiteral("arrow.clockwise"));
    // An unknown symbol name gives the same button without its symbol. The regular weight is then
    // painted on that ground, so the two pictures differ in the stroke and nothing else.
    QImage regular = shot(QStringLiteral("no such symbol"));
    {
        QPainter painter(&regular);
        // The box is centred on 22, the middle of the 44 button, to put the regular symbol where
        // the button puts its own.
        const double box = KitIcons::boxFor(18);
        KitIcons::paint(painter, QStringLiteral("arrow.clockwise"), QRectF(22 - box / 2, 22 - box / 2, box, box),
                        Qt::white);
    }
    // Asks for more than a tenth extra, so that differences in edge smoothing do not pass for a
    // heavier weight: 100 regular pixels would need at least 111.
    EXPECT_GT(white(drawn), white(regular) * 1.1);
}

TEST(CallTileView, TheSpeakingBorderFollowsSpeakingEvenWhenMuted)
{
    ClockRig rig;
    CallTileView view;
    view.resize(300, 200);
    view.show();
    Tile tile = person();
    tile.speaking = true;
    tile.muted = true;
    view.setTile(tile);
    // rig.now does not move here, so the border's fade must not depend on the rig's clock. The
    // wait runs the event loop until the fade reaches its end value.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.borderOpacity() == 1; }));
    const QImage image = shot(view);
    EXPECT_EQ(QColor(image.pixel(150, 1)).rgb(), CallViewColors::shared().speaking.rgb());
    tile.speaking = false;
    view.setTile(tile);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.borderOpacity() == 0; }));

    // From here the opacity has to be right as soon as setTile() returns, so it is compared
    // without a wait.
    rig.clock.setReduceMotion(true);
    tile.speaking = true;
    view.setTile(tile);
    EXPECT_EQ(view.borderOpacity(), 1) << "no fade under reduce motion";
}

// displayedLevel() takes the time as an argument, so the glide is checked at chosen moments
// without any frame being run.
TEST(VoiceWave, TheFirstLevelShowsAtOnceAndLaterOnesGlideFromWhereTheBarsAre)
{
    ClockRig rig;
    VoiceWave wave(0.2);
    EXPECT_DOUBLE_EQ(wave.displayedLevel(rig.now), 0.2);
    // The constructor's level does not count as a level to glide from: the first setLevel() jumps,
    // here straight from 0.2 to 0.8.
    wave.setLevel(0.8);
    EXPECT_DOUBLE_EQ(wave.displayedLevel(rig.now), 0.8) << "the first change";
    rig.now += 1;
    // The glide is linear over 0.25: from 0.8 to 0.4 it is halfway, at 0.6, after 0.125.
    wave.setLevel(0.4);
    EXPECT_DOUBLE_EQ(wave.displayedLevel(rig.now), 0.8);
    EXPECT_DOUBLE_EQ(wave.displayedLevel(rig.now + 0.125), 0.6);
    EXPECT_DOUBLE_EQ(wave.displayedLevel(rig.now + 0.25), 0.4);
    rig.now += 0.125;
    // Set in the middle of a glide. The new one has to start from the 0.6 on display; starting
    // from the old target of 0.4 would make the bars jump.
    wave.setLevel(1.0);
    EXPECT_DOUBLE_EQ(wave.displayedLevel(rig.now), 0.6) << "from wherever the bars are";
    EXPECT_DOUBLE_EQ(wave.displayedLevel(rig.now + 1), 1.0);

    // restart() brings back the state of a new wave, so the next setLevel() jumps again instead of
    // gliding from 0.3.
    wave.restart(0.3);
    wave.setLevel(0.9);
    EXPECT_DOUBLE_EQ(wave.displayedLevel(rig.now), 0.9) << "a wave started again begins unset";

    // Levels are held within 0 to 1: 1.7 draws the bars of 1, and -0.5 those of 0. All are read at
    // the same time, so the swing cannot make them differ.
    VoiceWave loud(1.0), louder(1.7), silent(0.0), below(-0.5);
    EXPECT_EQ(louder.bars(rig.now), loud.bars(rig.now));
    EXPECT_EQ(below.bars(rig.now), silent.bars(rig.now));
}

TEST(VoiceWave, PaintsFiveBarsAtTheirLevelStillUnderReduceMotion)
{
    ClockRig rig;
    // Stops the swing, so each bar's height depends on the level alone and single pixels can be
    // probed.
    rig.clock.setReduceMotion(true);
    VoiceWave wave(1.0);
    // Bar 2 (weight 1) spans x 19.8 to 24.2: full height at level 1.
    QImage image = shot(wave);
    // Bars are 4.4 wide and start every 8.8 from 2.2 on, so bar 1 ends at 15.4 and bar 2 begins at
    // 19.8. That puts x 22 inside bar 2, x 18 in the gap and x 1 before the first bar.
    EXPECT_EQ(qAlpha(image.pixel(22, 1)), 255);
    EXPECT_EQ(qAlpha(image.pixel(18, 10)), 0) << "the gap between bars";
    EXPECT_EQ(qAlpha(image.pixel(1, 10)), 0) << "2.2 free at the end";
    wave.setLevel(0.0);
    image = shot(wave);
    // At level 0 the middle bar is 0.22 of 20 high.
    EXPECT_EQ(qAlpha(image.pixel(22, 3)), 0);
    // A bar 4.4 high, centred on y 10, spans 7.8 to 12.2: row 3 is clear and row 10 is covered.
    EXPECT_EQ(qAlpha(image.pixel(22, 10)), 255);
    const auto still = wave.bars(rig.now);
    rig.now += 0.3;
    EXPECT_EQ(wave.bars(rig.now), still) << "no swing";
}

TEST(PendingHalo, TwoRingsHalfAPeriodApartOrOneStillRingUnderReduceMotion)
{
    ClockRig rig;
    // Radius 20, growth 0.4 and period 1.8: a ring runs from radius 20 to 20 × 1.4 = 28 in 1.8.
    PendingHalo halo(20, 0.4, 1.8);
    halo.setActive(true);
    struct Row {
        double now;
        std::vector<double> rings;
    };
    // The first ring's phase is the time over the period, without the whole turns; the second is
    // half a turn on. 0.45 / 1.8 gives 0.25 and 0.75; after 1000 full periods, 1.35 / 1.8 gives
    // 0.75, and the second wraps round to 0.25.
    const Row rows[] = {{0, {0, 0.5}}, {0.45, {0.25, 0.75}}, {1.8 * 1000 + 1.35, {0.75, 0.25}}};
    for (const Row& row : rows) {
        const auto rings = halo.rings(row.now);
        ASSERT_EQ(rings.size(), row.rings.size());
        for (std::size_t i = 0; i < rings.size(); ++i)
            EXPECT_NEAR(rings[i], row.rings[i], 1e-9) << row.now;
    }
    EXPECT_DOUBLE_EQ(halo.ringRadius(1), 28) << "1.4 times the radius at the end";
    EXPECT_DOUBLE_EQ(PendingHalo::ringOpacity(0), 0.5);

    rig.clock.setReduceMotion(true);
    // The still ring stands at phase 0.35, which gives radius 20 × (1 + 0.4 × 0.35) = 22.8 and
    // opacity 0.5 × (1 - 0.35) = 0.325.
    ASSERT_EQ(halo.rings(rig.now), std::vector<double>({0.35}));
    const QImage image = shot(halo);
    const QPoint centre(halo.width() / 2, halo.height() / 2);
    // One ring of radius 1.14 r (22.8, stroked 2 wide) at opacity 0.325; the pixel probed lies wholly on it.
    EXPECT_NEAR(qAlpha(image.pixel(centre.x() + 22, centre.y())), int(0.325 * 255), 12);
    // The ring's outer edge is at 23.8, so 27 is clear. A ring further along, say at phase 0.85
    // with radius 26.8, would colour this pixel.
    EXPECT_EQ(qAlpha(image.pixel(centre.x() + 27, centre.y())), 0);
    // An inactive halo has no rings at all; the still ring of reduce motion stands for an
    // invitation that is ringing.
    halo.setActive(false);
    EXPECT_TRUE(halo.rings(rig.now).empty());
}

// Parts subscribe to the shared clock while they move, and the clock runs as long as it has
// something to move. A subscription left behind would keep it running for a picture that stands
// still.
TEST(CallAnimationClock, RunsOnlyWhileSomeoneSpeaksUnmutedOrAnInvitationRings)
{
    ClockRig rig;
    CallTileView speaker, guest;
    speaker.resize(300, 200);
    guest.resize(300, 200);
    speaker.show();
    guest.show();
    Tile tile = person();
    speaker.setTile(tile);
    Tile invitee = person(QStringLiteral("u9"));
    invitee.pending = invited(true);
    guest.setTile(invitee);
    EXPECT_FALSE(rig.clock.isRunning()) << "nobody speaks, the invitation ended";
    // Checked besides isRunning(), because a stopped clock could still have a subscriber left
    // over.
    EXPECT_EQ(rig.clock.subscribers(), 0);

    tile.speaking = true;
    speaker.setTile(tile);
    EXPECT_TRUE(rig.clock.isRunning());
    invitee.pending = invited();
    guest.setTile(invitee);
    // One for the speaker's wave and one for the guest's halo.
    EXPECT_EQ(rig.clock.subscribers(), 2);

    // Both reasons to move end here in different ways, one by mute and one by an unanswered
    // invitation, and the clock has to stop for the two together.
    tile.muted = true;
    speaker.setTile(tile);
    invitee.pending = invited(false, true);
    guest.setTile(invitee);
    EXPECT_FALSE(rig.clock.isRunning());

    // Reduce motion stops the clock while the tile is still speaking. Turning it off has to start
    // the clock again with no new setTile().
    tile.muted = false;
    speaker.setTile(tile);
    rig.clock.setReduceMotion(true);
    EXPECT_FALSE(rig.clock.isRunning()) << "still frames under reduce motion";
    rig.clock.setReduceMotion(false);
    EXPECT_TRUE(rig.clock.isRunning());
    speaker.hide();
    EXPECT_FALSE(rig.clock.isRunning()) << "a tile off screen does not move";
}

namespace {

// Collects what was repainted, in the tile's coordinates.
class PaintRecorder final : public QObject {
public:
    // The filter sits on the application because paint events go to each child widget separately,
    // so one on the root would miss them. The root is held by reference, so a recorder is declared
    // after its view and goes first.
    explicit PaintRecorder(QWidget& root) : m_root(root) { qApp->installEventFilter(this); }
    ~PaintRecorder() override { qApp->removeEventFilter(this); }
    QRegion painted;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(object);
        // isAncestorOf() is false for the widget itself, so the root needs its own comparison.
        if (event->type() == QEvent::Paint && widget && (widget == &m_root || m_root.isAncestorOf(widget))) {
            const QRegion region = static_cast<QPaintEvent*>(event)->region();
            // A paint region is in the coordinates of the widget painted. mapTo() gives the
            // child's offset in the root, so regions of different children add up on one plane.
            painted += region.translated(widget->mapTo(&m_root, QPoint(0, 0)));
        }
        // Returning false lets the event go on to the widget; true would swallow it and nothing
        // would be drawn.
        return false;
    }

private:
    QWidget& m_root;
};

} // namespace

TEST(CallTileView, ANewVoiceLevelRepaintsOnlyTheWave)
{
    ClockRig rig;
    // Without this the swing of the bars and the fading border would bring repaints of their own,
    // and those could not be told from the repaint for the new level.
    rig.clock.setReduceMotion(true);
    CallTileView view;
    Tile tile = person();
    tile.speaking = true;
    tile.level = 0.2;
    view.setTile(tile);
    view.resize(300, 200);
    view.show();
    // Delivers the first paints of the shown view before the recorder exists; they cover the whole
    // tile and would fail the check.
    QCoreApplication::processEvents();
    PaintRecorder recorder(view);
    tile.level = 0.9;
    view.setTile(tile);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.painted.isEmpty(); }));
    // Runs what is still queued after the first repaint, so that a late one outside the wave is
    // caught too.
    QCoreApplication::processEvents();
    // Taking the wave's rectangle away leaves nothing if all painting stayed inside it.
    EXPECT_TRUE((recorder.painted - QRegion(view.wave()->geometry())).isEmpty())
        << "painted " << recorder.painted.boundingRect().width() << "x" << recorder.painted.boundingRect().height();
}

namespace {

// The widgets that were sent a paint event, below and including the root.
class PaintedWidgets final : public QObject {
public:
    // Records who was painted instead of where. A tile repainted beneath a see-through child
    // shares the child's region, so a region could not reveal it.
    explicit PaintedWidgets(QWidget& root) : m_root(root) { qApp->installEventFilter(this); }
    ~PaintedWidgets() override { qApp->removeEventFilter(this); }
    // The pointers are compared and not dereferenced.
    std::set<QWidget*> widgets;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(object);
        if (event->type() == QEvent::Paint && widget && (widget == &m_root || m_root.isAncestorOf(widget)))
            widgets.insert(widget);
        return false;
    }

private:
    QWidget& m_root;
};

} // namespace

// Without video the wave paints the tile's plain colour under its bars itself, so that a
// frame of the bars leaves the tile beneath alone; over video it stays see-through.
TEST(CallTileView, AWaveFrameOverThePlainTileRepaintsNoneOfTheTileBeneath)
{
    ClockRig rig;
    struct Row {
        const char* name;
        bool video, big;
    };
    const Row rows[] = {{"normal", false, false}, {"large, the wave near the corner", false, true},
                        {"video", true, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CallTileView view;
        Tile tile = person();
        tile.speaking = true;
        tile.level = 0.6;
        view.setTile(tile);
        view.setShowsVideo(row.video);
        view.setBig(row.big);
        view.resize(300, 200);
        view.show();
        ASSERT_TRUE(shown(view.wave()));
        // With a plain tile the wave has a backdrop and can repaint alone; over video it must have
        // none, or a coloured box would hide the picture.
        EXPECT_EQ(view.wave()->backdrop().has_value(), !row.video) << "over video the picture shows between the bars";
        if (row.video)
            continue;
        // The clock stands still between the two shots, so the bars match and a difference could
        // come only from the ground behind them.
        const QImage drawn = shot(view);
        view.wave()->setBackdrop(std::nullopt);
        EXPECT_EQ(shot(view), drawn) << "the same picture as the tile's fill beneath a see-through wave";
        // Has to be put back before the frame below: a see-through wave would bring the tile
        // beneath into the repaint.
        view.wave()->setBackdrop(CallViewColors::shared().tile);

        QCoreApplication::processEvents();
        PaintedWidgets painted(view);
        rig.now += 0.1;
        // Time moves first and the tick follows, so the bars have a new position to draw when the
        // frame asks for it.
        rig.clock.tick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return painted.widgets.count(view.wave()) > 0; }));
        EXPECT_EQ(painted.widgets.count(&view), 0u) << "the tile is not painted under the wave";
    }
}

// The layer of the name and the border covers the whole tile but draws only at its edges
// and on the name: the frames of the waves and halos inside pass it by, and what it draws
// stays whole.
TEST(CallTileView, AWaveOrHaloFramePassesTheNameAndBorderLayerBy)
{
    ClockRig rig;
    struct Row {
        const char* name;
        bool invited, video, big;
    };
    const Row rows[] = {{"speaking", false, false, false},
                        {"speaking over video, the name's shadow", false, true, false},
                        {"speaking, large", false, false, true},
                        {"invited, ringing", true, false, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CallTileView view;
        // A long name in a tile 240 wide, so that the layer above has much to draw and the text
        // reaches far across.
        Tile tile = person(QStringLiteral("u1"), QStringLiteral("Анна Петрова-Водкина Третья"));
        tile.speaking = !row.invited;
        tile.level = 0.6;
        if (row.invited)
            tile.pending = invited();
        view.setTile(tile);
        view.setShowsVideo(row.video);
        view.setBig(row.big);
        view.resize(240, 170);
        view.show();
        // A border that is still fading repaints the layer by itself, so the fade has to end
        // before painting is counted. An invited row has no speaking border and waits for 0.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.borderOpacity() == (row.invited ? 0 : 1); }));
        // The cast gives both branches of the conditional one type, as halo and wave are different
        // classes.
        QWidget* moving = row.invited ? static_cast<QWidget*>(view.halo()) : view.wave();
        ASSERT_TRUE(shown(moving));

        QCoreApplication::processEvents();
        PaintedWidgets painted(view);
        rig.now += 0.1;
        rig.clock.tick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return painted.widgets.count(moving) > 0; }));
        EXPECT_EQ(painted.widgets.count(view.overlay()), 0u);

        const QImage drawn = shot(view);
        // The mask is what keeps the layer out of the frames inside it. With the mask off the
        // layer may draw anywhere; an equal picture proves that the mask cuts nothing away.
        view.overlay()->clearMask();
        EXPECT_EQ(shot(view), drawn) << "the layer drew somewhere it is not repainted";
    }
}

// The name, the speaking border and the focus ring lie on a layer above the whole tile;
// a repaint of a part of the tile still brings back what of them lies in it.
TEST(CallTileView, ARepaintOfAPartOfTheTileBringsBackTheNameAndBorderInIt)
{
    ClockRig rig;
    // Makes the border reach full opacity inside setTile(), which is why it is asserted below
    // without waiting.
    rig.clock.setReduceMotion(true);
    CallTileView view;
    Tile tile = person(QString(Tile::localId), QStringLiteral("Анна Петрова"));
    tile.speaking = true;
    view.setTile(tile);
    view.resize(300, 200);
    view.show();
    ASSERT_EQ(view.borderOpacity(), 1);
    const QRgb ground = CallViewColors::shared().tile.rgb();
    struct Row {
        const char* name;
        QRect part;
        bool marked;
    };
    const Row rows[] = {
        {"a strip of the top edge", QRect(100, 0, 100, 4), true},
        {"the name's first letters, clear of the outer band", QRect(10, 10, 40, 14), true},
        {"the middle", QRect(100, 80, 100, 40), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QImage image(row.part.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Renders just this region, moved to the origin of an image of its size, as a partial
        // repaint would. Pixel (0, 0) of the first row's image is (100, 0) in the tile.
        view.render(&image, QPoint(), QRegion(row.part), QWidget::DrawChildren);
        int marks = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                marks += QColor(image.pixel(x, y)).rgb() != ground;
        // The middle holds neither name nor border and has to stay one flat colour; the other two
        // parts must show something on top of it.
        EXPECT_EQ(marks > 0, row.marked) << marks << " pixels other than the tile's colour";
    }
}

TEST(CallVideoSurface, WithoutAVideoItShowsTheGreyGreenGradient)
{
    CallVideoSurface surface;
    surface.resize(100, 100);
    const QImage image = shot(surface);
    // Rows 0 and 99 are the two ends of the gradient. The tolerance of 3 allows for pixel centres
    // lying half a step inside the ends.
    EXPECT_NEAR(qRed(image.pixel(50, 0)), 107, 3);
    EXPECT_NEAR(qGreen(image.pixel(50, 99)), 76, 3);
    EXPECT_NEAR(qRed(image.pixel(50, 99)), 61, 3);
    EXPECT_TRUE(surface.showsPlaceholder());
}

// A view that stands in while the call media loads draws nothing: the gradient shows under
// it until the view takes the media's own.
TEST(CallVideoSurface, UnderAViewStandingInItShowsTheGradientUntilTheViewStopsStandingIn)
{
    struct Blank final : CallVideoView {
        // Set in the constructor, so the surface finds the mark already there when setVideo()
        // looks for it.
        Blank() { setProperty(CallMediaModule::standInProperty, true); }
        void setTrack(const CallVideoTrack&) override {}
        void setFill(bool) override {}
        void setMirror(bool) override {}
        void setCornerRadius(double) override {}
    };
    CallVideoSurface surface;
    surface.resize(100, 100);
    auto* view = new Blank;
    surface.setVideo(view);
    EXPECT_TRUE(surface.showsPlaceholder());
    EXPECT_NEAR(qRed(shot(surface).pixel(50, 0)), 107, 3);

    // The surface gets no second setVideo(): it has to follow the change of the property by
    // itself, or the gradient would stay over a working view.
    view->setProperty(CallMediaModule::standInProperty, false);
    EXPECT_FALSE(surface.showsPlaceholder());
    EXPECT_EQ(qAlpha(shot(surface).pixel(50, 0)), 0) << "the view's own picture, none here";
}

// Over video the name casts a soft black shadow of radius 3, one point down: it still
// darkens the picture a few points under the letters, where a thin copy would not reach.
TEST(CallTileView, OverVideoTheNameCastsASoftShadow)
{
    ClockRig rig;
    CallTileView view;
    view.setTile(person(QString(Tile::localId), QStringLiteral("Анна Петрова")));
    view.setShowsVideo(true);
    view.resize(300, 200);
    const QImage picture = shot(view);
    const auto luma = [&](int x, int y) { return qGray(picture.pixel(x, y)); };
    // The name is white on the local tile; the picture beside it shows the video's ground.
    int lowest = -1;
    // Rows are walked from the top down, so the last bright one is the bottom of the letters.
    // Without any bright pixel lowest stays -1 and the assert below stops the test.
    for (int y = 8; y < 40; ++y)
        for (int x = 10; x < 150; ++x)
            if (luma(x, y) > 235)
                lowest = y;
    ASSERT_GT(lowest, 8) << "the name is drawn";
    // Each pixel is compared with x 280 in the same row, beyond the name. The gradient changes
    // from top to bottom, so another row would add a difference that is no shadow.
    int darkening = 0;
    for (int x = 10; x < 150; ++x)
        darkening = std::max(darkening, luma(280, lowest + 3) - luma(x, lowest + 3));
    EXPECT_GE(darkening, 4) << "three points under the letters";
}

// A tile shown on its own (the plain people grid): the readers hear its buttons, not the
// muted mark, the wave, the quiet line or the video surface.
TEST(CallTileView, ItsMarksAndItsVideoSurfaceAreNoElementsForReaders)
{
    ClockRig rig;
    CallTileView view;
    Tile tile = person();
    // Muted, so that the mark is really on screen and its absence for readers is not just a matter
    // of a hidden widget.
    tile.muted = true;
    view.setTile(tile);
    view.resize(220, 160);
    view.show();
    // The muted tile shows no wave, so one is built on its own.
    VoiceWave wave(0.5, Qt::white);
    const std::vector<std::pair<const char*, QWidget*>> parts{{"muted mark", view.mutedIcon()},
                                                              {"quiet line", view.quietLine()},
                                                              {"wave", &wave},
                                                              {"video surface", view.videoSurface()}};
    for (const auto& [what, widget] : parts) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(widget);
        // An ASSERT, as the interface is dereferenced next.
        ASSERT_NE(element, nullptr) << what;
        EXPECT_EQ(element->role(), QAccessible::NoRole) << what;
        EXPECT_TRUE(element->state().invisible) << what;
    }
}
