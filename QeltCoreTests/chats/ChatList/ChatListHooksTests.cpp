// Pushes, the inbox prefetch and the wait for it.

#include "ChatListFixture.h"
#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/ChatRows.h"

#include <QtCore/QCoreApplication>

namespace qelt::test {
namespace {

using ChatListHooksTest = HeldListTest;

TEST_F(ChatListHooksTest, APushWithoutMessageForTheOpenChatOnlyAsksThatChat)
{
    QStringList asked;
    QObject::connect(alice->store.get(), &ChatListStore::latestRequested, [&](const QString& id) { asked << id; });
    alice->store->messagePushReceived(QStringLiteral("c1"), std::nullopt, true);
    EXPECT_EQ(asked, QStringList({QStringLiteral("c1")}));
    EXPECT_TRUE(alice->push->received.empty());
}

TEST_F(ChatListHooksTest, OtherPushesGoToThePushSyncWhileSomeoneIsSignedIn)
{
    struct Case {
        const char* chatId;
        std::optional<QString> messageId;
        bool open;
        bool signedIn;
        bool received;
    };
    const Case cases[] = {
        {"c1", std::nullopt, false, true, true},
        {"c1", QStringLiteral("m1"), true, true, true},
        {"c1", QStringLiteral("m1"), false, false, false},
        {"c/1", std::nullopt, false, true, false},
        {"c1", QStringLiteral(""), false, true, false},
        {"c1", QStringLiteral("m 1"), true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chatId);
        alice->push->received.clear();
        alice->me = c.signedIn ? std::optional<QString>(QStringLiteral("u1")) : std::nullopt;
        alice->store->messagePushReceived(QString::fromUtf8(c.chatId), c.messageId, c.open);
        ASSERT_EQ(alice->push->received.size(), c.received ? 1u : 0u);
        if (c.received) {
            EXPECT_EQ(alice->push->received[0].first.chatId, QString::fromUtf8(c.chatId));
            EXPECT_EQ(alice->push->received[0].first.messageId, c.messageId);
            EXPECT_EQ(alice->push->received[0].second, QStringLiteral("u1"));
        }
    }
}

TEST_F(ChatListHooksTest, APushPayloadNeedsAMessageTypeAndPushIdentifiers)
{
    struct Case {
        const char* json;
        bool taken;
    };
    const Case cases[] = {
        {R"({"type":"message","chatId":"c1","messageId":"m1"})", true},
        {R"({"type":"message","chatId":"c1"})", true},
        {R"({"type":"call","chatId":"c1"})", false},
        {R"({"chatId":"c1"})", false},
        {R"({"type":"message","chatId":1})", false},
        {R"({"type":"message","chatId":"c1","messageId":null})", false},
        {R"({"type":"message","chatId":"c1","messageId":""})", false},
        {R"({"type":"message","chatId":"c1/../x"})", false},
        {R"(["message"])", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        alice->push->received.clear();
        EXPECT_EQ(alice->store->messagePushReceived(JSONValue::fromData(c.json), QStringLiteral("u1")), c.taken);
        EXPECT_EQ(alice->push->received.size(), c.taken ? 1u : 0u);
    }
}

TEST_F(ChatListHooksTest, APreloadTheInboxRefusesAnswersFalseWithoutWaiting)
{
    alice->inbox->accept = false;
    const auto target = *PushTarget076::validated(QStringLiteral("c1"), QStringLiteral("m1"));
    EXPECT_FALSE(runTask(alice->store->preloadMessage120(target, QStringLiteral("u1"), alice->session())));
    ASSERT_EQ(alice->inbox->enqueued.size(), 1u);
    EXPECT_TRUE(alice->inbox->enqueued[0].priority);
    EXPECT_EQ(alice->inbox->polls, 0);
}

// The prefetch of the account's scope takes the list's work while it lives; once the
// scope is gone the list falls back to its own and nothing reaches the old one.
TEST_F(ChatListHooksTest, AnAccountsPrefetchTakesTheListsWorkUntilItIsGone)
{
    const auto target = *PushTarget076::validated(QStringLiteral("c1"), std::nullopt);
    auto account = std::make_unique<FakeInbox>();
    alice->store->setAccountInbox120(account.get());
    EXPECT_EQ(&alice->store->inbox120(), account.get());
    EXPECT_TRUE(alice->store->enqueueMessage120(target, QStringLiteral("u1"), alice->session()));
    runTask(alice->store->warmInbox120());
    alice->store->reset();
    EXPECT_EQ(account->enqueued.size(), 1u);
    EXPECT_EQ(account->warmed.size(), 1u);
    EXPECT_EQ(account->resets, 1);
    EXPECT_TRUE(alice->inbox->enqueued.empty());
    EXPECT_TRUE(alice->inbox->warmed.empty());

    account.reset();
    EXPECT_EQ(&alice->store->inbox120(), alice->inbox);
    alice->store->enqueueMessage120(target, QStringLiteral("u1"), alice->session());
    EXPECT_EQ(alice->inbox->enqueued.size(), 1u);
}

// The wait looks again only when the prefetch says something ended; it never spins.
TEST_F(ChatListHooksTest, APreloadWaitsForThePrefetchBySignalAndSeesTheNewWindow)
{
    runTask(alice->db->prepareAccount(QStringLiteral("u1")));
    const auto target = *PushTarget076::validated(QStringLiteral("c1"), QStringLiteral("m1"));
    auto preloading = alice->store->preloadMessage120(target, QStringLiteral("u1"), alice->session());
    ASSERT_TRUE(waitUntil([&] { return alice->inbox->queued.contains(QStringLiteral("c1")); }));
    for (int i = 0; i < 200; ++i)
        QCoreApplication::processEvents();
    const int pollsWhileQueued = alice->inbox->polls;
    EXPECT_LE(pollsWhileQueued, 2);

    alice->inbox->take(QStringLiteral("c1"));
    for (int i = 0; i < 200; ++i)
        QCoreApplication::processEvents();
    EXPECT_LE(alice->inbox->polls, pollsWhileQueued + 2);
    runTask(alice->db->messageRows().upsert(storedMessage(QStringLiteral("m1"), QStringLiteral("c1"), QStringLiteral("u2"),
                                            Date::now())));
    alice->inbox->finish(QStringLiteral("c1"));
    EXPECT_TRUE(runTask(std::move(preloading)));
}

TEST_F(ChatListHooksTest, APreloadThatStoredNothingNewAnswersFalse)
{
    runTask(alice->db->prepareAccount(QStringLiteral("u1")));
    runTask(alice->db->messageRows().upsert(storedMessage(QStringLiteral("m1"), QStringLiteral("c1"), QStringLiteral("u2"),
                                            Date::now())));
    const auto target = *PushTarget076::validated(QStringLiteral("c1"), std::nullopt);
    auto preloading = alice->store->preloadMessage120(target, QStringLiteral("u1"), alice->session());
    ASSERT_TRUE(waitUntil([&] { return alice->inbox->queued.contains(QStringLiteral("c1")); }));
    alice->inbox->take(QStringLiteral("c1"));
    alice->inbox->finish(QStringLiteral("c1"));
    EXPECT_FALSE(runTask(std::move(preloading)));
}

TEST_F(ChatListHooksTest, APreloadWhoseSignInEndedDuringTheWaitAnswersFalse)
{
    runTask(alice->db->prepareAccount(QStringLiteral("u1")));
    const auto target = *PushTarget076::validated(QStringLiteral("c1"), std::nullopt);
    auto preloading = alice->store->preloadMessage120(target, QStringLiteral("u1"), alice->session());
    ASSERT_TRUE(waitUntil([&] { return alice->inbox->queued.contains(QStringLiteral("c1")); }));
    alice->inbox->take(QStringLiteral("c1"));
    runTask(alice->db->messageRows().upsert(storedMessage(QStringLiteral("m1"), QStringLiteral("c1"), QStringLiteral("u2"),
                                            Date::now())));
    alice->signOut();
    alice->inbox->finish(QStringLiteral("c1"));
    EXPECT_FALSE(runTask(std::move(preloading)));
}

// A sign-out resets the prefetch, which drops the chat's work: the wait ends at once.
TEST_F(ChatListHooksTest, AResetEndsAPreloadThatWaits)
{
    const auto target = *PushTarget076::validated(QStringLiteral("c1"), std::nullopt);
    auto preloading = alice->store->preloadMessage120(target, QStringLiteral("u1"), alice->session());
    ASSERT_TRUE(waitUntil([&] { return alice->inbox->queued.contains(QStringLiteral("c1")); }));
    alice->signOut();
    alice->store->reset();
    EXPECT_FALSE(runTask(std::move(preloading), std::chrono::seconds(5)));
}

TEST_F(ChatListHooksTest, WarmingUsesThePublishedListElseTheStoredOne)
{
    runTask(alice->db->prepareAccount(QStringLiteral("u1")));
    runTask(alice->db->chatRows().saveChats({summary(QStringLiteral("stored"))}));
    runTask(alice->store->warmInbox120());
    ASSERT_EQ(alice->inbox->warmed.size(), 1u);
    EXPECT_EQ(alice->inbox->warmed[0].first.at(0).id, QStringLiteral("stored"));

    startWith({chatJSON(QStringLiteral("shown"))});
    const size_t before = alice->inbox->warmed.size();
    runTask(alice->store->warmInbox120());
    ASSERT_EQ(alice->inbox->warmed.size(), before + 1);
    EXPECT_EQ(alice->inbox->warmed.back().first.at(0).id, QStringLiteral("shown"));
    EXPECT_FALSE(alice->inbox->warmed.back().second);
}

// Two emissions before the first is delivered: only the first wakes the waiter, and the
// second finds nobody (QCoro's own signal awaiter would call into a finished awaiter).
TEST(NextSignalTest, ASecondEmissionBeforeTheFirstIsDeliveredIsHarmless)
{
    FakeSocket sender;
    int woken = 0;
    auto waiting = [](FakeSocket* s, int* w) -> QCoro::Task<void> {
        NextSignal next(s, &FakeSocket::delivered);
        co_await std::move(next);
        ++*w;
    }(&sender, &woken);
    sender.send(QStringLiteral("a"), {}, std::nullopt);
    sender.send(QStringLiteral("b"), {}, std::nullopt);
    runTask(std::move(waiting));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(woken, 1);
}

} // namespace
} // namespace qelt::test
