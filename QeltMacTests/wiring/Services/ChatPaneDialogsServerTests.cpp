// The pane's dialogs and commands over a live room signed in to the fake server: Esc
// and a pending info request move the info column; a pin chosen in the pin dialog and
// a confirmed delete reach the server and the chat shows their outcome; the main
// window's close request closes the chat.

#include "ChatInfo/ChatInfoSide.h"
#include "ChatPane/ChatHeader.h"
#include "ChatPane/ChatPaneCommands.h"
#include "ChatPane/PinnedBar.h"

#include "ChatPaneServerFixture.h"
#include "Eventually.h"

#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

void press(QMessageBox* box, const QString& text)
{
    ASSERT_TRUE(box);
    for (QAbstractButton* b : box->buttons())
        if (b->text() == text) {
            b->click();
            return;
        }
    FAIL() << text.toStdString();
}

} // namespace

TEST(ChatPaneDialogs, APinChosenAndADeleteConfirmedReachTheServerAndACloseRequestClosesTheChat)
{
    ChatWithBob chat;
    SignedInApp& app = chat.app;
    MainState& state = app.state;
    ASSERT_TRUE(chat.open());
    ChatPane* pane = chat.pane;
    QPointer<ChatRoomModel>& room = chat.room;
    auto* commands = pane->findChild<ChatPaneCommands*>();
    ASSERT_TRUE(commands);

    // The info column follows the pane's panels: the header opens it, Esc closes it,
    // and the window's pending request for this chat opens it again.
    ChatInfoSide* side = pane->findChild<ChatInfoSide*>();
    ASSERT_TRUE(side);
    Q_EMIT pane->header()->infoToggleRequested();
    ASSERT_TRUE(side->isOpen());
    QTest::keyClick(pane->textField(), Qt::Key_Escape);
    EXPECT_FALSE(side->isOpen());
    EXPECT_TRUE(state.openChat().has_value());
    state.setPendingInfoChatId(QStringLiteral("lp-peer"));
    EXPECT_TRUE(side->isOpen());
    EXPECT_FALSE(state.pendingInfoChatId().has_value());
    QTest::keyClick(pane->textField(), Qt::Key_Escape);
    EXPECT_FALSE(side->isOpen());

    const ChatMessage seeded = *accepted(*room, QStringLiteral("До встречи"));
    commands->perform(ChatMessageAction::of(ChatMessageAction::Kind::pin), seeded);
    press(commands->dialogs()->pinDialog(), QStringLiteral("7 дней"));
    ASSERT_TRUE(eventually([&] { return room && !room->pins().empty(); }));
    const PinnedMessage pinned = room->pins().front();
    EXPECT_EQ(pinned.message.id, seeded.id);
    ASSERT_TRUE(pinned.pinnedUntil);
    EXPECT_EQ(pinned.pinnedUntil->microsecondsSinceEpoch - pinned.pinnedAt.microsecondsSinceEpoch,
              qint64(168) * 3600 * 1'000'000);
    EXPECT_TRUE(eventually([&] { return pane->pinnedBar()->isVisible(); }));

    pane->textField()->insert(QStringLiteral("Это я удалю"));
    QTest::keyClick(pane->textField(), Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return room && accepted(*room, QStringLiteral("Это я удалю")); }));
    const ChatMessage own = *accepted(*room, QStringLiteral("Это я удалю"));
    commands->perform(ChatMessageAction::of(ChatMessageAction::Kind::remove), own);
    press(commands->dialogs()->deleteDialog(), QStringLiteral("Удалить"));
    EXPECT_TRUE(eventually([&] { return room && !accepted(*room, QStringLiteral("Это я удалю")); }));

    QPointer<ChatPane> shown(pane);
    state.send(MainState::Request::closeChat);
    EXPECT_FALSE(state.openChat().has_value());
    // The pane goes once the request is handled (a turn of the loop that frees what
    // was let go), and the room with it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown && app.view->findChild<ChatPane*>() == nullptr; }, 15000));
    EXPECT_FALSE(room);
}
