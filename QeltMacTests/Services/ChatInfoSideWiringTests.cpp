// The chat-info column of an open chat over the application's real container, signed
// in to the fake server: the header's info action opens it, and its show-in-chat takes
// the user to the message in the room.

#include "ChatInfo/ChatInfoSide.h"
#include "ChatPane/ChatHeader.h"

#include "ChatPaneServerFixture.h"
#include "Eventually.h"

#include "Harness/TempHome.h"
#include "Harness/TestServer.h"

#include <QtCore/QJsonObject>
#include <QtCore/QPointer>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

TEST(ChatInfoSideWiring, TheHeadersInfoActionOpensTheMediaColumnWhoseShowInChatHighlightsTheMessage)
{
    TempHome home;
    auto server = TestServer::withSeed(TestServer::twoUsersSeed());
    server->control("POST", QStringLiteral("/__test/listpane/seed"), QJsonObject{{"userId", "u1"}, {"peerId", "u2"}});
    SignedInApp app(server->baseURL().toString().chopped(4), home.path());
    app.view->resize(1100, 700);
    ASSERT_TRUE(app.signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));

    ChatPane* pane = app.openChat(ChatRoute::make(QStringLiteral("lp-peer"), QStringLiteral("Боб"),
                                                  QStringLiteral("u2"), QStringLiteral("direct")));
    ASSERT_TRUE(pane);
    QPointer<ChatRoomModel> room = liveRoom(pane);
    ASSERT_TRUE(room);
    ASSERT_TRUE(eventually([&] { return room && room->isOpened() && accepted(*room, QStringLiteral("До встречи")); }));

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
