// The chat-info panel's quick actions alone.

#include "ChatInfo/ChatInfoTiles.h"

#include "ChatFeed/FixedChatRoom.h"
#include "ChatPane/ChatPanels.h"
#include "ChatPane/ChatSafetyFlows.h"
#include "ChatPane/ChatSearchModel.h"
#include "ChatSearch/MessageSearchStore.h"
#include "MediaPanelFixture.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include "ViewKit/ViewTheme.h"
#include "Harness/InkHeight.h"
#include <QtCore/QScopeGuard>
#include <gtest/gtest.h>

namespace qelt {

using namespace qelt::test;

namespace {

// Builds the row of quick-action tiles without the panel around it and checks its looks, which
// tiles it shows and what a click sets off. A click ends in a toast, the call starter, the search
// maker or the addRequested signal, and the tests watch those ends. The toast and the search maker
// live in `panels`, which the rows of one test share, so what is set for one row is there for the
// next.
class ChatInfoTilesTest : public MediaPanelTest {
protected:
    std::unique_ptr<ChatInfoTiles> tilesOf(const ChatRoute& route)
    {
        // A test may hold two rows at once, each pointing to its own store, so the stores are kept
        // until the fixture ends. Growing the vector moves the owning pointers, not the stores.
        stores.push_back(storeOf(route));
        auto tiles = std::make_unique<ChatInfoTiles>(stores.back().get(), &panels, &room);
        tiles->resize(350, 80);
        tiles->show();
        QCoreApplication::processEvents();
        return tiles;
    }

    FixedChatRoom room;
    ChatPanels panels;
    std::vector<std::unique_ptr<ChatInfoStore>> stores;
};

} // namespace

TEST_F(ChatInfoTilesTest, ATileReachedByTabEdgesItsPlateInTheAccent)
{
    auto tiles = tilesOf(ChatRoute::make(u"d1"_qs, u"Борис"_qs, u"u2"_qs, u"direct"_qs));
    // Keyboard focus needs an active window; without one focusWidget() may be null and the Tab
    // presses go astray.
    tiles->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(tiles.get()));
    QAbstractButton* call = tiles->tile(ChatInfoTiles::Tile::call);
    // The plate's left edge, halfway down it.
    const auto edge = [&] {
        const QImage image = call->grab().toImage();
        const double w = std::min(80.0, double(call->width()));
        // The plate is centred and at most 80 wide. For a tile 100 wide, x is (100 - 80) / 2 + 1 =
        // 11, and y is 22, half of the plate's 44. At a pixel ratio of 2 the pixel read is (22,
        // 44).
        return image.pixelColor(QPoint(int((call->width() - w) / 2) + 1, 22) * image.devicePixelRatio());
    };
    const QColor accent = ViewTheme::current().colors().primary;
    // Shows that the accent is not there before the focus, so finding it later means something.
    EXPECT_NE(edge(), accent);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : tiles.get(), Qt::Key_Tab);
    // Real Tab presses, as the edge is for focus that came from the keyboard. The limit makes a
    // tile that Tab cannot reach fail the check below instead of looping forever.
    for (int i = 0; i < 4 && QApplication::focusWidget() != call; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), call);
    EXPECT_EQ(edge(), accent);
}

// The plate's symbol is text of 17 points: it grows with the text scale while the plate
// keeps its 44 points of height.
TEST_F(ChatInfoTilesTest, ATilesSymbolFollowsTheTextScaleOnItsFixedPlate)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // The theme is shared beyond this test, so the scale is put back even when an ASSERT returns
    // early.
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    const ChatRoute direct = ChatRoute::make(u"d1"_qs, u"Борис"_qs, u"u2"_qs, u"direct"_qs);
    // Sets the scale first and then builds a fresh row, so each measurement starts from tiles made
    // at that scale.
    const auto symbolHeight = [&](double scale) {
        theme.setTextScale(scale);
        auto tiles = tilesOf(direct);
        QAbstractButton* call = tiles->tile(ChatInfoTiles::Tile::call);
        const QImage image = call->grab().toImage();
        const double ratio = image.devicePixelRatio();
        // The plate's inside, its edge left out.
        const QRect plate = QRect(int(call->width() / 2 - 30), 3, 60, 39);
        // The grabbed image is in device pixels: at a ratio of 2 the 60 by 39 area becomes 120 by
        // 78. The result is divided by the ratio again, to be in points.
        const QRect area(plate.topLeft() * ratio, plate.size() * ratio);
        return test::inkHeight(image, area, theme.colors().primary) / ratio;
    };
    const double plain = symbolHeight(1.0);
    const double larger = symbolHeight(1.5);
    // Guards the comparison below: if no ink were found, both heights would be 0 and 0 >= 0 would
    // pass.
    ASSERT_GT(plain, 8);
    // Less than the full 1.5 leaves room for pixel rounding: a symbol 14 high must reach 18.9, not
    // 21.
    EXPECT_GE(larger, plain * 1.35) << plain << " -> " << larger;
}

TEST_F(ChatInfoTilesTest, TheCallTilesSayCallsAreNotHereYetOrStartTheCallAndTheSearchTileOpensTheSearch)
{
    const ChatRoute direct = ChatRoute::make(u"d1"_qs, u"Борис"_qs, u"u2"_qs, u"direct"_qs);
    auto tiles = tilesOf(direct);
    EXPECT_EQ(tiles->tileOpacity(ChatInfoTiles::Tile::call), 1.0);
    QTest::mouseClick(tiles->tile(ChatInfoTiles::Tile::call), Qt::LeftButton);
    EXPECT_EQ(panels.toast(), ChatInfoTiles::callsLaterText);

    // Chat id and whether video was asked for, in the order of the clicks.
    std::vector<std::pair<QString, bool>> calls;
    tiles->setCallStarter([&](const ChatRoute& route, bool video) { calls.emplace_back(route.chatId, video); });
    QTest::mouseClick(tiles->tile(ChatInfoTiles::Tile::video), Qt::LeftButton);
    QTest::mouseClick(tiles->tile(ChatInfoTiles::Tile::call), Qt::LeftButton);
    EXPECT_EQ(calls, (std::vector<std::pair<QString, bool>>{{u"d1"_qs, true}, {u"d1"_qs, false}}));

    // No search to open: no tile. With one, the tile opens the chat's search.
    EXPECT_TRUE(tiles->tile(ChatInfoTiles::Tile::search)->isHidden());
    // Having a maker is enough for the tile to show, even one that returns no store. It is set
    // before the second row is built.
    panels.setSearchMaker([](const ChatRoute&) { return std::unique_ptr<MessageSearchStore>(); });
    auto searching = tilesOf(direct);
    ASSERT_FALSE(searching->tile(ChatInfoTiles::Tile::search)->isHidden());
    bool asked = false;
    // Replaced after the row was built, so the click has to ask the maker that is set now, not one
    // remembered from before.
    panels.setSearchMaker([&](const ChatRoute& route) {
        asked = route.chatId == u"d1"_qs;
        return std::unique_ptr<MessageSearchStore>();
    });
    QTest::mouseClick(searching->tile(ChatInfoTiles::Tile::search), Qt::LeftButton);
    EXPECT_TRUE(asked);
}

TEST_F(ChatInfoTilesTest, ABlockedPersonsCallTilesAreDimmedYetStillStartTheCall)
{
    // Blocks the peer "u2" alone; the other calls do nothing. Declared before the tiles, it
    // outlives the row that points to it.
    struct Blocked final : ChatSafetyFlows {
        bool isBlocked(const QString& id) const override { return id == u"u2"_qs; }
        void confirmBlock(const BlockedUser&) override {}
        void unblock(const QString&, const QString&) override {}
        void report(const ReportTarget&) override {}
    } safety;
    auto tiles = tilesOf(ChatRoute::make(u"d1"_qs, u"Борис"_qs, u"u2"_qs, u"direct"_qs));
    tiles->setSafety(&safety);
    std::vector<std::pair<QString, bool>> calls;
    tiles->setCallStarter([&](const ChatRoute& route, bool video) { calls.emplace_back(route.chatId, video); });
    EXPECT_EQ(tiles->tileOpacity(ChatInfoTiles::Tile::call), 0.4);
    EXPECT_EQ(tiles->tileOpacity(ChatInfoTiles::Tile::video), 0.4);
    QTest::mouseClick(tiles->tile(ChatInfoTiles::Tile::call), Qt::LeftButton);
    QTest::mouseClick(tiles->tile(ChatInfoTiles::Tile::video), Qt::LeftButton);
    EXPECT_EQ(calls, (std::vector<std::pair<QString, bool>>{{u"d1"_qs, false}, {u"d1"_qs, true}}));
    // The fixture is new for each test, so an empty toast means that neither click raised one.
    EXPECT_EQ(panels.toast(), std::nullopt);
}

TEST_F(ChatInfoTilesTest, TheAddTileOnlyAsksAndShowsOnlyWherePeopleMayBeAdded)
{
    auto group = tilesOf(ChatRoute::make(u"g1"_qs, u"Дача"_qs, std::nullopt, u"group"_qs));
    // Nothing is connected to the signal but the spy: the tile just asks, and opening the sheet is
    // left to whoever listens.
    QSignalSpy asked(group.get(), &ChatInfoTiles::addRequested);
    ASSERT_FALSE(group->tile(ChatInfoTiles::Tile::add)->isHidden());
    QTest::mouseClick(group->tile(ChatInfoTiles::Tile::add), Qt::LeftButton);
    EXPECT_EQ(asked.count(), 1);
    // A person's chat offers no adding.
    auto direct = tilesOf(ChatRoute::make(u"d1"_qs, u"Борис"_qs, u"u2"_qs, u"direct"_qs));
    EXPECT_TRUE(direct->tile(ChatInfoTiles::Tile::add)->isHidden());
}

} // namespace qelt
