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

TEST(ChatInfoSideWiring, TheHeadersInfoActionOpensTheMediaColumnWhoseShowInChatHighlightsTheMessage)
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
    EXPECT_EQ(side->width(), ChatInfoSide::columnWidth);
    EXPECT_EQ(side->geometry().right(), pane->width() - 1);
    EXPECT_GT(side->geometry().top(), pane->header()->geometry().top());

    // The store holds the open chat's messages.
    const auto stored = [&]() -> std::optional<ChatMessage> {
        for (const ChatMessage& m : side->store() ? side->store()->messages() : std::vector<ChatMessage>{})
            if (m.text == QStringLiteral("До встречи"))
                return m;
        return std::nullopt;
    };
    ASSERT_TRUE(eventually([&] { return stored().has_value(); }));
    side->panel()->showMessageInChat(*stored());
    ASSERT_TRUE(eventually([&] { return room && room->highlightId() == stored()->id && room->highlightOn(); }));

    Q_EMIT pane->header()->infoToggleRequested();
    EXPECT_FALSE(side->isOpen());

    ASSERT_TRUE(app.closeChat());
}
