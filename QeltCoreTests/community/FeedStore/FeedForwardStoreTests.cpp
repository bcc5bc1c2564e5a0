/*
 * Checks FeedForwardStore against a fake send function that records each attempt and can fail once
 * or run a hook in the middle. The tests follow what the store remembers between runs: which items
 * reached which chat, and which client id an undelivered item keeps. The last two go through
 * recipientBatch(), which spreads the items over several chats.
 */
#include "Harness/TestTask.h"

#include "ChatRoom/RecipientBatch.h"
#include "FeedStore/FeedForwardStore.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qelt;
using namespace qelt::test;

namespace {

FeedForwardItem item(const char* id)
{
    return FeedForwardItem{QString::fromLatin1(id), QStringLiteral("текст"), QStringLiteral("Анна"), {}};
}

struct Sent {
    QString chat;
    QString item;
    QString clientId;
};

class FeedForwardStoreTest : public ::testing::Test {
protected:
    // The send function takes its arguments by value, so the coroutine frame owns them. An attempt
    // is recorded before it can fail, so `sent` counts failed attempts too.
    FeedForwardStoreTest()
        : store(
              [this](QString chatId, FeedForwardItem item, QString clientId) -> QCoro::Task<void> {
                  sent.push_back({chatId, item.id, clientId});
                  // The hook is taken out before it is called, so it runs for one send only.
                  if (during)
                      std::exchange(during, {})();
                  // Cleared before the throw: the item fails once and a retry gets through.
                  if (failOn == item.id) {
                      failOn.clear();
                      throw std::runtime_error("offline");
                  }
                  co_return;
              },
              [this] { return available; })
    {
    }

    std::vector<Sent> sent;
    std::function<void()> during;
    QString failOn;
    bool available = true;
    // Declared last, so it is destroyed first and the members its two lambdas use outlive it.
    FeedForwardStore store;
};

} // namespace

TEST_F(FeedForwardStoreTest, RefusesWhatCannotBeSent)
{
    struct Case {
        std::vector<FeedForwardItem> items;
        QString chat;
        bool available;
    };
    // In turn: no items, one item without text, no chat id, and sending not available. In the
    // second case the good item "a" is held back too.
    const Case cases[] = {
        {{}, QStringLiteral("c"), true},
        {{item("a"), FeedForwardItem{QStringLiteral("e"), {}, QStringLiteral("x"), {}}}, QStringLiteral("c"), true},
        {{item("a")}, QString(), true},
        {{item("a")}, QStringLiteral("c"), false},
    };
    for (const Case& c : cases) {
        available = c.available;
        EXPECT_FALSE(runTask(store.forward(c.items, c.chat)));
        EXPECT_EQ(store.error(), FeedForwardStore::unavailableText);
    }
    EXPECT_TRUE(sent.empty());
}

TEST_F(FeedForwardStoreTest, ARetrySendsOnlyTheRestWithTheSameClientId)
{
    failOn = QStringLiteral("b");
    // "a" goes out, "b" throws and ends the run, so the repeated "a" adds no third attempt.
    EXPECT_FALSE(runTask(store.forward({item("a"), item("b"), item("a")}, QStringLiteral("chat"))));
    EXPECT_EQ(store.error(), "Ошибка: Ошибка сети. Проверьте подключение.");
    EXPECT_FALSE(store.isSending());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[0].clientId.startsWith("feed-forward-"));
    // "feed-forward-" has 13 characters, so mid(13) is the part after it, which must be upper
    // case.
    EXPECT_EQ(sent[0].clientId.mid(13), sent[0].clientId.mid(13).toUpper());

    // "a" already reached this chat, so only "b" goes out, under the id of its failed attempt,
    // which lets a receiver match the two.
    EXPECT_TRUE(runTask(store.forward({item("a"), item("b")}, QStringLiteral("chat"))));
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2].item, "b");
    EXPECT_EQ(sent[2].clientId, sent[1].clientId);
    EXPECT_EQ(store.error(), std::nullopt);

    EXPECT_TRUE(runTask(store.forward({item("a"), item("b")}, QStringLiteral("chat"))));
    EXPECT_EQ(sent.size(), 3u);

    // Forgets the deliveries, so "a" goes out again, now under a new id.
    store.reset();
    EXPECT_TRUE(runTask(store.forward({item("a")}, QStringLiteral("chat"))));
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_NE(sent[3].clientId, sent[0].clientId);
}

TEST_F(FeedForwardStoreTest, AResetOrADeletionDuringASendStopsTheRun)
{
    // A reset in the middle of the first send ends the run quietly: false, no error text, and "b"
    // stays unsent.
    during = [this] { store.reset(); };
    EXPECT_FALSE(runTask(store.forward({item("a"), item("b")}, QStringLiteral("chat"))));
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_FALSE(store.isSending());
    EXPECT_EQ(store.error(), std::nullopt);

    during = [this] { available = false; };
    EXPECT_FALSE(runTask(store.forward({item("a"), item("b")}, QStringLiteral("chat"))));
    EXPECT_EQ(store.error(), FeedForwardStore::goneText);
    available = true;
    // The item whose post went away meanwhile was not counted as delivered.
    EXPECT_TRUE(runTask(store.forward({item("a")}, QStringLiteral("chat"))));
    EXPECT_EQ(sent.back().item, "a");
    // sent[0] is from the run that was reset; sent[1] is the attempt during which the post went
    // away, and its id is used again.
    EXPECT_EQ(sent.back().clientId, sent[1].clientId);
}

TEST_F(FeedForwardStoreTest, ABatchSendsEveryItemToEveryChatOnce)
{
    // The repeated "a" counts once: two items to two chats make four sends.
    std::unique_ptr<RecipientBatch> batch = store.recipientBatch({item("a"), item("b"), item("a")});
    EXPECT_TRUE(runTask(batch->run({QStringLiteral("c1"), QStringLiteral("c2")})));
    EXPECT_EQ(sent.size(), 4u);
    available = false;
    std::unique_ptr<RecipientBatch> refused = store.recipientBatch({item("a")});
    EXPECT_FALSE(runTask(refused->run({QStringLiteral("c1")})));
    EXPECT_EQ(refused->error(), RecipientBatch::unavailableText);
}

// The picker's own test of each chat stands before anything is sent: a chat it refuses
// leaves every chat of the run without the items.
TEST_F(FeedForwardStoreTest, ABatchSendsNothingWhenTheChatTestRefusesAChat)
{
    std::vector<QString> asked;
    std::unique_ptr<RecipientBatch> batch =
        store.recipientBatch({item("a")}, [&asked](QString chatId) -> QCoro::Task<bool> {
            asked.push_back(chatId);
            co_return chatId != QStringLiteral("read-only");
        });
    EXPECT_FALSE(runTask(batch->run({QStringLiteral("c1"), QStringLiteral("read-only")})));
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(batch->error(), RecipientBatch::unavailableText);
    EXPECT_EQ(asked, (std::vector<QString>{QStringLiteral("c1"), QStringLiteral("read-only")}));
    // The temporary batch lives until the whole expression ends, so it is still there while
    // runTask() runs it.
    EXPECT_TRUE(runTask(store.recipientBatch({item("a")}, [](QString) -> QCoro::Task<bool> { co_return true; })
                            ->run({QStringLiteral("c1")})));
    EXPECT_EQ(sent.size(), 1u);
}
