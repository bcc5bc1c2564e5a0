// One text forwarded to several chats through the chats API: each chat checked before
// its post, one client id per chat, nothing sent once the sign-in it was made under ended.

#include "ChatRoom/RecipientBatch.h"

#include "ChatsApi/ChatsFixture.h"

#include <QtCore/QJsonArray>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

class RecipientTextBatchTest : public ChatsTest {};

} // namespace

TEST_F(RecipientTextBatchTest, TheTextReachesEveryWritableChatAndARefusedOneIsRetriedOnly)
{
    const QString a = makeGroup(QStringLiteral("А"));
    const QString b = makeGroup(QStringLiteral("Б"));
    ChatSummary locked;
    locked.id = b;
    locked.readOnly = true;
    alice->chats.frame.rememberChatPolicies({locked});
    auto batch = RecipientBatch::ofText(QStringLiteral("ссылка на фото"), alice->chats,
                                        alice->chats.frame.requestSession(), {});
    EXPECT_FALSE(runTask(batch->run({a, b})));
    EXPECT_EQ(batch->completedCount(), 1);
    EXPECT_EQ(batch->totalCount(), 2);
    EXPECT_EQ(batch->error(), QStringLiteral("Нет доступа к этому чату."));
    const QString path = QStringLiteral("/api/chats/") + a + QStringLiteral("/messages");
    EXPECT_EQ(chatRequests(QStringLiteral("POST"), path), 1);
    EXPECT_EQ(lastBody(QStringLiteral("POST"), path)[QStringLiteral("text")].toString(), QStringLiteral("ссылка на фото"));
    EXPECT_EQ(chatRequests(QStringLiteral("POST"), QStringLiteral("/api/chats/") + b + QStringLiteral("/messages")), 0);

    // Once the chat is open again only it gets the text, under its first client id.
    const QString firstId = batch->clientId(b, QStringLiteral("text"));
    locked.readOnly = false;
    alice->chats.frame.rememberChatPolicies({locked});
    EXPECT_TRUE(runTask(batch->run({})));
    EXPECT_EQ(chatRequests(QStringLiteral("POST"), path), 1);
    const QString other = QStringLiteral("/api/chats/") + b + QStringLiteral("/messages");
    EXPECT_EQ(lastBody(QStringLiteral("POST"), other)[QStringLiteral("clientId")].toString(), firstId);
}

TEST_F(RecipientTextBatchTest, ABatchMadeBeforeASignOutSendsNothing)
{
    const QString a = makeGroup();
    auto batch = RecipientBatch::ofText(QStringLiteral("текст"), alice->chats, alice->chats.frame.requestSession(), {});
    signOut(*alice);
    EXPECT_FALSE(runTask(batch->run({a})));
    EXPECT_EQ(batch->error(), RecipientBatch::unavailableText);
    EXPECT_EQ(chatRequests(QStringLiteral("POST"), QStringLiteral("/api/chats/") + a + QStringLiteral("/messages")), 0);
}

