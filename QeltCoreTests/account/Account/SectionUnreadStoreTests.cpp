/*
 * Checks the store that holds the unread counters of the events, announcements and voting sections
 * for the signed-in person. refresh() loads them, markSeen() tells the server and then reloads,
 * and reset() clears them. Two tests delay the server's answer by 300 ms so that the store or the
 * sign-in changes while a request is under way.
 */
#include "AccountFixture.h"

#include "Account/SectionUnreadStore.h"

using namespace qelt;
using namespace qelt::test;

namespace {

class SectionUnreadStoreTest : public AccountTest {
protected:
    void SetUp() override { ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password"))); }
    // Built together with the fixture, so it exists before SetUp signs in.
    SectionUnreadStore store{*client, nullptr};
};

TEST_F(SectionUnreadStoreTest, RefreshLoadsTheCounters)
{
    int changes = 0;
    QObject::connect(&store, &SectionUnreadStore::unreadChanged, [&] { ++changes; });
    runTask(store.refresh());
    EXPECT_EQ(store.unread(), (SectionUnread{3, 1, 2}));
    EXPECT_EQ(changes, 1);
    runTask(store.refresh());
    // The second load brings the same numbers, so no further signal is sent.
    EXPECT_EQ(changes, 1);

    // A failure keeps the counters.
    server->force(QStringLiteral("/api") + SectionUnreadStore::unreadPath, answer(500, {}));
    runTask(store.refresh());
    EXPECT_EQ(store.unread(), (SectionUnread{3, 1, 2}));
}

TEST_F(SectionUnreadStoreTest, MarkSeenReloadsOnlyAfterTheServerTookIt)
{
    runTask(store.refresh());
    runTask(store.markSeen(QStringLiteral("events")));
    EXPECT_EQ(store.unread(), (SectionUnread{0, 1, 2}));
    EXPECT_EQ(requestCount(QStringLiteral("/api/reads/events/seen"), QStringLiteral("POST")), 1);
    // One load comes from the refresh above and one follows the accepted mark; a refused mark
    // below must leave this at two.
    EXPECT_EQ(requestCount(QStringLiteral("/api/reads/unread")), 2);

    server->force(QStringLiteral("/api/reads/voting/seen"), answer(500, R"({"message": "нет"})"));
    runTask(store.markSeen(QStringLiteral("voting")));
    EXPECT_EQ(requestCount(QStringLiteral("/api/reads/unread")), 2);
    EXPECT_EQ(store.unread(), (SectionUnread{0, 1, 2}));

    // A key stays one path segment.
    runTask(store.markSeen(QStringLiteral("events/../x")));
    EXPECT_EQ(requestCount(QStringLiteral("/api/reads/unread")), 2);
}

TEST_F(SectionUnreadStoreTest, ResetClearsAndDropsARunningRefresh)
{
    runTask(store.refresh());
    server->force(QStringLiteral("/api/reads/unread"), answer(200, R"({"events": 9, "announcements": 9, "voting": 9})",
                                                              {}, 300));
    auto running = store.refresh();
    // The reset has to fall between the request's arrival and its delayed answer, otherwise there
    // is nothing to drop.
    ASSERT_TRUE(waitUntil([&] { return requestCount(QStringLiteral("/api/reads/unread")) == 2; }));
    store.reset();
    EXPECT_EQ(store.unread(), SectionUnread{});
    runTask(std::move(running));
    EXPECT_EQ(store.unread(), SectionUnread{});
}

TEST_F(SectionUnreadStoreTest, AnAnswerForAnEarlierSignInIsDropped)
{
    server->force(QStringLiteral("/api/reads/unread"), answer(200, R"({"events": 7})", {}, 300));
    auto running = store.refresh();
    ASSERT_TRUE(waitUntil([&] { return requestCount(QStringLiteral("/api/reads/unread")) == 1; }));
    // No reset is called here: the late answer must be dropped because the sign-in that asked for
    // it has ended.
    runTask(session->logout());
    ASSERT_TRUE(signIn(QStringLiteral("vera"), QStringLiteral("vera-password")));
    runTask(std::move(running));
    EXPECT_EQ(store.unread(), SectionUnread{});
}

TEST(SectionUnreadTest, ReadsTheCountsOfAnObject)
{
    EXPECT_EQ(SectionUnread::fromJSON(JSONValue::fromData(R"({"events": 2, "announcements": 0, "voting": 5})")),
              (SectionUnread{2, 0, 5}));
    // A negative, null or absent count reads as zero, whereas a value that is not an object gives
    // no counters at all.
    EXPECT_EQ(SectionUnread::fromJSON(JSONValue::fromData(R"({"events": -3, "voting": null})")), SectionUnread{});
    EXPECT_FALSE(SectionUnread::fromJSON(JSONValue::fromData("[]")));
    EXPECT_FALSE(SectionUnread::fromJSON(JSONValue()));
}

} // namespace
