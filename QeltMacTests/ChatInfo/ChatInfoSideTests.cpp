/*
 * Drives the side column through one long scenario: open, resize, new messages, a click,
 * favourites, close and reopen. The column follows the messages of the room and the marks in the
 * database, has a store and a panel while it is open and drops both when it closes. Each step
 * starts from the state the step before left, so the order of the blocks matters.
 */
#include "ChatInfo/ChatInfoSide.h"

#include "ChatFeed/FixedChatRoom.h"
#include "ChatInfo/MediaFavorites.h"
#include "MediaPanelFixture.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

namespace qelt {

using namespace qelt::test;

namespace {

// The header is 56 high and the layout has no margins, so the space below it starts at y 56. The
// pane owns the header.
struct Host {
    Host()
    {
        pane.resize(900, 700);
        auto* column = new QVBoxLayout(&pane);
        column->setContentsMargins(0, 0, 0, 0);
        header = new QWidget(&pane);
        header->setFixedHeight(56);
        column->addWidget(header);
        column->addStretch(1);
    }
    QWidget pane;
    QWidget* header = nullptr;
};

} // namespace

TEST_F(MediaPanelTest, TheSideColumnShowsTheRoomsMediaAndFollowsTheRoomWhileOpen)
{
    FixedChatRoom room;
    room.setMessages({chatMessage(u"m1"_qs, at(2024, 3, 1), {attachment(u"image"_qs, u"/a.jpg"_qs)})});
    Host host;
    QList<QString> shownInChat;
    int made = 0;
    // Declared after the room, the host and the captured locals, so it is destroyed while they
    // still exist.
    ChatInfoSide side(
        ChatRoute::make(u"c1"_qs, u"Чат"_qs, std::nullopt, u"group"_qs),
        [&] {
            ++made;
            return ChatInfoDependencies{db.get(), {}, QTimeZone::utc()};
        },
        &room, [&](const ChatGalleryItem& item) { shownInChat << item.id(); }, &host.pane, host.header);
    host.pane.show();
    EXPECT_FALSE(side.isOpen());
    EXPECT_FALSE(side.isVisible());

    QSignalSpy opened(&side, &ChatInfoSide::openChanged);
    side.toggle();
    ASSERT_TRUE(side.isOpen());
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(side.isVisible());
    // This is x 550, y 56, 350 wide and 644 high: against the right edge, below the header.
    EXPECT_EQ(side.geometry(), QRect(900 - 350, 56, 350, 700 - 56));
    host.pane.resize(1000, 720);
    QCoreApplication::processEvents();
    EXPECT_EQ(side.geometry(), QRect(1000 - 350, 56, 350, 720 - 56));

    ASSERT_NE(side.panel(), nullptr);
    EXPECT_FALSE(side.panel()->starred());
    // Asks the column for its panel on each call, because switching to the favourites puts a new
    // panel in place.
    const auto cells = [&] { return side.panel()->canvas()->layout().cells.size(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return cells() == 1; }, 5000));

    // A message that arrives in the room reaches the panel.
    room.setMessages({chatMessage(u"m1"_qs, at(2024, 3, 1), {attachment(u"image"_qs, u"/a.jpg"_qs)}),
                      chatMessage(u"m2"_qs, at(2024, 3, 2), {attachment(u"image"_qs, u"/b.jpg"_qs)})});
    ASSERT_TRUE(QTest::qWaitFor([&] { return cells() == 2; }, 5000));

    // A click shows the message in the chat.
    side.panel()->canvas()->activate({ChatMediaCanvas::Hit::Kind::media, 0});
    // Newest comes first, so cell 0 is m2. The id joins the message id and the path with a bar.
    EXPECT_EQ(shownInChat, QList<QString>{u"m2|/b.jpg"_qs});

    // The favourites: a new panel in that mode, which a mark made elsewhere reaches.
    QTest::mouseClick(side.modeButton(true), Qt::LeftButton);
    ASSERT_TRUE(side.favorites());
    EXPECT_TRUE(side.panel()->starred());
    EXPECT_TRUE(side.panel()->canvas()->layout().cells.empty());
    // The mark is written before the notice goes out, so a panel that reads again on the notice
    // finds it.
    runTask(db->toggleMediaFavorite(u"m1"_qs));
    MediaFavoritesNotifier::shared().post();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cells() == 1; }, 5000));

    side.toggle();
    EXPECT_FALSE(side.isOpen());
    EXPECT_EQ(side.store(), nullptr);
    EXPECT_EQ(side.panel(), nullptr);
    EXPECT_FALSE(side.isVisible());
    // One signal for opening and one for closing; the change of mode sent none.
    EXPECT_EQ(opened.count(), 2);
    // A new opening makes a new store, bound to the sign-in of that moment.
    side.setOpen(true);
    EXPECT_EQ(made, 2);
    // The favourites mode outlives the closed panel.
    EXPECT_TRUE(side.panel()->starred());
}

} // namespace qelt
