/*
 * Drives a whole chat pane against a fake room: keys and clicks go in through the real widgets,
 * and the tests read what the room received. In the other direction they change the room's
 * messages, typers or pins and look at the header, the pinned bar and the feed. Layout changes
 * need turns of the event loop before geometry is read, and focus tests need an active window.
 * Each test has its own room, declared before the pane so that it outlives it.
 */
#include "ChatPane/ChatPane.h"
#include "ChatPane/ChatHeader.h"
#include "ChatPane/PinnedBar.h"
#include "Chats/SystemAccount066.h"
#include "ComposerBar/ComposerBar.h"
#include "FakeChatRoom.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

#include <memory>

namespace qelt {
namespace {

using test::FakeChatRoom;
using test::message;

ChatRoute directRoute()
{
    return ChatRoute::make(u"c1"_qs, u"Аня"_qs, u"u2"_qs, u"direct"_qs);
}

// Shows a direct chat at a fixed 600 by 500. The pane keeps working with the room it is given
// here, so declare the room first: locals are destroyed in reverse order, and the pane then goes
// before it.
struct Pane {
    explicit Pane(FakeChatRoom& room)
    {
        room.me = u"u1"_qs;
        ChatFeedOptions setup;
        // Without animation the feed's position can be checked after a few turns of the loop
        // instead of after a timed wait.
        setup.animateScrolls = false;
        pane = std::make_unique<ChatPane>(directRoute(), &room, std::move(setup));
        pane->feed()->setWindowVisibleOverride(true);
        pane->resize(600, 500);
        pane->show();
        QApplication::processEvents();
    }
    std::unique_ptr<ChatPane> pane;
};

TEST(ChatPane, EnterSendsTheTypedTextOnceAndEmptiesTheField)
{
    FakeChatRoom room;
    Pane p(room);
    ComposerTextView* field = p.pane->textField();
    // The send button mirrors the field: disabled while it is empty, enabled by typing, disabled
    // again once a send has emptied it.
    EXPECT_FALSE(p.pane->sendButton()->isEnabled());

    QTest::keyClicks(field, u"Hello"_qs);
    EXPECT_TRUE(p.pane->sendButton()->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(room.sent.size(), 1u);
    EXPECT_EQ(room.sent[0], u"Hello"_qs);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(p.pane->sendButton()->isEnabled());

    // An empty or blank field sends nothing.
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClicks(field, u"   "_qs);
    QTest::keyClick(field, Qt::Key_Enter);
    EXPECT_EQ(room.sent.size(), 1u);

    // Drops the three spaces typed above, so the next text sent can be compared with exactly
    // "again".
    field->clear();
    QTest::keyClicks(field, u"again"_qs);
    QTest::mouseClick(p.pane->sendButton(), Qt::LeftButton);
    ASSERT_EQ(room.sent.size(), 2u);
    EXPECT_EQ(room.sent[1], u"again"_qs);
    EXPECT_TRUE(field->text().isEmpty());
}

// What Tab reaches from the composer's text, in a window where the pane follows a list.
QStringList paneTabStops(ChatPane& pane, QWidget& window)
{
    QStringList stops;
    pane.textField()->setFocus(Qt::TabFocusReason);
    // The cap ends the walk even if focus never gets back to the text, so a broken tab order fails
    // the comparison instead of hanging the test.
    for (int i = 0; i < 30; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* at = QApplication::focusWidget();
        // Returning to the text closes the round. The null check also keeps the next turn from
        // sending a key to no widget.
        if (!at || at == pane.textField())
            break;
        if (!window.isAncestorOf(at))
            break;
        // A stop is named by its accessible name, or by its class name when it has none, so an
        // unlabelled button shows up in the compared list. Widgets of the window beside the pane
        // become "outside".
        stops << (pane.isAncestorOf(at) ? (at->accessibleName().isEmpty() ? QString::fromLatin1(at->metaObject()->className())
                                                                          : at->accessibleName())
                                        : u"outside"_qs);
    }
    return stops;
}

TEST(ChatPane, TabReachesTheHeaderTheMessagesAndEveryComposerButton)
{
    FakeChatRoom room;
    room.me = u"u1"_qs;
    room.setMessages({message(u"m1"_qs, u"Привет"_qs)});
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    // Gives the window a tab stop before the pane, to show that Tab can leave the pane and come
    // back in through the header.
    row->addWidget(new QLineEdit(&window));
    ChatFeedOptions setup;
    setup.animateScrolls = false;
    auto* pane = new ChatPane(directRoute(), &room, std::move(setup), &window);
    pane->feed()->setWindowVisibleOverride(true);
    row->addWidget(pane, 1);
    window.resize(900, 500);
    window.show();
    window.activateWindow();
    // Focus is only reported for the active window, so the tab walk can't start before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // From the text on, round to it again: the pane reads top down, the composer left to right.
    EXPECT_EQ(paneTabStops(*pane, window), (QStringList{u"Эмодзи"_qs, u"Записать голосовое"_qs, u"outside"_qs,
                                                        u"О контакте"_qs, u"Ещё"_qs, u"Сообщения"_qs,
                                                        u"Прикрепить"_qs}));
    // The pane given the focus gives it to the text.
    window.findChild<QLineEdit*>()->setFocus();
    pane->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(QApplication::focusWidget(), pane->textField());

    // A chat nobody writes to has no composer on screen: the messages take the keys.
    ChatFeedOptions readOnlySetup;
    readOnlySetup.animateScrolls = false;
    // The system account's peer id is what sets this route apart from the first pane's; the same
    // room serves both.
    auto* system = new ChatPane(ChatRoute::make(u"sys"_qs, u"Система"_qs, SystemAccount066::peerID, u"direct"_qs),
                                &room, std::move(readOnlySetup), &window);
    system->feed()->setWindowVisibleOverride(true);
    row->addWidget(system, 1);
    QApplication::processEvents();
    // isHidden sees just the field's own flag, while isVisibleTo also notices a hidden parent
    // between the field and the pane. Either way of hiding the composer is accepted.
    ASSERT_TRUE(system->textField()->isHidden() || !system->textField()->isVisibleTo(system));
    window.findChild<QLineEdit*>()->setFocus();
    system->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(QApplication::focusWidget(), system->feed());
}

TEST(ChatPane, ATextTheRoomRefusesStaysInTheField)
{
    FakeChatRoom room;
    room.acceptSends = false;
    Pane p(room);
    p.pane->textField()->insert(u"не потеряй меня"_qs);
    QTest::keyClick(p.pane->textField(), Qt::Key_Return);
    QTest::mouseClick(p.pane->sendButton(), Qt::LeftButton);
    // The fake room records refused texts too, so this counts the two attempts, by key and by
    // click. The field is emptied by an accepted send, not by an attempt.
    EXPECT_EQ(room.sent.size(), 2u);
    EXPECT_EQ(p.pane->textField()->text(), u"не потеряй меня"_qs);

    room.acceptSends = true;
    QTest::keyClick(p.pane->textField(), Qt::Key_Return);
    EXPECT_EQ(room.sent.size(), 3u);
    EXPECT_TRUE(p.pane->textField()->text().isEmpty());
}

TEST(ChatPane, TheHeaderThePinsAndTheFeedFollowTheRoom)
{
    FakeChatRoom room;
    Pane p(room);
    EXPECT_EQ(p.pane->header()->title()->text(), u"Аня"_qs);
    EXPECT_TRUE(p.pane->feed()->showsEmptyState());
    EXPECT_FALSE(p.pane->pinnedBar()->isVisible());

    room.setMessages({message(u"m1"_qs, u"первое"_qs), message(u"m2"_qs, u"второе"_qs)});
    QApplication::processEvents();
    EXPECT_FALSE(p.pane->feed()->showsEmptyState());
    EXPECT_TRUE(p.pane->feed()->rowRect(u"m2"_qs).has_value());

    // No turn of the loop follows: the subtitle must change within the call. The pins and
    // messages, which also alter the layout, get one first.
    room.setTypers({ChatTyper::make(u"u2"_qs, u"Аня"_qs)});
    EXPECT_EQ(p.pane->header()->subtitleLabel()->text(), u"печатает…"_qs);

    PinnedMessage pinned;
    pinned.message = message(u"m1"_qs, u"первое"_qs);
    room.setPins({pinned});
    QApplication::processEvents();
    EXPECT_TRUE(p.pane->pinnedBar()->isVisible());
    EXPECT_EQ(p.pane->pinnedBar()->text(), u"первое"_qs);

    // The feed lies over the wallpaper layer and fills it.
    EXPECT_EQ(p.pane->feed()->geometry(), p.pane->background()->geometry());
    EXPECT_GT(p.pane->feed()->height(), 0);
}

TEST(ChatPane, ThePaneThatGoesClosesItsRoomOnce)
{
    FakeChatRoom room;
    // Declared outside the inner block because the callback writes to it while the pane is being
    // destroyed.
    int closed = 0;
    {
        Pane p(room);
        p.pane->setOnClose([&] { ++closed; });
        EXPECT_EQ(closed, 0);
    }
    EXPECT_EQ(closed, 1);
}

TEST(ChatPane, TheFeedKeepsItsBottomWhenTheComposerGrowsAndShrinks)
{
    FakeChatRoom room;
    Pane p(room);
    std::vector<ChatMessage> messages;
    // Sixty rows overflow the 500-pixel pane, so being at the bottom is a real scroll position,
    // and "m59" is the last row.
    for (int i = 0; i < 60; ++i)
        messages.push_back(message(u"m%1"_qs.arg(i), u"сообщение %1"_qs.arg(i)));
    room.setMessages(messages);
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    ASSERT_TRUE(p.pane->feed()->isAtBottom());
    const int feedHeight = p.pane->feed()->height();
    const int barHeight = p.pane->composer()->height();

    // Six lines make the bar grow, and the empty text brings it back to one. In both steps the two
    // heights must add up to the starting sum.
    for (const QString& text : {u"1\n2\n3\n4\n5\n6"_qs, QString()}) {
        p.pane->composerState()->setText(text);
        // The new height climbs the layouts one turn of the loop at a time.
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
        EXPECT_EQ(p.pane->feed()->height() + p.pane->composer()->height(), feedHeight + barHeight)
            << "the feed gives up what the bar takes";
        EXPECT_TRUE(p.pane->feed()->isAtBottom());
        const std::optional<QRectF> last = p.pane->feed()->rowRect(u"m59"_qs);
        ASSERT_TRUE(last.has_value());
        // The row's rectangle is measured in the viewport, so its bottom edge may not lie below
        // the viewport's height; one pixel is left for rounding.
        EXPECT_LE(last->bottom(), p.pane->feed()->viewport()->height() + 1);
    }
    EXPECT_EQ(p.pane->feed()->height(), feedHeight) << "the bar is back to one line";
}

} // namespace
} // namespace qelt
