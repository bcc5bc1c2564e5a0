// A reply typed into a desktop notice, through the real outbox to the fake server.

#include "ChatOutbox/NotificationReply.h"

#include "OutboxFixture.h"

using namespace qelt;
using namespace qelt::test;

namespace {

// The id matches the account the fixture signs in and prepares the database for, so a reply by
// this sender passes both the sign-in check and the write.
NotificationReply::Sender signedInAlice()
{
    return {QStringLiteral("u1"), QStringLiteral("Алиса"), std::nullopt};
}

SocketEvent reconnected()
{
    return SocketEvent{SocketEvent::connected, JSONValue(), std::nullopt};
}

} // namespace

TEST_F(OutboxTest, ANoticeReplyArrivesOnceUnderTheReceivingAccount)
{
    const QString chat = makeGroup();
    std::optional<NotificationReply::Sender> me = signedInAlice();
    // No test code asks for a drain here: queue stores the message and announces it to the outbox
    // itself. The sender is passed as a callback, so the sign-in is looked up by queue and not
    // fixed by the caller.
    const std::optional<ChatMessage> queued = runTask(NotificationReply::queue(
        *store, *outbox, [&] { return me; }, QStringLiteral("u1"), chat, QStringLiteral("иду"), clock));
    ASSERT_TRUE(queued);
    EXPECT_TRUE(queued->isPending());
    ASSERT_TRUE(waitUntil([&] { return drains == 1 && !outbox->isDraining(); }));
    const std::vector<SentPost> sent = posts(chat);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].senderId, QStringLiteral("u1"));
    EXPECT_EQ(sent[0].text, QStringLiteral("иду"));
    // The id given to the stored reply is the client id of the post, which ties the two together.
    EXPECT_EQ(sent[0].clientId, queued->id);
    EXPECT_TRUE(pending(chat).empty());
}

TEST_F(OutboxTest, ANoticeReplyGoesOutTrimmedOfWhiteSpaceAndLineBreaks)
{
    const QString chat = makeGroup();
    std::optional<NotificationReply::Sender> me = signedInAlice();
    // The text is wrapped in spaces, line breaks and a no-break space (U+00A0). All of them go
    // before the row is written, so the stored and the posted text are both the bare word.
    const std::optional<ChatMessage> queued = runTask(NotificationReply::queue(
        *store, *outbox, [&] { return me; }, QStringLiteral("u1"), chat, QStringLiteral(" \n иду\u00A0\n"), clock));
    ASSERT_TRUE(queued);
    EXPECT_EQ(queued->text, QStringLiteral("иду"));
    ASSERT_TRUE(waitUntil([&] { return drains == 1 && !outbox->isDraining(); }));
    const std::vector<SentPost> sent = posts(chat);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text, QStringLiteral("иду"));
}

TEST_F(OutboxTest, AFailedNoticeReplyStaysPendingAndTheOutboxSendsItLater)
{
    const QString chat = makeGroup();
    std::optional<NotificationReply::Sender> me = signedInAlice();
    // The server has to be down before the reply is queued, because queueing starts a drain by
    // itself.
    serverDown();
    const std::optional<ChatMessage> queued = runTask(NotificationReply::queue(
        *store, *outbox, [&] { return me; }, QStringLiteral("u1"), chat, QStringLiteral("позже"), clock));
    ASSERT_TRUE(queued);
    // The announced drain has run and failed.
    ASSERT_TRUE(waitUntil([&] { return drains == 1 && !outbox->isDraining(); }));
    ASSERT_TRUE(pendingOne(queued->id, chat));
    EXPECT_EQ(pendingOne(queued->id, chat)->localFailureNote, std::nullopt);
    serverUp();
    // The clock has not moved since the failed drain. The reconnect is let through because a drain
    // that could not reach the server does not start the throttle.
    Q_EMIT socket.events(reconnected());
    ASSERT_TRUE(waitUntil([&] { return arrived(chat) == QStringList{queued->id}; }));
    // Waited for separately, since the server stores the post before its answer has settled the
    // local row.
    ASSERT_TRUE(waitUntil([&] { return pending(chat).empty(); }));
}

TEST_F(OutboxTest, ANoticeReplyOfAnotherAccountOrBlankWritesNothing)
{
    const QString chat = makeGroup();
    struct Case {
        const char* name;
        std::optional<NotificationReply::Sender> sender;
        QString owner;
        QString text;
    };
    // The first case compares sender u2 with owner u1, the second has no sender at all, and in the
    // third nothing is left of the text after trimming.
    const std::vector<Case> cases{
        {"another account signed in", NotificationReply::Sender{QStringLiteral("u2"), {}, {}}, QStringLiteral("u1"),
         QStringLiteral("секрет")},
        {"signed out", std::nullopt, QStringLiteral("u1"), QStringLiteral("секрет")},
        {"blank", signedInAlice(), QStringLiteral("u1"), QStringLiteral("  \n")},
    };
    for (const Case& test : cases) {
        const std::optional<NotificationReply::Sender> me = test.sender;
        EXPECT_FALSE(runTask(NotificationReply::queue(*store, *outbox, [&] { return me; }, test.owner, chat, test.text,
                                                      clock)))
            << test.name;
    }
    // The database belongs to another account by now: the sign-in check passes, the write does not.
    ASSERT_TRUE(runTask(store->prepareAccount(QStringLiteral("u2"))));
    std::optional<NotificationReply::Sender> stale = signedInAlice();
    EXPECT_FALSE(runTask(NotificationReply::queue(*store, *outbox, [&] { return stale; }, QStringLiteral("u1"), chat,
                                                  QStringLiteral("секрет"), clock)));
    EXPECT_TRUE(pending(chat).empty());
    // The forced drain would post any row left for this chat. The check on posts asks the server,
    // so it does not depend on which account the database now belongs to.
    runTask(outbox->drain(true));
    EXPECT_TRUE(posts(chat).empty());
}
