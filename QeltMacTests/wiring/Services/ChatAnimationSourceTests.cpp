// The demo's GIF end to end: signed in as Анна, «Семья» shows Мария Ивановна's bouncing
// ball, loaded from the server through the GIF media and playing over its tile; a
// sign-out gives it back.

#include "ChatPaneServerFixture.h"

#include "ChatAttachments/ChatGIFMedia116.h"
#include "Services/ChatAnimationSource.h"
#include "ChatFeed/ChatFeedView.h"
#include "ChatFeed/MacChatAnimation116.h"
#include "ChatPane/ChatPane.h"
#include "Harness/DemoServer.h"
#include "Harness/TempHome.h"
#include "ViewKit/AvatarDecoration.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

TEST(ChatAnimationSource, TheDemosGifPlaysInTheFamilyChatAndIsGivenBackAtTheSignOut)
{
    TempHome home;
    DemoServer server;
    ASSERT_FALSE(server.base().isEmpty()) << server.error();
    auto app = std::make_unique<SignedInApp>(server.base(), home.path());
    ASSERT_TRUE(app->signIn(QStringLiteral("anna"), QStringLiteral("demo-parol")));
    ChatPane* pane = app->openChat(
        ChatRoute::make(QStringLiteral("family"), QStringLiteral("Семья"), std::nullopt, QStringLiteral("group")));
    ASSERT_TRUE(pane);
    ChatFeedView* feed = pane->feed();
    // Motion allowed, whatever the test machine's desktop says.
    SparkleClock::shared().setActive(true);
    SparkleClock::shared().setPowerSaving(false);
    SparkleClock::shared().setReduceMotion(false);
    MacChatAnimation116* ball = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            feed->scrollToBottom(false);
            feed->viewport()->repaint();
            for (MacChatAnimation116* a : feed->findChildren<MacChatAnimation116*>())
                if (a->attachment().url == u"/uploads/demo/ball.gif")
                    ball = a;
            return ball && ball->hasAnimation();
        },
        SignedInApp::patience));
    EXPECT_FALSE(ball->failed());
    EXPECT_TRUE(ball->running());
    EXPECT_FALSE(ball->frame().isNull());
    // Eight frames of 80 ms, without end: another frame is always due.
    ASSERT_TRUE(ball->nextChange());
    EXPECT_LE(*ball->nextChange(), 0.08 + 1e-6);
    EXPECT_EQ(app->services->gifMedia().leaseCount(), 1);

    QPointer<MacChatAnimation116> held(ball);
    runTask(app->services->signOut());
    ASSERT_TRUE(waitUntil([&] { return app->services->gifMedia().leaseCount() == 0; }, SignedInApp::patience));
    EXPECT_TRUE(!held || !held->hasAnimation());
    app.reset();
    EXPECT_TRUE(server.stop());
}

// A message is admitted under the account it was asked for: one that ends while the
// database tells its generation admits nothing, while one that lives is answered.
TEST(ChatAnimationSource, AnAdmissionWhoseAccountEndsMeanwhileIsNotAnswered)
{
    TempHome home;
    DemoServer server;
    ASSERT_FALSE(server.base().isEmpty()) << server.error();
    auto app = std::make_unique<SignedInApp>(server.base(), home.path());
    ASSERT_TRUE(app->signIn(QStringLiteral("anna"), QStringLiteral("demo-parol")));
    ChatAnimationSource& source = app->services->chatAnimations();
    ChatMessage message;
    message.id = QStringLiteral("m1");
    message.chatId = QStringLiteral("family");
    ASSERT_TRUE(runTask(source.admission(message)));
    for (const bool ends : {false, true}) {
        SCOPED_TRACE(ends ? "the account ends meanwhile" : "the account lives");
        AccountLifetime::Owner scope;
        source.followAccount(scope.lifetime());
        auto admitting = source.admission(message);
        if (ends)
            scope.end();
        const std::optional<ChatMessageAdmission121> admitted = runTask(std::move(admitting));
        EXPECT_EQ(admitted.has_value(), !ends);
        if (admitted) {
            EXPECT_EQ(admitted->message.id, message.id);
        }
    }
    app.reset();
    EXPECT_TRUE(server.stop());
}
