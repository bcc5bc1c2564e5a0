/*
 * Checks that a reply source fetch keeps the main loop running while the keychain hangs.
 */
#include "Api/HangingKeychainFixture.h"

#include "Chats/ChatReplySourceLease122.h"
#include "ChatsApi/ReplySourceAPI122.h"

using namespace qelt;
using namespace qelt::test;

TEST_F(HangingKeychainTest, ReplySourceFetchesNeverBlockTheMainLoop)
{
    const auto lease = std::make_shared<ChatReplySourceLease122>();
    expectEachAnswersWhileTheMainLoopRuns({
        {"fetch",
         [&] {
             return answeredBy(ReplySourceAPI122(*client).fetch(QStringLiteral("c1"), QStringLiteral("m1"),
                                                                client->requestSession(), lease));
         },
         CallOutcome::keychainLocked},
    });
    // The fetch ends as keychainLocked, so the message request must not have been sent at all.
    EXPECT_EQ(requestCount(QStringLiteral("/api/chats/c1/messages/m1")), 0);
}
