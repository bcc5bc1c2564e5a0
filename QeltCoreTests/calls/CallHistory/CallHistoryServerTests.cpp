// The call history and missed count over the fake server's real HTTP.

#include "CallHistory/CallsLogStore.h"
#include "CallHistory/InviteCandidatesStore.h"
#include "CallHistory/MissedCallsStore.h"

#include "Api/ClientFixture.h"
#include "Support/SharedTask.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// Signs in as "u1" before each test and gives the stores a lifetime from scope, so that a test can
// end the account while a request is still open.
class CallHistoryServerTest : public ClientTest {
protected:
    void SetUp() override { signIn(QStringLiteral("u1")); }

    // The account's scope, which ends before the client's sign-in, as a sign-out ends them.
    std::unique_ptr<AccountLifetime::Owner> scope = std::make_unique<AccountLifetime::Owner>();
    // The scope ends first, so an answer that arrives during or after the client's sign-out
    // already finds its account gone.
    void endAccount()
    {
        scope->end();
        signOut();
    }

    // Newest first: ids h0..h<n-1>, the first `missed` of them missed and unseen.
    void seed(int count, int missed, int pageSize)
    {
        QJsonArray items;
        // The minute is 59 - i, padded to two digits: h0 is at 10:59 and h9 at 10:50. This keeps
        // the list newest first, and count must not exceed 60 or the minute turns negative.
        for (int i = 0; i < count; ++i) {
            QJsonObject entry{{"id", QStringLiteral("h%1").arg(i)},
                              {"chatId", QStringLiteral("c%1").arg(i % 3)},
                              {"chatType", "direct"},
                              {"direction", i % 2 ? "outgoing" : "incoming"},
                              {"callerName", "Борис"},
                              {"status", i < missed ? "missed" : "answered"},
                              {"durationSec", i < missed ? 0 : 30 + i},
                              {"createdAt", QStringLiteral("2026-01-01T10:%1:00Z").arg(59 - i, 2, 10, QChar('0'))}};
            if (i < missed)
                entry.insert("unseen", true);
            items.append(entry);
        }
        server->control("POST", QStringLiteral("/api/__calls/history"),
                        QJsonObject{{"userId", "u1"}, {"items", items}, {"pageSize", pageSize}});
    }
};

} // namespace

TEST_F(CallHistoryServerTest, PagesBackToTheEndAndRemembersTheFirstPage)
{
    // With 25 entries in pages of 10, the list grows to 10, 20 and then 25 entries, and the last
    // page brings no cursor.
    seed(25, 3, 10);
    auto missed = std::unique_ptr<MissedCallsStore>(MissedCallsStore::fromAPI(*client, scope->lifetime()));
    // The count has to be read before the history, because loading the first page marks the missed
    // calls as seen and would leave nothing to count.
    runTask(missed->refresh());
    EXPECT_EQ(missed->count(), 3);

    // The callback starts the badge's refresh detached, so load() can finish before the new count
    // has arrived. That is why the test runs the event loop further down.
    CallsLogStore store(CallsLogRepository::fromAPI(*client, scope->lifetime()), [&] { startDetached([&] { return missed->refresh(); }); });
    EXPECT_TRUE(store.needsLoad());
    runTask(store.load());
    ASSERT_EQ(store.items().size(), 10u);
    EXPECT_EQ(store.items()[0].id, "h0");
    EXPECT_TRUE(store.items()[0].isMissedIncoming());
    // The cursor is the id of the last entry on the page, from which the next page goes on.
    EXPECT_EQ(store.nextBefore(), QStringLiteral("h9"));
    runTask(store.loadMore());
    runTask(store.loadMore());
    ASSERT_EQ(store.items().size(), 25u);
    EXPECT_EQ(store.items()[24].id, "h24");
    EXPECT_EQ(store.nextBefore(), std::nullopt);

    // Reading the first page marked the missed calls seen; the store told the badge.
    for (int i = 0; i < 50 && missed->count() != 0; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(missed->count(), 0);

    // A second store starts from the remembered page. It has 10 entries and not 25, since only the
    // first page is kept, and it still asks for a load because that page may be out of date.
    CallsLogStore again(CallsLogRepository::fromAPI(*client, scope->lifetime()), [] {});
    EXPECT_EQ(again.items().size(), 10u); // at once, before any request
    EXPECT_FALSE(again.loading());
    EXPECT_TRUE(again.needsLoad());
}

TEST_F(CallHistoryServerTest, ASignOutDuringTheRequestLeavesTheStoreAlone)
{
    seed(5, 1, 10);
    server->force(QStringLiteral("/api/calls/history"), answer(200, R"({"items":[{"id":"x","chatId":"c"}]})", 300));
    CallsLogStore store(CallsLogRepository::fromAPI(*client, scope->lifetime()), [] {});
    // The task is started but not awaited, so the account ends while the request is open.
    auto load = store.load();
    endAccount();
    runTask(std::move(load));
    EXPECT_TRUE(store.items().empty());
    EXPECT_EQ(store.error(), std::nullopt);

    signIn(QStringLiteral("u1"));
    // An ended scope cannot serve the next sign-in, so a new owner is needed before new stores
    // take their lifetime from it.
    scope = std::make_unique<AccountLifetime::Owner>();
    auto missed = std::unique_ptr<MissedCallsStore>(MissedCallsStore::fromAPI(*client, scope->lifetime()));
    runTask(missed->refresh());
    ASSERT_EQ(missed->count(), 1);
    // The forced answer says 4 so that it can be told apart from the count of 1 already held.
    server->force(QStringLiteral("/api/calls/missed"), answer(200, R"({"missedUnseen":4})", 300));
    auto refresh = missed->refresh();
    endAccount();
    runTask(std::move(refresh));
    EXPECT_EQ(missed->count(), 1); // neither the other sign-in's 4 nor a cleared badge
}

TEST_F(CallHistoryServerTest, InviteCandidatesComeFromTheDirectoryAndDropAnswersAfterASignOut)
{
    seed(3, 0, 10);
    InviteCandidatesStore store(InviteDirectory::fromAPI(*client, scope->lifetime()));
    runTask(store.load(QStringLiteral("u1")));
    EXPECT_FALSE(store.loading());
    // The id passed to load() is the user's own, and it must not be offered as a candidate.
    for (const auto& candidate : store.all())
        EXPECT_NE(candidate.id, QStringLiteral("u1"));

    server->force(QStringLiteral("/api/users/search"), answer(200, R"([{"id":"x","login":"x"}])", 300));
    InviteCandidatesStore late(InviteDirectory::fromAPI(*client, scope->lifetime()));
    auto load = late.load(QStringLiteral("u1"));
    endAccount();
    runTask(std::move(load));
    EXPECT_TRUE(late.all().empty());
    // A dropped answer changes nothing at all, not even the loading flag, which an accepted answer
    // clears.
    EXPECT_TRUE(late.loading());
}
