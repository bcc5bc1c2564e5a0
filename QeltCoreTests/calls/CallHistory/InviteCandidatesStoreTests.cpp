/*
 * Loads invite candidates from a fake directory and a fake call history, first through
 * InviteDirectory and then through the store that keeps the result. load() leaves out the user,
 * builds the recent people from the history and prefers the directory's record where both know an
 * id. The store turns the result into sections, signals its changes and drops an answer that
 * arrives after the account's lifetime has ended. Set FakeDirectory's fields before make(), which
 * copies them into the coroutines.
 */
#include "CallHistory/InviteCandidatesStore.h"

#include "Harness/TestTask.h"

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>

using namespace qelt;
using namespace qelt::CallUI;
using test::runTask;

namespace {

// The picture path is built from the id, so a directory record can be told from one made out of
// the history, which has /chat.png.
InviteCandidate person(const QString& id, const QString& first, const QString& login = {})
{
    return InviteCandidate{id, first, QStringLiteral("Иванов"), std::nullopt, std::nullopt, login,
                           QStringLiteral("/u/") + id};
}

// Peer and caller are the same person, but title and caller name differ, which shows which of the
// two was used.
CallLogEntry call(const QString& peerId, const QString& title)
{
    return CallLogEntry::make("e", "c", "direct", title, QStringLiteral("/chat.png"), peerId, std::nullopt, false,
                              QStringLiteral("Звонящий"), peerId, QStringLiteral("/caller.png"), false, 0, false,
                              Date());
}

std::vector<QString> ids(const std::vector<InviteCandidate>& candidates)
{
    std::vector<QString> out;
    for (const auto& c : candidates)
        out.push_back(c.id);
    return out;
}

// A directory over fixed answers; either side may fail, and the sign-in may end while
// the directory request is on its way.
struct FakeDirectory {
    std::vector<InviteCandidate> users;
    std::vector<CallLogEntry> entries;
    bool usersFail = false;
    bool historyFail = false;
    bool signOutDuringRequest = false;
    // Shared with the coroutine, so ending it there ends the very lifetime the directory was
    // given.
    std::shared_ptr<AccountLifetime::Owner> scope = std::make_shared<AccountLifetime::Owner>();
    // Held by pointer because the lambda works on copies: the count it writes must be visible to
    // the test.
    std::shared_ptr<int> historyAsked = std::make_shared<int>(0);

    InviteDirectory make() const
    {
        InviteDirectory directory;
        // The captures live in the lambda object, not in the coroutine's frame, and are read after
        // the wait. The InviteDirectory must therefore outlive the request; in the tests the
        // temporary lasts until runTask returns.
        directory.allUsers = [users = users, fail = usersFail, signOut = signOutDuringRequest,
                              scope = scope]() -> QCoro::Task<std::vector<InviteCandidate>> {
            // Suspends first, so a sign-out or a failure happens while load() is waiting and not
            // during the call itself.
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            // Ends the lifetime before the users are returned, so a full and valid answer reaches
            // an account that is gone.
            if (signOut)
                scope->end();
            if (fail)
                throw std::runtime_error("directory down");
            co_return users;
        };
        directory.history = [entries = entries, fail = historyFail,
                             asked = historyAsked](int count) -> QCoro::Task<std::vector<CallLogEntry>> {
            *asked = count;
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            if (fail)
                throw std::runtime_error("history down");
            co_return entries;
        };
        directory.account = scope->lifetime();
        return directory;
    }
};

} // namespace

TEST(InviteDirectory, LeavesOutTheUserAndPrefersTheDirectoryRecord)
{
    FakeDirectory fake;
    // u2 appears twice to show that the full list keeps repeats, while the recent entry takes the
    // first of the two.
    fake.users = {person("me", "Я"), person("u2", "Борис", "boris"), person("u3", "Вера"),
                  person("u2", "Борис второй")};
    fake.entries = {call("u9", "Дядя Коля"), call("me", "Сам себе"), call("u2", "Боря")};
    const auto loaded = runTask(fake.make().load(QStringLiteral("me")));
    EXPECT_EQ(*fake.historyAsked, 60);
    EXPECT_EQ(ids(loaded.all), (std::vector<QString>{"u2", "u3", "u2"}));
    // The order of the history is kept, and the user's own entry is left out here as well.
    ASSERT_EQ(ids(loaded.recent), (std::vector<QString>{"u9", "u2"}));
    // Only in the history: the chat title and picture from there.
    EXPECT_EQ(loaded.recent[0].firstName, QStringLiteral("Дядя Коля"));
    EXPECT_EQ(loaded.recent[0].avatarUrl, QStringLiteral("/chat.png"));
    // In both: the directory's first record for that id.
    EXPECT_EQ(loaded.recent[1], person("u2", "Борис", "boris"));

    // Without a known user nobody is left out, so all four records stay, "me" among them.
    const auto anonymous = runTask(fake.make().load(std::nullopt));
    EXPECT_EQ(ids(anonymous.all).size(), 4u);
}

TEST(InviteDirectory, AFailedFetchCountsAsAnEmptyList)
{
    FakeDirectory fake;
    fake.users = {person("u2", "Борис")};
    fake.entries = {call("u2", "Боря")};

    fake.usersFail = true;
    auto loaded = runTask(fake.make().load(QStringLiteral("me")));
    EXPECT_TRUE(loaded.all.empty());
    ASSERT_EQ(loaded.recent.size(), 1u);
    // With no directory record to prefer, the name is the chat title from the history.
    EXPECT_EQ(loaded.recent[0].firstName, QStringLiteral("Боря"));

    fake.usersFail = false;
    fake.historyFail = true;
    // Needs a new make(): the directory built earlier holds copies of the old failure flags.
    loaded = runTask(fake.make().load(QStringLiteral("me")));
    EXPECT_EQ(ids(loaded.all), std::vector<QString>{"u2"});
    EXPECT_TRUE(loaded.recent.empty());
}

TEST(InviteCandidatesStore, LoadsSectionsAndRemembersInvitations)
{
    FakeDirectory fake;
    fake.users = {person("u3", "Вера"), person("u2", "Борис")};
    fake.entries = {call("u2", "Боря")};
    InviteCandidatesStore store(fake.make());
    // Loading is true from construction, before any request, so an empty list is not yet an
    // answer.
    EXPECT_TRUE(store.loading());
    EXPECT_TRUE(store.sections(QString()).isEmpty());

    int loadingChanges = 0;
    // Connected before the first load and checked after the second, so the single change is the
    // first load's step from true to false; loading again does not raise it.
    QObject::connect(&store, &InviteCandidatesStore::loadingChanged, [&] { ++loadingChanges; });
    runTask(store.load(QStringLiteral("me")));
    EXPECT_FALSE(store.loading());
    // A blank query keeps everyone; u2 is under recent and so is missing from the rest.
    const InviteSections sections = store.sections(QStringLiteral("  "));
    EXPECT_EQ(ids(sections.recent), std::vector<QString>{"u2"});
    EXPECT_EQ(ids(sections.rest), std::vector<QString>{"u3"});
    runTask(store.load(QStringLiteral("me")));
    EXPECT_EQ(loadingChanges, 1);

    int invitedChanges = 0;
    QObject::connect(&store, &InviteCandidatesStore::justInvitedChanged, [&] { ++invitedChanges; });
    store.markInvited(QStringLiteral("u3"));
    // The id is already in the set, so the repeat changes nothing and sends no signal.
    store.markInvited(QStringLiteral("u3"));
    EXPECT_EQ(store.justInvited(), QSet<QString>{QStringLiteral("u3")});
    EXPECT_EQ(invitedChanges, 1);
}

TEST(InviteCandidatesStore, AnAnswerAfterASignOutIsDropped)
{
    FakeDirectory fake;
    fake.users = {person("u2", "Борис")};
    fake.entries = {call("u2", "Боря")};
    fake.signOutDuringRequest = true;
    InviteCandidatesStore store(fake.make());
    runTask(store.load(QStringLiteral("me")));
    EXPECT_TRUE(store.all().empty());
    EXPECT_TRUE(store.recent().empty());
    // A dropped answer does not end the loading state either: the store stays as it was before the
    // request.
    EXPECT_TRUE(store.loading());
}
