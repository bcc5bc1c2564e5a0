/*
 * Checks the area that shows the people in a call: a grid, one large tile with a strip, or the
 * one-to-one forms with audio or video. Tests edit the state in fake call controls, announce it
 * with callChanged(), and read the arrangement, cells and small window back; clicks and keys
 * travel the other way and end up in the controls' log. Fake video tracks deliver frames on
 * request, and their sink counts tell whether a view is still attached. Drawing happens on another
 * thread, so a test settles that thread before it reads those counts.
 */
#include "CallScreen/ParticipantStage.h"

#include "CallScreen/DirectAudioStage.h"
#include "CallScreen/DirectPip.h"
#include "CallScreen/FixedStageControls.h"
#include "ScreenTestParts.h"
#include "../CallMedia/FakeVideoTrack.h"

#include "CallWebRTC/VideoTrackView.h"
#include "CallViews/CallTileView.h"

#include "api/media_stream_interface.h"

#include <QtCore/QPointer>
#include <QtGui/QAccessible>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace qelt;
using CallUI::ScreenModel::Tile;

namespace {

// The stage is declared after the controls it refers to and so is destroyed before them.
struct StageRig {
    FixedStageControls controls;
    std::unique_ptr<ParticipantStage> stage;

    // A group call with `others` people besides the user.
    explicit StageRig(int others, QSize size = {800, 700})
    {
        controls.oneToOne = false;
        controls.state.values.direct = false;
        // The people are in place before the stage is built, so its first layout already has the
        // right number of tiles.
        setOthers(others);
        stage = std::make_unique<ParticipantStage>(controls, nullptr);
        // Keeps 84 at the bottom for the control panel. In a stage 700 high the tiles get 616,
        // which is the height the layout tests calculate with.
        stage->setPanelReserve(84);
        stage->resize(size);
        stage->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(stage.get()));
    }
    // Replaces the whole list with u1, u2 and so on, but announces nothing: on a stage already
    // showing, callChanged() has to follow.
    void setOthers(int others)
    {
        controls.state.values.peers.clear();
        for (int i = 1; i <= others; ++i)
            controls.state.values.peers << connectedPeer(QStringLiteral("u%1").arg(i), QStringLiteral("Гость %1").arg(i));
    }
};

// Whether the widget shows the bright half of the fake track's frame a quarter in from
// its right side (its left side when mirrored): grey and light, where the tile's fill and
// the avatar's purple disc are neither.
bool showsFrame(QWidget& widget, bool mirrored = false)
{
    // Positions are fractions of the picture's own size, so a screen with a higher pixel ratio
    // gives the same spot. In a picture 800 wide the pixel is at x 600, or at 200 when mirrored.
    const QImage shot = widget.grab().toImage();
    const QRgb pixel = shot.pixel(mirrored ? shot.width() / 4 : shot.width() * 3 / 4, shot.height() / 3);
    return qGray(pixel) > 190 && std::abs(qRed(pixel) - qBlue(pixel)) < 12;
}

// Hands frames over until the widget shows one.
bool framesShow(test::FakeVideoTrack& track, QWidget& widget, bool mirrored = false)
{
    return QTest::qWaitFor([&] {
        // A frame is sent on each try, because an earlier one may have come before the view was
        // ready to draw it.
        track.deliver(640, 480);
        return showsFrame(widget, mirrored);
    });
}

// A group call whose own camera and first guest send video through fake tracks, drawn
// over a thread of their own.
struct VideoStageRig {
    // Declared first and so destroyed last: the thread outlives the tracks and the stage that draw
    // through it.
    test::VideoThreadRig video;
    rtc::scoped_refptr<test::FakeVideoTrack> own = rtc::make_ref_counted<test::FakeVideoTrack>();
    rtc::scoped_refptr<test::FakeVideoTrack> guest = rtc::make_ref_counted<test::FakeVideoTrack>();
    FixedStageControls controls;
    std::unique_ptr<ParticipantStage> stage;

    VideoStageRig()
    {
        controls.oneToOne = false;
        controls.state.values.direct = false;
        controls.state.values.peers = {connectedPeer(QStringLiteral("u1"), QStringLiteral("Мама")),
                                       connectedPeer(QStringLiteral("u2"), QStringLiteral("Папа"))};
        controls.state.values.hasLocalVideo = true;
        controls.state.values.remoteVideo = {QStringLiteral("u1")};
        // The tracks are copied into the function, which shares ownership of them and does not
        // depend on the rig's address. No id means the own camera; u2 gets an empty track, for
        // tests that need a person without video.
        controls.state.videoTracks = [own = own, guest = guest](const std::optional<QString>& id) -> CallVideoTrack {
            if (!id)
                return callVideoTrack(own);
            return *id == QStringLiteral("u1") ? callVideoTrack(guest) : CallVideoTrack();
        };
        stage = std::make_unique<ParticipantStage>(controls, &video.views);
        stage->setPanelReserve(84);
        stage->resize(800, 700);
        stage->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(stage.get()));
    }
    // The stage lets go of its sinks while the tracks, the controls and the video thread still
    // exist.
    ~VideoStageRig() { stage.reset(); }
    // The cell must exist and hold a tile view; both are dereferenced unchecked.
    CallTileView& view(const QString& id) const { return *stage->cell(id)->findChild<CallTileView*>(); }
};

// A local tile gets the fixed local id and keeps the given text as its name only: tile("me", true)
// is called "me" but is not found under that id.
Tile tile(const QString& id, bool local = false)
{
    Tile made;
    made.id = local ? Tile::localId : id;
    made.name = id;
    return made;
}

} // namespace

TEST(ParticipantStage, LaysOutOneToSixPeopleAsTheGridRuleSays)
{
    for (int count = 1; count <= 6; ++count) {
        SCOPED_TRACE(count);
        // The count includes the user, so one person fewer is added as a guest.
        StageRig rig(count - 1);
        ASSERT_EQ(rig.stage->arrangement(), StageArrangement::grid);
        const auto grid = CallUI::ScreenModel::gridLayout(count, 800, 700 - 84);
        EXPECT_EQ(rig.stage->gridLayout(), grid);
        const std::vector<QWidget*> cells = rig.stage->cells();
        ASSERT_EQ(int(cells.size()), count);
        // One or two people stand in a single column, three to six in two.
        const int columns = count < 3 ? 1 : 2;
        EXPECT_EQ(grid.columns, columns);
        for (int index = 0; index < count; ++index) {
            const QRect cell = cells[std::size_t(index)]->geometry();
            EXPECT_NEAR(cell.width(), grid.tileWidth, 1);
            EXPECT_NEAR(cell.height(), grid.tileHeight, 1);
            // Each cell is compared with the first one in its column and in its row. With two
            // columns, index 3 has column 3 % 2 = 1 and is compared with cell 1; its row starts at
            // 3 / 2 * 2 = 2, so with cell 2.
            EXPECT_EQ(cell.x(), cells[std::size_t(index % columns)]->x()) << "columns aligned";
            EXPECT_EQ(cell.y(), cells[std::size_t(index / columns * columns)]->y()) << "rows aligned";
            // The first row starts 8 below the top and the rows are 8 apart, so the second begins
            // at 8 + tileHeight + 8.
            EXPECT_NEAR(cell.y(), 8 + (index / columns) * (grid.tileHeight + 8), 1);
        }
        // QRect::right() is the last pixel inside, hence the + 1. If the left margin equals the
        // right one, the left edge of the first cell and the right edge of the row's last cell add
        // up to the width.
        EXPECT_NEAR(cells.front()->x() + cells[std::size_t(columns - 1)]->geometry().right() + 1, 800, 2)
            << "the grid is centred";
    }
}

TEST(ParticipantStage, ASeventhPersonStartsAThirdRowAlignedToTheFirstColumn)
{
    // Six guests and the user make seven tiles, in rows of 3, 3 and 1. Cell 3 opens the second row
    // and cell 6 the third.
    StageRig rig(6);
    const std::vector<QWidget*> cells = rig.stage->cells();
    ASSERT_EQ(cells.size(), 7u);
    EXPECT_EQ(rig.stage->gridLayout().columns, 3);
    EXPECT_EQ(cells[6]->x(), cells[0]->x());
    EXPECT_GT(cells[6]->y(), cells[3]->y());
    // The row split is checked on its own as well: the last row holds the single remaining tile.
    EXPECT_EQ(gridRows(std::vector<Tile>(7), 3).back().size(), 1u);
}

TEST(ParticipantStage, OneClickOpensTheSheetTwoFocusAndTheOwnTileHasNoSheet)
{
    StageRig rig(2);
    QWidget* guest = rig.stage->cell(QStringLiteral("u1"));
    ASSERT_TRUE(guest);
    QTest::mouseClick(guest, Qt::LeftButton);
    // A single click acts after a delay, since a second click could still turn it into a double
    // click; the focus further down is there at once.
    QTRY_COMPARE(rig.controls.participant, std::optional<QString>(QStringLiteral("u1")));

    // A click on the own tile and a double click on a guest, then one click on the first
    // guest: once that one's sheet is asked for, the two before would have acted too.
    rig.controls.participant.reset();
    rig.controls.calls.clear();
    QTest::mouseClick(rig.stage->cell(QStringLiteral("local")), Qt::LeftButton);
    // The double click rearranges the stage and may delete this tile, which the guarded pointer
    // then shows as null.
    QPointer<QWidget> doubled = rig.stage->cell(QStringLiteral("u2"));
    QTest::mouseDClick(doubled, Qt::LeftButton);
    // The double click ends with the button let go, as a hand's does: QTest holds it down
    // after its double click, and every later move in the program would then drag.
    if (doubled)
        QTest::mouseRelease(doubled, Qt::LeftButton);
    EXPECT_EQ(rig.controls.focused, std::optional<QString>(QStringLiteral("u2")));
    // The double click changed the arrangement: the first guest is now in the strip.
    rig.controls.setFocusedId(std::nullopt);
    QTest::mouseClick(rig.stage->cell(QStringLiteral("u1")), Qt::LeftButton);
    QTRY_COMPARE(rig.controls.participant, std::optional<QString>(QStringLiteral("u1")));
    // The log proves what did not happen: no sheet for the own tile and none for the
    // double-clicked guest. Dropping the focus is logged too, as "focus -".
    EXPECT_EQ(rig.controls.calls,
              (QStringList{QStringLiteral("focus u2"), QStringLiteral("focus -"), QStringLiteral("sheet u1")}));
}

TEST(ParticipantStage, TheKeyboardReachesEachTileAndItsSheetAndFocus)
{
    StageRig rig(2);
    QWidget* guest = rig.stage->cell(QStringLiteral("u2"));
    ASSERT_TRUE(guest);
    EXPECT_EQ(guest->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    QTest::keyClick(guest, Qt::Key_Space);
    // No wait is needed here: a key has no double click to be told apart from, so it acts at once.
    EXPECT_EQ(rig.controls.participant, std::optional<QString>(QStringLiteral("u2")));
    QTest::keyClick(guest, Qt::Key_Return);
    EXPECT_EQ(rig.controls.focused, std::optional<QString>(QStringLiteral("u2")));
    // In the focus arrangement Return on the large tile shows everybody again.
    QTest::keyClick(rig.stage->focusedCell(), Qt::Key_Return);
    EXPECT_FALSE(rig.controls.focused);

    rig.controls.participant.reset();
    QTest::keyClick(rig.stage->cell(QStringLiteral("local")), Qt::Key_Space);
    EXPECT_FALSE(rig.controls.participant) << "the own tile has no sheet";
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(rig.stage->cell(QStringLiteral("u1")));
    ASSERT_TRUE(element);
    // Index 1 is the first guest, as the own tile comes first. The name a reader hears is the
    // tile's own spoken text.
    EXPECT_EQ(element->text(QAccessible::Name), rig.controls.tiles()[1].speech());
}

TEST(ParticipantStage, FocusShowsOneLargeTileAndTheFirstFourOthersInTheStrip)
{
    // Seven guests and the user make eight tiles. With u3 enlarged, seven others remain and the
    // strip takes the first four: the own tile, u1, u2 and u4. That is why its last cell is u4.
    StageRig rig(7);
    rig.controls.setFocusedId(QStringLiteral("u3"));
    ASSERT_EQ(rig.stage->arrangement(), StageArrangement::focus);
    ASSERT_TRUE(rig.stage->focusedCell());
    EXPECT_EQ(rig.stage->focusedCell()->geometry(), QRect(0, 0, 800, 700 - 84));
    const std::vector<QWidget*> strip = rig.stage->stripCells();
    ASSERT_EQ(strip.size(), 4u);
    EXPECT_EQ(strip[0], rig.stage->cell(QStringLiteral("local")));
    EXPECT_EQ(strip[3], rig.stage->cell(QStringLiteral("u4")));
    // Sized for all seven others, not only the four that are shown.
    const auto minis = CallUI::ScreenModel::miniLayout(7, 700 - 84);
    EXPECT_NEAR(strip[0]->width(), minis.width, 1);
    EXPECT_EQ(strip[0]->geometry().right() + 1, 800 - 12);
    EXPECT_EQ(strip[0]->y(), 12);

    // A click in the strip moves the focus there and one on the large tile ends it. The strip's
    // pointers are not used again after this, since the stage rearranges itself.
    QTest::mouseClick(strip[1], Qt::LeftButton);
    EXPECT_EQ(rig.controls.focused, std::optional<QString>(QStringLiteral("u1")));
    QTest::mouseClick(rig.stage->focusedCell(), Qt::LeftButton);
    EXPECT_FALSE(rig.controls.focused);
    EXPECT_EQ(rig.stage->arrangement(), StageArrangement::grid);

    // A focus on somebody who left is no focus.
    rig.controls.focused = QStringLiteral("gone");
    rig.controls.announce();
    EXPECT_EQ(rig.stage->arrangement(), StageArrangement::grid);
}

TEST(ParticipantStage, AnInvitedPersonHasNoVideoAndCanBeCalledAgain)
{
    StageRig rig(1);
    InvitedPeer invited;
    invited.id = QStringLiteral("u9");
    invited.name = QStringLiteral("Вера");
    rig.controls.state.values.orderedInvited = {invited};
    // The invited person is listed as sending video on purpose: being pending must win over that
    // list. u1 is listed as well, to show that the same list does count for somebody connected.
    rig.controls.state.values.remoteVideo = {QStringLiteral("u9"), QStringLiteral("u1")};
    rig.controls.callChanged();
    // The list is kept in a variable because pending refers to an element inside it.
    const auto tiles = rig.controls.tiles();
    const Tile& pending = tiles.back();
    ASSERT_TRUE(pending.pending);
    EXPECT_FALSE(rig.stage->showsVideo(pending));
    EXPECT_FALSE(rig.stage->track(pending));
    EXPECT_TRUE(rig.stage->showsVideo(tiles[1]));
    const auto actions = rig.stage->extraActions(pending);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].name, QStringLiteral("Позвать ещё раз"));
    // Running the action must reach the controls with the right id, not merely carry the right
    // label.
    actions[0].run();
    EXPECT_EQ(rig.controls.calls.last(), QStringLiteral("reinvite u9"));
}

TEST(ParticipantStage, TheOwnTileOffersTheCameraSwitchOnlyWithVideoNoShareAndTwoCameras)
{
    struct Row {
        bool video, sharing, cameras, offered;
    };
    // The first row meets all three conditions; each of the others breaks exactly one.
    const Row rows[] = {
        {true, false, true, true},
        {false, false, true, false},
        {true, true, true, false},
        {true, false, false, false},
    };
    // One rig serves all the rows, because each sets all three values anew. The actions are worked
    // out when asked for, so no announcement is needed.
    StageRig rig(2);
    for (const Row& row : rows) {
        rig.controls.state.values.hasLocalVideo = row.video;
        rig.controls.state.values.screenSharing = row.sharing;
        rig.controls.cameras = row.cameras;
        const Tile own = rig.controls.tiles().front();
        const auto actions = rig.stage->extraActions(own);
        EXPECT_EQ(!actions.empty() && actions[0].name == QStringLiteral("Сменить камеру"), row.offered)
            << row.video << row.sharing << row.cameras;
    }
}

TEST(DirectStageRoles, PicksTheMainPictureAndTheWindowByCameraAndSwap)
{
    const std::vector<Tile> tiles{tile(QStringLiteral("me"), true), tile(QStringLiteral("u1"))};
    const QString title = QStringLiteral("Мама");
    {
        // The first flag says whether the own camera is on, the second whether the pictures are
        // swapped. With the camera off there is nothing to swap, so the second has no effect.
        const auto roles = DirectStageRoles::make(tiles, false, true, title, std::nullopt, std::nullopt);
        EXPECT_EQ(roles.main.id, QStringLiteral("u1")) << "camera off: the other person, whatever the swap";
        EXPECT_FALSE(roles.window);
        // The tile itself is named u1; the screen's title replaces that name.
        EXPECT_EQ(roles.main.name, title);
    }
    {
        const auto roles = DirectStageRoles::make(tiles, true, false, title, std::nullopt, std::nullopt);
        EXPECT_EQ(roles.main.id, QStringLiteral("u1"));
        ASSERT_TRUE(roles.window);
        EXPECT_TRUE(roles.window->isLocal());
    }
    {
        // Camera on and swapped: the own picture becomes the large one and the other person moves
        // to the window.
        const auto roles = DirectStageRoles::make(tiles, true, true, title, std::nullopt, std::nullopt);
        EXPECT_TRUE(roles.main.isLocal());
        ASSERT_TRUE(roles.window);
        EXPECT_EQ(roles.window->id, QStringLiteral("u1"));
    }
    {
        // Nobody joined yet: the other person is a placeholder under the screen's title.
        const auto roles = DirectStageRoles::make({tiles[0]}, true, false, title, std::nullopt,
                                                  QStringLiteral("https://x/a.jpg"));
        // There is no tile to take an id from, so a fixed one is used. Video is marked off, which
        // leaves the avatar given for the title.
        EXPECT_EQ(roles.main.id, QStringLiteral("peer"));
        EXPECT_TRUE(roles.main.videoOff);
        EXPECT_EQ(roles.main.name, title);
        EXPECT_EQ(roles.main.avatarUrl, std::optional<QString>(QStringLiteral("https://x/a.jpg")));
        ASSERT_TRUE(roles.window);
        EXPECT_TRUE(roles.window->isLocal());
    }
}

TEST(ParticipantStage, AOneToOneCallShowsTheWindowWithVideoAndTheAudioStageWithout)
{
    FixedStageControls controls;
    controls.oneToOne = true;
    // Neither side sends video, so the call starts out in its audio form.
    controls.state.values.peers = {connectedPeer(QStringLiteral("u1"), QStringLiteral("Мама"))};
    ParticipantStage stage(controls, nullptr);
    stage.resize(900, 640);
    stage.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stage));
    ASSERT_EQ(stage.arrangement(), StageArrangement::directAudio);
    ASSERT_TRUE(stage.audioStage());
    EXPECT_FALSE(stage.audioStage()->values().calling) << "somebody is there";

    controls.state.values.peers[0].remoteMuted = true;
    controls.callChanged();
    QCoreApplication::processEvents();
    EXPECT_TRUE(stage.audioStage()->values().peerMuted);
    controls.state.values.onHold = true;
    controls.callChanged();
    QCoreApplication::processEvents();
    // The person is still muted in the state; being on hold hides that mark and dims the stage
    // instead.
    EXPECT_FALSE(stage.audioStage()->values().peerMuted) << "no muted pill while held";
    EXPECT_TRUE(stage.audioStage()->values().dim);

    controls.state.values.onHold = false;
    controls.state.values.hasLocalVideo = true;
    controls.callChanged();
    QCoreApplication::processEvents();
    ASSERT_EQ(stage.arrangement(), StageArrangement::directVideo);
    ASSERT_TRUE(stage.pip());
    EXPECT_TRUE(stage.pip()->content().isLocal);
    // The two forms exclude each other: with the window there, the audio stage is gone.
    EXPECT_FALSE(stage.audioStage());

    // The swap keeps the arrangement and gives the window a fresh place for the other person.
    QTest::mouseClick(stage.pip(), Qt::LeftButton);
    EXPECT_TRUE(controls.swapped);
    QCoreApplication::processEvents();
    // The window is fetched again after the swap, since the one that was clicked may have been
    // replaced.
    ASSERT_TRUE(stage.pip());
    EXPECT_FALSE(stage.pip()->content().isLocal);
    EXPECT_EQ(stage.pip()->content().name, QStringLiteral("Мама"));
    EXPECT_EQ(stage.pip()->placement(), PipResizeRules::State{});

    controls.state.values.cameraOff = true;
    // The other person's video keeps the arrangement although the own camera goes off. The swap is
    // still set from before and must not bring the window back.
    controls.state.values.remoteVideo = {QStringLiteral("u1")};
    controls.callChanged();
    QCoreApplication::processEvents();
    EXPECT_EQ(stage.arrangement(), StageArrangement::directVideo);
    EXPECT_FALSE(stage.pip()) << "the own camera off: no window, whatever the swap";
}

TEST(ScreenTiles, TheOwnTileIsNeverMirroredWhileTheScreenIsShared)
{
    FixedStageControls controls;
    controls.state.values.peers = {connectedPeer(QStringLiteral("u1"), QStringLiteral("Мама"))};
    ASSERT_TRUE(screenTiles(controls).front().mirror) << "the own camera is mirrored";
    // No announcement is needed: screenTiles() works from the controls' values at the moment it is
    // called.
    controls.state.values.screenSharing = true;
    const auto tiles = screenTiles(controls);
    EXPECT_FALSE(tiles.front().mirror);
    // Sharing changes the own tile but adds none: the user and one guest.
    EXPECT_EQ(tiles.size(), 2u);
}

// The one-to-one main picture is scenery: screen readers skip it and what it holds.
TEST(ParticipantStage, ScreenReadersSkipTheOneToOneMainPicture)
{
    FixedStageControls controls;
    controls.oneToOne = true;
    controls.state.values.peers = {connectedPeer(QStringLiteral("u1"), QStringLiteral("Мама"))};
    QWidget screen;
    screen.resize(900, 640);
    // The screen owns the picture. The controls are declared before the screen and so outlive it.
    auto* main = new DirectMainPicture(controls, nullptr, &screen);
    main->setGeometry(screen.rect());
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(main);
    ASSERT_TRUE(element);
    // Both checks are needed: the invisible state hides the picture itself, the child count of 0
    // hides what is inside it.
    EXPECT_TRUE(element->state().invisible);
    EXPECT_EQ(element->childCount(), 0);
}

TEST(ParticipantStage, AVoiceLevelRepaintsNeitherTheMainPictureNorTheWindow)
{
    FixedStageControls controls;
    controls.oneToOne = true;
    controls.state.values.hasLocalVideo = true;
    controls.state.values.peers = {connectedPeer(QStringLiteral("u1"), QStringLiteral("Мама"))};
    QWidget screen;
    screen.resize(900, 640);
    auto* main = new DirectMainPicture(controls, nullptr, &screen);
    main->setGeometry(screen.rect());
    // Added after the main picture, so it lies above it in the same screen.
    auto* stage = new ParticipantStage(controls, nullptr, &screen);
    stage->setGeometry(screen.rect());
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    ASSERT_TRUE(stage->pip());
    PaintCounter mainPaints, pipPaints;
    main->installEventFilter(&mainPaints);
    stage->pip()->installEventFilter(&pipPaints);
    // Paints still pending from showing the window are let through first; only then do the
    // counters start from 0.
    QCoreApplication::processEvents();
    mainPaints.paints = pipPaints.paints = 0;

    // Both voices change in each round, the own level rising from 0.1 to 1.0 while the other falls
    // from 0.9 to 0. Events run in between, so a repaint asked for by one round is not merged with
    // the next.
    for (int i = 1; i <= 10; ++i) {
        controls.state.values.localSpeaking = true;
        controls.state.values.localLevel = i / 10.0;
        controls.state.values.peers[0].level = 1 - i / 10.0;
        controls.callChanged();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(mainPaints.paints, 0);
    EXPECT_EQ(pipPaints.paints, 0);

    // The counterpart to the zeros above: going on hold does change the picture, and the paint it
    // causes shows that the counter works.
    controls.state.values.onHold = true;
    controls.callChanged();
    QTRY_VERIFY(mainPaints.paints > 0);
    EXPECT_TRUE(main->dimmed());
}

TEST(ParticipantStage, AVoiceLevelInTheGridRepaintsNoOtherTile)
{
    StageRig rig(2);
    // Speaking is switched on before counting starts, so that later only the level changes.
    rig.controls.state.values.peers[1].speaking = true;
    rig.controls.state.values.peers[1].level = 0.2;
    rig.controls.callChanged();
    QCoreApplication::processEvents();
    PaintCounter quiet;
    // A child widget receives its own paint events, so the filter goes on everything inside the
    // tile as well as on the tile itself.
    const auto views = rig.stage->cell(QStringLiteral("u1"))->findChildren<QWidget*>();
    for (QWidget* widget : views)
        widget->installEventFilter(&quiet);
    rig.stage->cell(QStringLiteral("u1"))->installEventFilter(&quiet);
    QCoreApplication::processEvents();
    quiet.paints = 0;
    for (int i = 0; i < 10; ++i) {
        rig.controls.state.values.peers[1].level = i / 10.0;
        rig.controls.callChanged();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(quiet.paints, 0);
}

// Each row covers one reason for hiding a picture and knows how to switch it on and off again.
TEST(ParticipantStage, ATileShowsItsFramesAndItsAvatarWhileItsCameraIsOffOrItsPersonHolds)
{
    struct Row {
        const char* what;
        QString id;
        bool mirrored;
        std::function<void(FixedCallState::Values&, bool)> set;
    };
    const Row rows[] = {
        {"own camera off", Tile::localId, true, [](FixedCallState::Values& v, bool on) { v.cameraOff = on; }},
        {"guest's camera off", QStringLiteral("u1"), false,
         [](FixedCallState::Values& v, bool on) { v.peers[0].remoteCameraOff = on; }},
        {"guest holds", QStringLiteral("u1"), false,
         [](FixedCallState::Values& v, bool on) { v.peers[0].remoteHold = on; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        VideoStageRig rig;
        // The track has to belong to the tile being watched; the own one is mirrored and is
        // therefore sampled on its left side.
        test::FakeVideoTrack& track = row.id == Tile::localId ? *rig.own : *rig.guest;
        // The reference is used through the whole round, so the stage must keep the tile when its
        // video comes or goes.
        QWidget& cell = *rig.stage->cell(row.id);
        ASSERT_TRUE(framesShow(track, cell, row.mirrored));
        EXPECT_TRUE(rig.view(row.id).showsVideo());
        EXPECT_FALSE(rig.view(QStringLiteral("u2")).showsVideo()) << "no track, no video";

        row.set(rig.controls.state.values, true);
        rig.controls.callChanged();
        // Read straight after the announcement, without running events: the tile has to react
        // within callChanged().
        EXPECT_FALSE(rig.view(row.id).showsVideo());
        // The sink is released by way of the video thread; the count is reliable once that thread
        // has caught up.
        rig.video.settle();
        EXPECT_EQ(track.sinkCount(), 0u) << "the sink is freed";
        // A frame sent now has no sink to go to, so the tile must keep its avatar.
        track.deliver(640, 480);
        QCoreApplication::processEvents();
        EXPECT_FALSE(showsFrame(cell, row.mirrored)) << "the avatar again";

        row.set(rig.controls.state.values, false);
        rig.controls.callChanged();
        EXPECT_TRUE(rig.view(row.id).showsVideo());
        EXPECT_TRUE(framesShow(track, cell, row.mirrored)) << "the camera is back";
        // Exactly one sink: switching back on must not attach a second beside the old one.
        EXPECT_EQ(track.sinkCount(), 1u);
    }
}

TEST(ParticipantStage, APersonWhoLeavesTakesTheTileAndItsSinkWithThem)
{
    VideoStageRig rig;
    ASSERT_TRUE(framesShow(*rig.guest, *rig.stage->cell(QStringLiteral("u1"))));
    // The track's view has no meta-object of its own (findChild would take any widget): by its type.
    QPointer<QWidget> view;
    // The first match is kept. The guarded pointer later tells when the view has really been
    // deleted.
    for (QWidget* child : rig.stage->cell(QStringLiteral("u1"))->findChildren<QWidget*>())
        if (!view && dynamic_cast<VideoTrackView*>(child))
            view = child;
    ASSERT_TRUE(view);

    // u1 is the first peer. The person leaves the video list as well, so nothing in the state
    // refers to them any more.
    rig.controls.state.values.peers.removeFirst();
    rig.controls.state.values.remoteVideo.clear();
    rig.controls.callChanged();
    // The tile is out of the stage at once, while the widget itself may be deleted a little later;
    // hence the wait for the view.
    EXPECT_FALSE(rig.stage->cell(QStringLiteral("u1")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.isNull(); })) << "the view goes with its tile";
    rig.video.settle();
    EXPECT_EQ(rig.guest->sinkCount(), 0u) << "no frame reaches the view that is gone";
    EXPECT_EQ(rig.own->sinkCount(), 1u) << "the others' tiles keep theirs";
}

TEST(ParticipantStage, TheOneToOneMainPictureAndWindowShowTheFramesAndTheAvatarWhileThePersonHolds)
{
    // Declared first so that the thread is still there when the screen and its widgets are
    // destroyed at the end.
    test::VideoThreadRig video;
    auto own = rtc::make_ref_counted<test::FakeVideoTrack>();
    auto other = rtc::make_ref_counted<test::FakeVideoTrack>();
    FixedStageControls controls;
    controls.oneToOne = true;
    controls.state.values.isVideo = controls.state.values.hasLocalVideo = true;
    controls.state.values.peers = {connectedPeer(QStringLiteral("u1"), QStringLiteral("Мама"))};
    controls.state.values.remoteVideo = {QStringLiteral("u1")};
    // The function shares ownership of both tracks. With one other person in the call, an id can
    // only mean that person.
    controls.state.videoTracks = [own, other](const std::optional<QString>& id) -> CallVideoTrack {
        return id ? callVideoTrack(other) : callVideoTrack(own);
    };
    QWidget screen;
    screen.resize(900, 640);
    // The picture and the stage draw through the same views but take different tracks: the other
    // person's here, the own one in the window.
    auto* main = new DirectMainPicture(controls, &video.views, &screen);
    main->setGeometry(screen.rect());
    auto* stage = new ParticipantStage(controls, &video.views, &screen);
    stage->setGeometry(screen.rect());
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    ASSERT_TRUE(stage->pip());
    ASSERT_TRUE(framesShow(*other, *main)) << "the other person's frames fill the main picture";
    ASSERT_TRUE(framesShow(*own, *stage->pip(), true)) << "the own, mirrored, in the window";

    // Goes through two flags of a peer by pointer to member, so that holding and a switched-off
    // camera pass the same steps.
    for (bool CallUI::Peer::*state : {&CallUI::Peer::remoteHold, &CallUI::Peer::remoteCameraOff}) {
        SCOPED_TRACE(state == &CallUI::Peer::remoteHold ? "held" : "camera off");
        controls.state.values.peers[0].*state = true;
        controls.callChanged();
        EXPECT_FALSE(main->showsVideo());
        video.settle();
        EXPECT_EQ(other->sinkCount(), 0u) << "the sink is freed";
        EXPECT_FALSE(showsFrame(*main)) << "the avatar on the call background";
        EXPECT_EQ(own->sinkCount(), 1u) << "the own camera still shows in the window";
        // Cleared before the next round, so the second flag is tested alone and not on top of the
        // first.
        controls.state.values.peers[0].*state = false;
        controls.callChanged();
        EXPECT_TRUE(main->showsVideo());
        EXPECT_TRUE(framesShow(*other, *main)) << "back to the frames";
    }
}
