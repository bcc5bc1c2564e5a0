// What a publication of the chat list names as changed: found by comparing the lists,
// and told by the store for its own publications.

#include "ChatListFixture.h"

#include "ChatList/ChatListChange.h"

namespace qelt::test {
namespace {

std::vector<ChatSummary> rowsOf(const QString& ids)
{
    std::vector<ChatSummary> rows;
    for (const QChar id : ids)
        rows.push_back(summary(QString(id)));
    return rows;
}

// "B*" in a list: B with new content.
std::vector<ChatSummary> listOf(const QString& spec)
{
    std::vector<ChatSummary> rows;
    for (qsizetype i = 0; i < spec.size(); ++i) {
        if (spec[i] == u'*') {
            rows.back().unread += 1;
            continue;
        }
        rows.push_back(summary(QString(spec[i])));
    }
    return rows;
}

TEST(ChatListChangeTest, NamesTheFewestRowsThatExplainTheNewList)
{
    struct Case {
        const char* before;
        const char* after;
        std::vector<qsizetype> inserted;
        std::vector<qsizetype> updated;
        std::vector<qsizetype> moved;
        QStringList removed;
    };
    const std::vector<Case> cases{
        {"abcd", "abcd", {}, {}, {}, {}},
        {"abcd", "ab*cd", {}, {1}, {}, {}},
        // A new message: the row rises with new content, nothing else is named.
        {"abcd", "c*abd", {}, {0}, {}, {}},
        {"abcd", "cabd", {}, {}, {0}, {}},
        {"abcd", "bcda", {}, {}, {3}, {}},
        {"abcd", "db*ca", {}, {1}, {0, 3}, {}},
        {"abcd", "eabcd", {0}, {}, {}, {}},
        {"abcd", "acd", {}, {}, {}, {"b"}},
        {"abcd", "bxad", {1}, {}, {0}, {"c"}},
        {"", "ab", {0, 1}, {}, {}, {}},
        {"ab", "", {}, {}, {}, {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
        const ChatListChange change = ChatListChange::between(rowsOf(QString::fromLatin1(c.before)),
                                                              listOf(QString::fromLatin1(c.after)));
        EXPECT_FALSE(change.whole);
        auto sorted = [](std::vector<qsizetype> v) {
            std::sort(v.begin(), v.end());
            return v;
        };
        EXPECT_EQ(sorted(change.inserted), c.inserted);
        EXPECT_EQ(sorted(change.updated), c.updated);
        EXPECT_EQ(sorted(change.moved), c.moved);
        QStringList removed = change.removed;
        removed.sort();
        EXPECT_EQ(removed, c.removed);
    }
}

TEST(ChatListChangeTest, WithoutTwoListsOrWithAnIdTwiceEverythingHasChanged)
{
    EXPECT_TRUE(ChatListChange::between(std::nullopt, rowsOf(QStringLiteral("ab"))).whole);
    EXPECT_TRUE(ChatListChange::between(rowsOf(QStringLiteral("ab")), std::nullopt).whole);
    EXPECT_TRUE(ChatListChange::between(rowsOf(QStringLiteral("abc")), rowsOf(QStringLiteral("cbb"))).whole);
    EXPECT_TRUE(ChatListChange::between(rowsOf(QStringLiteral("abac")), rowsOf(QStringLiteral("cba"))).whole);
}

using ChatListChangeStoreTest = HeldListTest;

TEST_F(ChatListChangeStoreTest, TheStoreTellsWhatEachPublicationChanged)
{
    runTask(alice->store->start());
    answerList(0, {chatJSON(QStringLiteral("c1")), chatJSON(QStringLiteral("c2")), chatJSON(QStringLiteral("c3"))});
    runningLoadEnds();
    // The first list after none: everything.
    EXPECT_TRUE(alice->store->chatsChange().whole);

    alice->store->refreshSoon();
    answerList(1, {chatJSON(QStringLiteral("c3"), 2), chatJSON(QStringLiteral("c1")), chatJSON(QStringLiteral("c2"))});
    runningLoadEnds();
    ChatListChange rose;
    rose.whole = false;
    rose.updated = {0};
    EXPECT_EQ(alice->store->chatsChange(), rose);

    runTask(alice->store->updateLocally(QStringLiteral("c2"), [](ChatSummary& c) { c.muted = true; }));
    ChatListChange muted;
    muted.whole = false;
    muted.updated = {2};
    EXPECT_EQ(alice->store->chatsChange(), muted);

    alice->store->reset();
    EXPECT_TRUE(alice->store->chatsChange().whole);
}

TEST_F(ChatListChangeStoreTest, AHeldListKeepsItsRowsAndHearsOfAChangeInPlaceFirst)
{
    runTask(alice->store->start());
    answerList(0, {chatJSON(QStringLiteral("c1")), chatJSON(QStringLiteral("c2")), chatJSON(QStringLiteral("c3"))});
    runningLoadEnds();
    std::vector<std::pair<const ChatSummary*, ChatSummary>> heard;
    QObject::connect(alice->store.get(), &ChatListStore::chatRowChanging,
                     [&heard](const ChatSummary& row) { heard.emplace_back(&row, row); });
    // Nobody holds the rows: nobody is told.
    runTask(alice->store->updateLocally(QStringLiteral("c2"), [](ChatSummary& c) { c.muted = true; }));
    EXPECT_TRUE(heard.empty());

    std::shared_ptr<const void> keeper = alice->store->chatsKeeper();
    const ChatSummary* held = alice->store->publishedRow(QStringLiteral("c2"));
    ASSERT_NE(held, nullptr);
    runTask(alice->store->updateLocally(QStringLiteral("c2"), [](ChatSummary& c) { c.unread = 5; }));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, held);
    EXPECT_EQ(heard[0].second.unread, 0);
    EXPECT_TRUE(heard[0].second.muted);
    EXPECT_EQ(held->unread, 5);

    // A new list leaves the held rows where they were, as they were.
    runTask(alice->store->removeLocally(QStringLiteral("c1")));
    EXPECT_NE(alice->store->chatsKeeper(), keeper);
    EXPECT_NE(alice->store->publishedRow(QStringLiteral("c2")), held);
    EXPECT_EQ(held->id, QStringLiteral("c2"));
    EXPECT_EQ(held->unread, 5);
    keeper.reset();
}

} // namespace
} // namespace qelt::test
