// The chat-info column of an open chat over the application's real container, signed
// in to the fake server: the header's info action opens it, and its show-in-chat takes
// the user to the message in the room.

#include "ChatInfo/ChatInfoSide.h"
#include "ChatPane/ChatHeader.h"

#include "ChatPaneServerFixture.h"
#include "Eventually.h"

#include <QtCore/QPointer>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

TEST(ChatInfoSideWiring, TheHeadersInfoActionOpensTheColumnWhoseMediaPageShowsAMessageInTheChat)
{
    ChatWithBob chat;
    SignedInApp& app = chat.app;
    app.view->resize(1100, 700);
    ASSERT_TRUE(chat.open());
    ChatPane* pane = chat.pane;
    QPointer<ChatRoomModel>& room = chat.room;

    ChatInfoSide* side = pane->findChild<ChatInfoSide*>();
    ASSERT_NE(side, nullptr);
    EXPECT_FALSE(side->isOpen());
    Q_EMIT pane->header()->infoToggleRequested();
    ASSERT_TRUE(side->isOpen());
    // The pane's last column: the conversation, header included, makes room for it.
    QCoreApplication::processEvents();
    EXPECT_EQ(side->width(), ChatInfoSide::columnWidth + 1);
    EXPECT_EQ(side->geometry().right(), pane->width() - 1);
    EXPECT_EQ(pane->conversation()->width(), pane->width() - side->width());
    EXPECT_EQ(pane->header()->width(), pane->conversation()->width());

    // The store holds the open chat's messages.
    const auto stored = [&]() -> std::optional<ChatMessage> {
        for (const ChatMessage& m : side->store() ? side->store()->messages() : std::vector<ChatMessage>{})
            if (m.text == QStringLiteral("До встречи"))
                return m;
        return std::nullopt;
    };
    ASSERT_TRUE(eventually([&] { return stored().has_value(); }));
    side->panel()->setPage(ChatInfoPanel::Page::mediaOf(false));
    ASSERT_TRUE(side->panel()->mediaPanel());
    side->panel()->mediaPanel()->showMessageInChat(*stored());
    ASSERT_TRUE(eventually([&] { return room && room->highlightId() == stored()->id && room->highlightOn(); }));

    Q_EMIT pane->header()->infoToggleRequested();
    EXPECT_FALSE(side->isOpen());

    ASSERT_TRUE(app.closeChat());
}
