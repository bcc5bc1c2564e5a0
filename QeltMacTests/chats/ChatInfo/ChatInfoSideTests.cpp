#include "ChatInfo/ChatInfoMediaCard.h"
#include "ChatStore/ChatRows.h"
#include "ChatInfo/ChatInfoSide.h"

#include "ChatFeed/FixedChatRoom.h"
#include "ChatInfo/InfoRowLabels.h"
#include "ChatInfo/InfoRows.h"
#include "ChatInfo/MediaFavorites.h"
#include "ChatPane/ChatHeader.h"
#include "ChatPane/ChatPane.h"
#include "ChatPane/ChatPaneCommands.h"
#include "ChatPane/ChatPanels.h"
#include "MediaPanelFixture.h"
#include "ViewKit/AvatarDecoration.h"
#include "ViewKit/IconButton.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <gtest/gtest.h>

#include <algorithm>

namespace qelt {

using namespace qelt::test;

namespace {

class ChatInfoSideTest : public MediaPanelTest {
protected:
    void SetUp() override
    {
        MediaPanelTest::SetUp();
        room.setMessages({chatMessage(u"m1"_qs, at(2024, 3, 1), {attachment(u"image"_qs, u"/a.jpg"_qs)})});
        pane = std::make_unique<ChatPane>(route, &room);
        side = new ChatInfoSide(
            route,
            [this](std::optional<PeerPresence> presence, QObject* parent) -> ChatInfoPort* {
                ++made;
                return new ChatInfoStore(route, ChatInfoDependencies{db.get(), {}, QTimeZone::utc()},
                                         std::move(presence), parent);
            },
            &room, pane->panels(), [this](const ChatGalleryItem& item) { shownInChat << item.id(); });
        side->setMedia(&mediaContext);
        pane->setSideColumn(side);
        pane->resize(1000, 700);
        pane->show();
        QCoreApplication::processEvents();
    }

    // The slide in or out has run its course (generously: timers are late under load).
    bool settled()
    {
        const bool done = QTest::qWaitFor([this] { return !side->sliding(); }, 10000);
        QCoreApplication::processEvents();
        return done;
    }

    int conversationWidth()
    {
        QCoreApplication::processEvents();
        return pane->conversation()->width();
    }

    ChatRoute route = ChatRoute::make(u"c1"_qs, u"Чат"_qs, std::nullopt, u"group"_qs);
    FixedChatRoom room;
    std::unique_ptr<ChatPane> pane;
    ChatInfoSide* side = nullptr;
    int made = 0;
    QList<QString> shownInChat;
};

} // namespace

TEST_F(ChatInfoSideTest, TheColumnIsThePanesLastAndTheConversationMakesRoomForIt)
{
    EXPECT_FALSE(side->isVisible());
    EXPECT_EQ(conversationWidth(), 1000);

    pane->panels()->setInfoOpen(true);
    ASSERT_TRUE(side->isOpen());
    EXPECT_EQ(made, 1);
    ASSERT_TRUE(settled());
    EXPECT_EQ(conversationWidth(), 1000 - (ChatInfoSide::columnWidth + 1));
    // From the top of the pane (beside the header, not under it) to its bottom edge.
    EXPECT_EQ(side->geometry(), QRect(1000 - 351, 0, 351, 700));
    EXPECT_EQ(side->panel()->width(), 350);
    // Shown, the store loads once for this opening.
    EXPECT_EQ(side->loads(), 1);
    side->panel()->hide();
    side->panel()->show();
    EXPECT_EQ(side->loads(), 1);

    // Esc on the media page goes back to the main page, then closes the column; opened
    // again, it is the main page of a new store, loaded anew.
    auto* commands = new ChatPaneCommands(*pane);
    QTest::mouseClick(side->panel()->mediaCard()->mediaRow(), Qt::LeftButton);
    ASSERT_TRUE(side->panel()->page().media);
    commands->escape();
    EXPECT_TRUE(side->isOpen());
    EXPECT_FALSE(side->panel()->page().media);
    QTest::mouseClick(side->panel()->mediaCard()->mediaRow(), Qt::LeftButton);
    pane->panels()->setInfoOpen(false);
    EXPECT_FALSE(side->isOpen());
    ASSERT_TRUE(settled());
    EXPECT_EQ(conversationWidth(), 1000);
    pane->panels()->toggleInfo();
    ASSERT_TRUE(side->isOpen());
    EXPECT_EQ(made, 2);
    EXPECT_EQ(side->panel()->page(), ChatInfoPanel::Page::main());
    EXPECT_EQ(side->loads(), 1);
    commands->escape();
    EXPECT_FALSE(side->isOpen());
    ASSERT_TRUE(settled());
    EXPECT_EQ(side->panel(), nullptr);
    EXPECT_EQ(conversationWidth(), 1000);
    pane->panels()->setInfoOpen(true);
    ASSERT_TRUE(settled());

    // The top bar's close button slides the column out; the panels are closed at once.
    QSignalSpy opened(side, &ChatInfoSide::openChanged);
    QTest::mouseClick(side->panel()->topButton(), Qt::LeftButton);
    EXPECT_TRUE(side->sliding());
    EXPECT_FALSE(side->isOpen());
    EXPECT_FALSE(pane->panels()->infoOpen());
    ASSERT_TRUE(settled());
    EXPECT_EQ(side->panel(), nullptr);
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(conversationWidth(), 1000);
    // Opened again right away, it has its full width.
    pane->panels()->setInfoOpen(true);
    ASSERT_TRUE(settled());
    EXPECT_EQ(conversationWidth(), 1000 - 351);
}

// Each change slides: the column widens from nothing to its width and narrows back, and a
// change on the way turns back from where it is, with the same panel and port.
TEST_F(ChatInfoSideTest, TheColumnSlidesBothWaysAndTurnsBackFromWhereItIs)
{
    QList<int> widths;
    struct Widths : QObject {
        QList<int>& seen;
        Widths(QList<int>& seen) : seen(seen) {}
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Resize)
                seen << static_cast<QWidget*>(watched)->width();
            return false;
        }
    } watch{widths};
    side->installEventFilter(&watch);
    const auto between = [&](int above, int below) {
        return QTest::qWaitFor(
            [&] { return !widths.isEmpty() && widths.last() > above && widths.last() < below; }, 10000);
    };

    pane->panels()->toggleInfo();
    ASSERT_TRUE(side->isOpen());
    ChatInfoPanel* panel = side->panel();
    ASSERT_NE(panel, nullptr);
    // Far enough in that the way back takes a few steps.
    ASSERT_TRUE(between(100, 351)) << QDebug::toString(widths).toStdString();
    EXPECT_TRUE(std::is_sorted(widths.begin(), widths.end()));

    // Closed on the way in: narrower from there on, never the full width first.
    const int turnedAt = side->maximumWidth();
    widths.clear();
    pane->panels()->toggleInfo();
    EXPECT_FALSE(side->isOpen());
    ASSERT_TRUE(between(0, turnedAt)) << turnedAt << " " << QDebug::toString(widths).toStdString();
    EXPECT_TRUE(std::is_sorted(widths.rbegin(), widths.rend())) << QDebug::toString(widths).toStdString();
    EXPECT_LE(widths.first(), turnedAt);
    EXPECT_EQ(side->panel(), panel);

    // Opened again on the way out: the same panel widens to its width.
    const int backAt = side->maximumWidth();
    widths.clear();
    pane->panels()->toggleInfo();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(std::is_sorted(widths.begin(), widths.end())) << QDebug::toString(widths).toStdString();
    EXPECT_GE(widths.value(0, backAt), backAt);
    EXPECT_EQ(side->width(), 351);
    EXPECT_EQ(conversationWidth(), 1000 - 351);
    EXPECT_EQ(side->panel(), panel);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(side->loads(), 1);
    side->removeEventFilter(&watch);
}

// The desktop's reduced motion opens and closes the column at once.
TEST_F(ChatInfoSideTest, UnderReducedMotionTheColumnOpensAndClosesAtOnce)
{
    SparkleClock::shared().setReduceMotion(true);
    struct Restore {
        ~Restore() { SparkleClock::shared().setReduceMotion(false); }
    } restore;
    pane->panels()->toggleInfo();
    EXPECT_FALSE(side->sliding());
    EXPECT_EQ(conversationWidth(), 1000 - 351);
    EXPECT_EQ(side->width(), 351);
    pane->panels()->toggleInfo();
    EXPECT_FALSE(side->sliding());
    EXPECT_EQ(side->panel(), nullptr);
    EXPECT_EQ(conversationWidth(), 1000);
}

// Too narrow for both, the column takes the conversation's place, the keys with it; closed,
// beside the conversation or in its place, it gives the keys back to the title that opened it.
TEST_F(ChatInfoSideTest, InANarrowPaneTheColumnTakesTheConversationsPlaceAndGivesTheKeysBack)
{
    // In a window that, like the main one, leaves the pane the width it has.
    QWidget host;
    pane->setParent(&host);
    struct GiveBack {
        ChatPane* pane;
        ~GiveBack() { pane->setParent(nullptr); }
    } giveBack{pane.get()};
    host.resize(1000, 700);
    pane->setGeometry(0, 0, 320, 700);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    QAbstractButton* title = pane->header()->titleButton();
    title->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(title->hasFocus());
    const auto focusIn = [](QWidget* widget) {
        QCoreApplication::processEvents();
        return widget->isAncestorOf(QApplication::focusWidget());
    };

    pane->panels()->setInfoOpen(true);
    ASSERT_TRUE(settled());
    EXPECT_FALSE(pane->conversation()->isVisible());
    EXPECT_EQ(side->geometry(), QRect(0, 0, 320, 700));
    EXPECT_EQ(side->panel()->width(), 319);
    EXPECT_TRUE(focusIn(side));

    pane->resize(1000, 700);
    QCoreApplication::processEvents();
    ASSERT_TRUE(pane->conversation()->isVisible());
    EXPECT_EQ(conversationWidth(), 1000 - 351);
    EXPECT_EQ(side->panel()->width(), 350);
    pane->resize(320, 700);
    QCoreApplication::processEvents();
    EXPECT_FALSE(pane->conversation()->isVisible());

    pane->panels()->setInfoOpen(false);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(pane->conversation()->isVisible());
    EXPECT_TRUE(focusIn(pane->conversation()));
    EXPECT_EQ(QApplication::focusWidget(), title);
    EXPECT_EQ(conversationWidth(), 320);

    pane->resize(1000, 700);
    title->setFocus(Qt::TabFocusReason);
    pane->panels()->setInfoOpen(true);
    side->panel()->topButton()->setFocus(Qt::TabFocusReason);
    pane->panels()->setInfoOpen(false);
    ASSERT_TRUE(settled());
    EXPECT_EQ(QApplication::focusWidget(), title)
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
}

// The keys on the media entry go into the media page, and Escape brings them back to the
// entry, not to whatever follows the page that went (the rail, where Escape does nothing).
TEST_F(ChatInfoSideTest, TheKeysGoIntoTheMediaPageAndBackToItsEntry)
{
    pane->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    pane->panels()->setInfoOpen(true);
    ChatInfoPanel* panel = side->panel();
    auto* commands = new ChatPaneCommands(*pane);
    for (const bool starred : {false, true}) {
        SCOPED_TRACE(starred);
        QWidget* entry = starred ? panel->mediaCard()->favoritesRow() : panel->mediaCard()->mediaRow();
        entry->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(entry->hasFocus());
        panel->setPage(ChatInfoPanel::Page::mediaOf(starred));
        ASSERT_NE(panel->mediaPanel(), nullptr);
        EXPECT_TRUE(panel->mediaPanel()->isAncestorOf(QApplication::focusWidget()));
        commands->escape();
        ASSERT_FALSE(panel->page().media);
        EXPECT_EQ(QApplication::focusWidget(), entry);
    }
}

TEST_F(ChatInfoSideTest, TheMediaPageFollowsTheRoomAndTheFavouritesNotice)
{
    pane->panels()->setInfoOpen(true);
    ChatInfoPanel* panel = side->panel();
    ASSERT_NE(panel, nullptr);
    // The entries count what the store found.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->mediaCard()->mediaEntry()->valueLabel()->text() == u"1"_qs; }, 5000));
    EXPECT_EQ(panel->mediaCard()->favoritesEntry()->valueLabel()->text(), ChatInfoMediaCard::noneValue);

    QTest::mouseClick(panel->mediaCard()->mediaRow(), Qt::LeftButton);
    ASSERT_NE(panel->mediaPanel(), nullptr);
    EXPECT_FALSE(panel->mediaPanel()->starred());
    EXPECT_EQ(panel->titleLabel()->text(), ChatInfoMediaCard::mediaTitle);
    const auto cells = [&] { return panel->mediaPanel()->canvas()->layout().cells.size(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return cells() == 1; }, 5000));

    // A message that arrives in the room reaches the page that is shown.
    room.setMessages({chatMessage(u"m1"_qs, at(2024, 3, 1), {attachment(u"image"_qs, u"/a.jpg"_qs)}),
                      chatMessage(u"m2"_qs, at(2024, 3, 2), {attachment(u"image"_qs, u"/b.jpg"_qs)})});
    ASSERT_TRUE(QTest::qWaitFor([&] { return cells() == 2; }, 5000));
    // A click shows the message in the chat.
    panel->mediaPanel()->canvas()->activate({ChatMediaCanvas::Hit::Kind::media, 0});
    EXPECT_EQ(shownInChat, QList<QString>{u"m2|/b.jpg"_qs});

    // Back to the main page at once, then the favourites: a mark made elsewhere reaches them.
    QTest::mouseClick(panel->topButton(), Qt::LeftButton);
    EXPECT_FALSE(panel->page().media);
    EXPECT_EQ(panel->mediaPanel(), nullptr);
    EXPECT_TRUE(side->isOpen());
    QTest::mouseClick(panel->mediaCard()->favoritesRow(), Qt::LeftButton);
    ASSERT_NE(panel->mediaPanel(), nullptr);
    EXPECT_TRUE(panel->mediaPanel()->starred());
    EXPECT_EQ(panel->titleLabel()->text(), ChatInfoMediaCard::favoritesTitle);
    EXPECT_TRUE(panel->mediaPanel()->canvas()->layout().cells.empty());
    runTask(db->chatRows().toggleMediaFavorite(u"m1"_qs));
    mediaFavorites.post();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cells() == 1; }, 5000));

    // Closed, the notice reaches nothing; the next opening reads the favourites anew.
    pane->panels()->setInfoOpen(false);
    ASSERT_TRUE(settled());
    runTask(db->chatRows().toggleMediaFavorite(u"m2"_qs));
    mediaFavorites.post();
    EXPECT_EQ(side->info(), nullptr);
    pane->panels()->setInfoOpen(true);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return side->panel()->mediaCard()->favoritesEntry()->valueLabel()->text() == u"2"_qs; }, 5000));
}

TEST(ChatInfoSide, TellsTheBlockListOnlyANewValueOfAChatWithAPeer)
{
    struct Case {
        std::optional<bool> before, now;
        bool hasPeer;
        std::optional<bool> news;
    };
    const Case cases[] = {
        {std::nullopt, false, true, false},   // absent to false: noted as false
        {std::nullopt, true, true, true},
        {false, true, true, true},
        {true, true, true, std::nullopt},     // no change
        {false, std::nullopt, true, std::nullopt}, // the card went: nothing
        {std::nullopt, true, false, std::nullopt}, // a group has no peer
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatInfoSide::blockNews(c.before, c.now, c.hasPeer), c.news)
            << c.before.value_or(-1) << " " << c.now.value_or(-1) << " " << c.hasPeer;
}

} // namespace qelt
