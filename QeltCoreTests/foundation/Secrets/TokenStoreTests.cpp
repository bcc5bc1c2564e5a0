/*
 * Checks TokenStore over in-memory secure stores: how the identity revision and the session flag
 * move, what a failed or cut save leaves of a token pair, who may commit a result under a lease,
 * and how the awaited forms behave when the keychain hangs. ScriptedStore, DyingStore and
 * HangingStore put a hook in front of the inner store, to log a call, make it fail or hold it up.
 * Tests mostly seed and inspect the inner store directly, past the hook, so their own access is
 * neither counted nor refused. A caller passes the revision it started from, and work for a
 * revision that has moved on is refused. Keychain work runs in the order asked, and several tests
 * use a later call to know that an earlier one has ended.
 */
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/KeychainError.h"
#include "Secrets/KeychainQueue.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"

#include "CheckedSecureStore.h"
#include "Harness/TestTask.h"
#include "SecretsTestSupport.h"

#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <thread>

namespace qelt {
namespace {

using test::keychainErrorOf;
using test::runTask;
using namespace std::chrono_literals;
constexpr auto whenUnlocked = KeychainAccessibility::whenUnlocked;
// The class TokenStore gives the items it writes. migrateAccessibility() brings items of another
// class to it, which is why the migration tests seed with whenUnlocked when they want a rewrite.
constexpr auto afterFirstUnlock = KeychainAccessibility::afterFirstUnlock;

// An in-memory store that records its calls and can be told to fail one of them.
class ScriptedStore final : public test::CheckedSecureStore {
public:
    // With `before` the inner store is not touched and keeps its old value. With `afterStoring`
    // the new value is already in place when the error is thrown, so the caller is told of a
    // failure although the write took effect.
    enum class Failure { none, before, afterStoring };
    // A rule fits only when operation, key and failure are all equal, and it stays in force until
    // the test takes it out, so a second write of the same key fails as well. `afterStoring` has a
    // meaning for "write" alone, as only afterWrite() looks for it.
    struct Rule {
        QString op; // "read", "write", "remove", "accessibility"
        QString key;
        Failure failure = Failure::none;
    };

    // Counts the calls asked, not the calls that succeeded: before() logs a call ahead of any
    // failure, so a refused write counts too. An entry is the operation, a space and the key, such
    // as "write access_token".
    int count(const QString& op, const QString& key) const
    {
        std::lock_guard guard(logLock);
        return int(std::count(log.begin(), log.end(), op + " " + key));
    }

    InMemorySecureStore inner;
    // Read without a lock while calls are served, so change it only when no keychain work is under
    // way. A test that has queued a save first makes a blocking call behind it.
    std::vector<Rule> rules;
    // Runs at the start of a delete, before the inner store loses the item. Tests hang a flag on
    // it to see whether a sign-out has got as far as its deletes; the flag is a local of the test,
    // so no delete may come after the test body ends.
    std::function<void()> onRemove;

private:
    InMemorySecureStore& target() override { return inner; }
    void before(Call call, const QString& key) override
    {
        const QString op = nameOf(call);
        // Logged first, so that a call that is about to fail is counted as well. The log's lock is
        // already released again when onRemove runs or the error is thrown.
        note(op, key);
        if (call == Call::remove && onRemove)
            onRemove();
        if (matches(op, key, Failure::before))
            throw KeychainError::unexpected(-1007);
    }
    void afterWrite(const QString& key) override
    {
        if (matches(QStringLiteral("write"), key, Failure::afterStoring))
            throw KeychainError::unexpected(-1007);
    }
    bool matches(const QString& op, const QString& key, Failure failure) const
    {
        return std::any_of(rules.begin(), rules.end(), [&](const Rule& rule) {
            return rule.op == op && rule.key == key && rule.failure == failure;
        });
    }
    void note(const QString& op, const QString& key)
    {
        std::lock_guard guard(logLock);
        log.push_back(op + " " + key);
    }

    // Calls can arrive on another thread than the one that counts them, so the log is guarded;
    // mutable because count() is const.
    mutable std::mutex logLock;
    std::vector<QString> log;
};

class TokenStoreTests : public ::testing::Test {
protected:
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    ScriptedStore keychain;
    // Declared last because it is built from the keychain and the settings, and the settings from
    // the defaults. Members are destroyed in reverse, so the store goes before the things it was
    // given.
    TokenStore store{keychain, settings};

    // Puts the two items in place as if an earlier run had left them: nothing is logged, no rule
    // applies, and neither the revision nor the session flag moves.
    void seedPair(const QString& access, const QString& refresh)
    {
        keychain.inner.seed(TokenStore::Key::access, access, afterFirstUnlock);
        keychain.inner.seed(TokenStore::Key::refresh, refresh, afterFirstUnlock);
    }
    // The two items as they lie in the keychain, read past the store, so that a pair is judged by
    // what was written and not by how TokenStore would present it.
    std::pair<std::optional<QString>, std::optional<QString>> pair()
    {
        return {keychain.inner.read(TokenStore::Key::access), keychain.inner.read(TokenStore::Key::refresh)};
    }
};

// The names are pinned because items already in a keychain are found by them: with another name a
// stored session would seem to be gone.
TEST_F(TokenStoreTests, KeyNames)
{
    EXPECT_EQ(TokenStore::Key::access, QStringLiteral("access_token"));
    EXPECT_EQ(TokenStore::Key::refresh, QStringLiteral("refresh_token"));
    EXPECT_EQ(TokenStore::Key::user, QStringLiteral("user_profile"));
}

TEST_F(TokenStoreTests, RevisionMovesOnSignInSaveAndClearOnly)
{
    EXPECT_EQ(store.identityRevision(), 0u);
    EXPECT_FALSE(store.hadSession());

    store.save("a1", "r1");
    EXPECT_EQ(store.identityRevision(), 1u);
    EXPECT_TRUE(store.hadSession());
    EXPECT_EQ(store.accessToken(), "a1");
    EXPECT_EQ(store.refreshToken(), "r1");
    EXPECT_EQ(keychain.inner.accessibility(TokenStore::Key::access), afterFirstUnlock);
    EXPECT_EQ(keychain.inner.accessibility(TokenStore::Key::refresh), afterFirstUnlock);

    // With an expected revision the save replaces the tokens of the same sign-in, so it succeeds
    // at revision 1 and leaves the revision at 1. Without one it counts as a new sign-in, as the
    // first save did when it moved 0 to 1.
    EXPECT_TRUE(store.save("a2", "r2", 1));
    EXPECT_EQ(store.identityRevision(), 1u);
    EXPECT_EQ(store.accessToken(), "a2");
    EXPECT_EQ(store.refreshToken(), "r2");

    store.saveUserJSON(R"({"id":1})");
    // The store is at revision 1, so a sign-out meant for revision 0 is refused and must leave
    // tokens, flag and revision alone. The same call with 1 goes through and moves the revision to
    // 2.
    EXPECT_FALSE(store.clear(0));
    EXPECT_EQ(store.identityRevision(), 1u);
    EXPECT_EQ(store.accessToken(), "a2");
    EXPECT_TRUE(store.hadSession());

    EXPECT_TRUE(store.clear(1));
    EXPECT_EQ(store.identityRevision(), 2u);
    EXPECT_EQ(store.accessToken(), std::nullopt);
    EXPECT_EQ(store.refreshToken(), std::nullopt);
    EXPECT_EQ(store.cachedUserJSON(), std::nullopt);
    EXPECT_FALSE(store.hadSession());
}

TEST_F(TokenStoreTests, StaleConditionalSaveWritesNothing)
{
    store.save("a1", "r1");
    EXPECT_FALSE(store.save("a2", "r2", 0));
    EXPECT_EQ(store.identityRevision(), 1u);
    EXPECT_EQ(pair(), std::make_pair(std::optional<QString>("a1"), std::optional<QString>("r1")));
    // The one write is that of the first save. The stale save was refused before it reached the
    // access item, rather than written and then undone.
    EXPECT_EQ(keychain.count("write", TokenStore::Key::access), 1);
}

TEST_F(TokenStoreTests, ClearOnEmptyKeychainStillMovesRevisionAndResetsSession)
{
    settings.setHadSession(true);
    store.clear();
    EXPECT_EQ(store.identityRevision(), 1u);
    EXPECT_FALSE(store.hadSession());
    // Looks into the defaults themselves, to show that the flag was reset where it is kept and not
    // just in the answer of the store.
    EXPECT_FALSE(defaults.boolValue(QStringLiteral("flutter.had_session")));
}

TEST_F(TokenStoreTests, ClearIgnoresFailedDeletesAndTriesEveryKey)
{
    seedPair("a", "r");
    keychain.inner.seed(TokenStore::Key::user, "{}", afterFirstUnlock);
    settings.setHadSession(true);
    // The delete of the access item fails, yet the refresh token and the user must still go, the
    // flag must fall and no error may come out: a sign-out is not stopped by one item.
    keychain.rules = {{"remove", TokenStore::Key::access, ScriptedStore::Failure::before}};
    EXPECT_NO_THROW(store.clear());
    EXPECT_EQ(store.identityRevision(), 1u);
    EXPECT_EQ(keychain.inner.read(TokenStore::Key::refresh), std::nullopt);
    EXPECT_EQ(keychain.inner.read(TokenStore::Key::user), std::nullopt);
    EXPECT_FALSE(store.hadSession());
}

TEST_F(TokenStoreTests, SaveWithLockedKeychainThrowsMovesRevisionKeepsSessionFlag)
{
    for (const bool hadSession : {false, true}) {
        UserDefaults localDefaults{UserDefaults::inMemory};
        LocalSettings localSettings{localDefaults};
        InMemorySecureStore locked;
        TokenStore tokens{locked, localSettings};
        localSettings.setHadSession(hadSession);
        locked.setLocked(true, true);
        // The failed sign-in still moves the revision from 0 to 1, so work begun under the earlier
        // identity is out of date even though no token was stored. The session flag stays as it
        // was, true or false.
        EXPECT_EQ(keychainErrorOf([&] { tokens.save("a", "r"); }), KeychainError::locked());
        EXPECT_EQ(tokens.identityRevision(), 1u);
        EXPECT_EQ(tokens.hadSession(), hadSession);
        // The lock is free again.
        EXPECT_EQ(keychainErrorOf([&] { tokens.save("a", "r", 1); }), KeychainError::locked());
        EXPECT_EQ(tokens.identityRevision(), 1u);
    }
}

// A save that fails part-way leaves the old pair, never one token of each sign-in.
TEST_F(TokenStoreTests, FailedSaveKeepsTheOldPair)
{
    struct Row {
        const char* what;
        QString key;
        ScriptedStore::Failure failure;
        bool conditional;
    };
    const Row rows[] = {
        {"access refused", TokenStore::Key::access, ScriptedStore::Failure::before, false},
        {"refresh refused", TokenStore::Key::refresh, ScriptedStore::Failure::before, false},
        {"access stored, then failed", TokenStore::Key::access, ScriptedStore::Failure::afterStoring, false},
        {"refresh stored, then failed", TokenStore::Key::refresh, ScriptedStore::Failure::afterStoring, false},
        {"conditional, refresh refused", TokenStore::Key::refresh, ScriptedStore::Failure::before, true},
        {"conditional, refresh stored, then failed", TokenStore::Key::refresh,
         ScriptedStore::Failure::afterStoring, true},
    };
    for (const Row& row : rows) {
        // With an old pair a failed save has to write the old values back; without one it has to
        // delete what it had stored, so both tokens must be missing afterwards.
        for (const bool hadPair : {true, false}) {
            UserDefaults localDefaults{UserDefaults::inMemory};
            LocalSettings localSettings{localDefaults};
            ScriptedStore scripted;
            TokenStore tokens{scripted, localSettings};
            if (hadPair) {
                scripted.inner.seed(TokenStore::Key::access, "old access", afterFirstUnlock);
                scripted.inner.seed(TokenStore::Key::refresh, "old refresh", afterFirstUnlock);
            }
            scripted.rules = {{"write", row.key, row.failure}};
            const auto error = keychainErrorOf([&] {
                if (row.conditional)
                    tokens.save("new access", "new refresh", 0);
                else
                    tokens.save("new access", "new refresh");
            });
            const std::string what = std::string(row.what) + (hadPair ? ", with old pair" : ", without old pair");
            EXPECT_EQ(error, KeychainError::unexpected(-1007)) << what;
            EXPECT_EQ(scripted.inner.read(TokenStore::Key::access),
                      hadPair ? std::optional<QString>("old access") : std::nullopt)
                << what;
            EXPECT_EQ(scripted.inner.read(TokenStore::Key::refresh),
                      hadPair ? std::optional<QString>("old refresh") : std::nullopt)
                << what;
            // False with an old pair too: seeding the items does not touch the flag, the settings
            // are new in each round, and a save that fails does not set it.
            EXPECT_FALSE(tokens.hadSession()) << what;
            // The save without a revision is a sign-in and moves 0 to 1 even though it fails. The
            // conditional one belongs to revision 0, which is current, so it gets as far as the
            // failing write and leaves 0.
            EXPECT_EQ(tokens.identityRevision(), row.conditional ? 0u : 1u) << what;
        }
    }
}

TEST_F(TokenStoreTests, UnreadableOldTokenIsRemovedWhenSaveFails)
{
    seedPair("old access", "old refresh");
    // The old refresh token cannot be read, so it cannot be put back: no refresh token
    // is left rather than one of another sign-in.
    keychain.rules = {{"read", TokenStore::Key::refresh, ScriptedStore::Failure::before},
                      {"write", TokenStore::Key::refresh, ScriptedStore::Failure::afterStoring}};
    EXPECT_THROW(store.save("new access", "new refresh"), KeychainError);
    EXPECT_EQ(keychain.inner.read(TokenStore::Key::access), "old access");
    // Read past the hook: the rule that refuses reads of this key would otherwise fail the check
    // itself.
    EXPECT_EQ(keychain.inner.read(TokenStore::Key::refresh), std::nullopt);
}

TEST_F(TokenStoreTests, SingleItemWritesLeaveRevisionAndSession)
{
    store.setAccess("a");
    store.saveUserJSON("{}");
    EXPECT_EQ(store.identityRevision(), 0u);
    EXPECT_FALSE(store.hadSession());
    EXPECT_EQ(store.accessToken(), "a");
    EXPECT_EQ(store.cachedUserJSON(), "{}");
    EXPECT_EQ(keychain.inner.accessibility(TokenStore::Key::access), afterFirstUnlock);
    EXPECT_EQ(keychain.inner.accessibility(TokenStore::Key::user), afterFirstUnlock);
}

// A locked keychain must not look like an empty one. If the reads answered nullopt here, a caller
// could take a user who is signed in for one who is signed out.
TEST_F(TokenStoreTests, ReadsThrowTheStoresErrors)
{
    keychain.inner.setLocked(true, true);
    EXPECT_EQ(keychainErrorOf([&] { store.accessToken(); }), KeychainError::locked());
    EXPECT_EQ(keychainErrorOf([&] { store.refreshToken(); }), KeychainError::locked());
    EXPECT_EQ(keychainErrorOf([&] { store.cachedUserJSON(); }), KeychainError::locked());
}

// The access item already has the wanted class and is not written. The refresh item has another
// one and is written once with its value kept. The user item does not exist, so its class is not
// even asked for.
TEST_F(TokenStoreTests, MigrateAccessibilityRewritesOnlyOtherClasses)
{
    keychain.inner.seed(TokenStore::Key::access, "a", afterFirstUnlock);
    keychain.inner.seed(TokenStore::Key::refresh, "r", whenUnlocked);
    store.migrateAccessibility();
    EXPECT_EQ(keychain.count("write", TokenStore::Key::access), 0);
    EXPECT_EQ(keychain.count("write", TokenStore::Key::refresh), 1);
    EXPECT_EQ(keychain.count("accessibility", TokenStore::Key::user), 0);
    EXPECT_EQ(keychain.inner.read(TokenStore::Key::refresh), "r");
    EXPECT_EQ(keychain.inner.accessibility(TokenStore::Key::refresh), afterFirstUnlock);
    EXPECT_TRUE(store.hadSession());
    EXPECT_EQ(store.identityRevision(), 0u);
}

TEST_F(TokenStoreTests, MigrateAccessibilitySetsSessionFromRefreshTokenAlone)
{
    keychain.inner.seed(TokenStore::Key::refresh, "r", afterFirstUnlock);
    store.migrateAccessibility();
    EXPECT_TRUE(store.hadSession());
}

// There is no refresh token here, and still the flag stays true: the migration can raise the flag
// but does not lower it, so finding no token is not treated as a sign-out.
TEST_F(TokenStoreTests, MigrateAccessibilityNeverClearsSessionFlag)
{
    settings.setHadSession(true);
    store.migrateAccessibility();
    EXPECT_TRUE(store.hadSession());
}

// When the class cannot be found out, the item is written again to be sure of it. The item has the
// right class already, so the rewrite costs one write and changes nothing else.
TEST_F(TokenStoreTests, MigrateAccessibilityRewritesWhenClassQueryFails)
{
    keychain.inner.seed(TokenStore::Key::user, "{}", afterFirstUnlock);
    keychain.rules = {{"accessibility", TokenStore::Key::user, ScriptedStore::Failure::before}};
    store.migrateAccessibility();
    EXPECT_EQ(keychain.count("write", TokenStore::Key::user), 1);
    EXPECT_FALSE(store.hadSession());
}

TEST_F(TokenStoreTests, MigrateAccessibilitySwallowsFailures)
{
    keychain.inner.seed(TokenStore::Key::access, "a", whenUnlocked);
    // In this state an item of class whenUnlocked cannot be read while one of class
    // afterFirstUnlock still can. That is why the refresh token seeded below with the latter
    // raises the flag although the keychain is not unlocked in between.
    keychain.inner.setLocked(true, false);
    // The access token cannot be read; the refresh read still decides the flag.
    EXPECT_NO_THROW(store.migrateAccessibility());
    EXPECT_FALSE(store.hadSession());
    keychain.inner.seed(TokenStore::Key::refresh, "r", afterFirstUnlock);
    store.migrateAccessibility();
    EXPECT_TRUE(store.hadSession());
}

TEST_F(TokenStoreTests, CommitRefusedWithCancellationAndLockLeftFree)
{
    store.save("a", "r");
    struct Row {
        const char* what;
        quint64 revision;
        bool check;
        bool cancelled;
        bool checkCalled;
        bool cancelCalled;
    };
    // The rows follow the order of the conditions, each of which ends the attempt: a stale
    // revision calls neither function, a false check leaves the cancellation unasked, and only a
    // check that passed leads to the question whether the work was cancelled. The save above put
    // the revision at 1, so 0 is stale.
    const Row rows[] = {
        {"stale revision", 0, true, false, false, false},
        {"check false", 1, false, false, true, false},
        {"cancelled", 1, true, true, true, true},
    };
    for (const Row& row : rows) {
        bool checkCalled = false;
        bool cancelCalled = false;
        EXPECT_THROW(store.commitIfCurrent(
                         row.revision,
                         [&] {
                             checkCalled = true;
                             return row.check;
                         },
                         [&] {
                             cancelCalled = true;
                             return row.cancelled;
                         }),
                     CancellationError)
            << row.what;
        EXPECT_EQ(checkCalled, row.checkCalled) << row.what;
        EXPECT_EQ(cancelCalled, row.cancelCalled) << row.what;
        EXPECT_EQ(store.identityRevision(), 1u) << row.what; // would block if the lock were held
    }
    // After three refusals the same revision can still be committed, so a refusal leaves nothing
    // behind. The lease is not kept and ends with this statement.
    EXPECT_NE(store.commitIfCurrent(1, [] { return true; }), nullptr);
    EXPECT_EQ(store.identityRevision(), 1u);
}

TEST_F(TokenStoreTests, CheckThatThrowsLeavesLockFree)
{
    // The exception of the check comes out as it is, not turned into a CancellationError, so a
    // caller can tell a broken check from a refusal.
    EXPECT_THROW(store.commitIfCurrent(0, []() -> bool { throw std::runtime_error("check"); }), std::runtime_error);
    EXPECT_EQ(store.identityRevision(), 0u);
}

TEST_F(TokenStoreTests, LeaseHoldsOffConcurrentClearUntilReleased)
{
    store.save("a", "r");
    auto lease = store.commitIfCurrent(1, [] { return true; });
    ASSERT_NE(lease, nullptr);

    std::atomic<bool> removing{false};
    std::atomic<bool> cleared{false};
    keychain.onRemove = [&] { removing = true; };
    // The clear blocks until the lease is gone, and it is this thread that gives the lease up, so
    // the clear needs a thread of its own.
    std::thread signOut([&] {
        store.clear();
        cleared = true;
    });
    // However long the clear is given, it cannot start while the lease lives.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(removing.load());
    EXPECT_FALSE(cleared.load());
    EXPECT_EQ(keychain.inner.read(TokenStore::Key::access), "a");

    // Must come before the join: the other thread cannot finish while the lease lives, and joining
    // first would wait for ever.
    lease.reset();
    signOut.join();
    EXPECT_TRUE(cleared.load());
    EXPECT_EQ(store.identityRevision(), 2u);
    EXPECT_EQ(keychain.inner.read(TokenStore::Key::access), std::nullopt);
    // The clear moved the revision to 2, so a result fetched under revision 1 can no longer be
    // committed.
    EXPECT_THROW(store.commitIfCurrent(1, [] { return true; }), CancellationError);
}

// A commit lease taken on a thread of its own and held until the test lets it go, as
// the disk cache holds one while it writes a file. So that a test whose thread blocks
// fails instead of hanging, it is let go anyway a while later, and says so.
class LeaseOnAnotherThread {
public:
    // Returns once the other thread has tried to take the lease, so a test can rely on it being
    // held from its next line on. The store is captured by reference and must outlive this object;
    // the destructor joins the thread.
    LeaseOnAnotherThread(TokenStore& store, quint64 revision)
    {
        std::promise<void> taken;
        std::future<void> isTaken = taken.get_future();
        m_thread = std::thread([this, &store, revision, taken = std::move(taken)]() mutable {
            std::shared_ptr<AuthCommitLease084> lease;
            try {
                lease = store.commitIfCurrent(revision, [] { return true; });
            } catch (...) {
            }
            // Signalled whether or not the lease was granted. A refusal throws and is caught
            // above, and without the signal the constructor would then wait for ever.
            taken.set_value();
            {
                std::unique_lock guard(m_lock);
                // The condition is tested before waiting as well, so a cue given before the thread
                // gets here is not lost. The result is the condition at the end: true when letGo()
                // was called, false when 5 seconds went by without it.
                m_letGoOnCue = m_cue.wait_for(guard, 5s, [this] { return m_letGo; });
            }
            // Marked before the release: a clear that waits for it can only
            // answer after this line, and marking afterwards would race it.
            m_gone = true;
            lease.reset();
        });
        isTaken.wait();
    }
    // Gives the cue and joins, because destroying a joinable std::thread ends the program and the
    // thread uses the members of this object. Both steps do no harm if the test has already let go
    // or joined.
    ~LeaseOnAnotherThread()
    {
        letGo();
        if (m_thread.joinable())
            m_thread.join();
    }

    void letGo()
    {
        {
            std::lock_guard guard(m_lock);
            m_letGo = true;
        }
        m_cue.notify_all();
    }
    bool isGone() const { return m_gone; }
    // Whether the test let it go, rather than the lease giving up on being cued.
    bool wasLetGoOnCue()
    {
        // The join comes first: m_letGoOnCue is a plain bool written by the thread, and only after
        // the join is its value final and visible here. Call letGo() before this, or it blocks
        // until the 5 seconds are over and answers false.
        if (m_thread.joinable())
            m_thread.join();
        return m_letGoOnCue;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cue;
    bool m_letGo = false;
    bool m_letGoOnCue = false;
    std::atomic<bool> m_gone{false};
    std::thread m_thread;
};

TEST_F(TokenStoreTests, TheMainThreadNeverWaitsForALeaseHeldElsewhere)
{
    store.save("a0", "r0");
    using Call = std::function<QCoro::Task<void>(quint64 revision)>;
    struct Row {
        const char* what;
        Call call;
    };
    // A coroutine made from a lambda reads its captures from the lambda object, not from its own
    // frame. The lambdas live in this array, which outlasts the tasks; the revision is a parameter
    // and is copied into the frame.
    const Row rows[] = {
        {"revision",
         [&](quint64 revision) -> QCoro::Task<void> {
             EXPECT_EQ(store.identityRevision(), revision);
             co_return;
         }},
        {"another lease",
         [&](quint64 revision) -> QCoro::Task<void> {
             // Leases do not shut each other out: a second one is granted at once while the other
             // thread holds the first. It is the sign-out's deletes that have to wait.
             EXPECT_NE(store.commitIfCurrent(revision, [] { return true; }), nullptr);
             co_return;
         }},
        {"refresh",
         [&](quint64 revision) -> QCoro::Task<void> {
             auto saving = store.saveAsync("a1", "r1", revision);
             EXPECT_TRUE(co_await std::move(saving));
         }},
        {"sign-in", [&](quint64) { return store.saveAsync("a2", "r2"); }},
        {"sign-out", [&](quint64) { return store.clearAsync(); }},
        {"sign-out of that sign-in",
         [&](quint64 revision) -> QCoro::Task<void> {
             auto clearing = store.clearAsync(revision);
             EXPECT_TRUE(co_await std::move(clearing));
         }},
    };
    for (const Row& row : rows) {
        const quint64 revision = store.identityRevision();
        std::optional<QCoro::Task<void>> task;
        {
            LeaseOnAnotherThread held(store, revision);
            // A QCoro task starts running when it is called, so the part up to its first wait runs
            // here on the main thread while the lease is held. If that part blocked, letGo() would
            // not be reached in time and the lease would give up by itself, which the next check
            // reports.
            task.emplace(row.call(revision));
            held.letGo();
            EXPECT_TRUE(held.wasLetGoOnCue()) << row.what << ": the main thread waited for the lease";
        }
        // Finished only now, outside the block, because a save or a clear may need the lease to be
        // gone before it can complete.
        runTask(std::move(*task));
    }
    // The first save gives 1. The first two calls and the refresh leave it there, the sign-in
    // makes it 2, the sign-out 3, and the sign-out of that sign-in, asked with 3, makes it 4.
    EXPECT_EQ(store.identityRevision(), 4u);
    EXPECT_EQ(pair(), std::make_pair(std::optional<QString>(), std::optional<QString>()));
}

// A sign-out asked while a result of the sign-in is being committed on another thread
// wins at once, yet its deletes wait for that commit, and the main loop runs meanwhile.
// The keychain's time-out counts only from then: the clear answers after the lease ends.
TEST_F(TokenStoreTests, AnAwaitedClearWaitsForALeaseElsewhereWithoutBlockingTheMainLoop)
{
    store.save("a", "r");
    // Much shorter than the 200 ticks for which the lease is held. If the time-out counted from
    // the request, the clear would give up and answer while the lease was still alive, and
    // leaseGoneWhenCleared would be false.
    store.setKeychainTimeout(50ms);
    std::atomic<bool> removing{false};
    keychain.onRemove = [&] { removing = true; };
    LeaseOnAnotherThread held(store, 1);

    // Let go after 200 ticks of 1 ms: longer than the keychain's time-out.
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    int ticks = 0;
    // Empty until tick 200. If the main loop did not get that far, the comparison with false below
    // fails too, so a blocked loop cannot pass for deletes that waited.
    std::optional<bool> removingAtCue;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // Equality, not "at least": the ticker goes on after the cue, and later ticks must not
        // overwrite what was seen at that moment.
        if (++ticks == 200) {
            removingAtCue = removing.load();
            held.letGo();
        }
    });
    ticker.start(1);

    bool oldCommitRefused = false;
    std::optional<quint64> revisionAtOnce;
    bool leaseGoneWhenCleared = false;
    runTask([&]() -> QCoro::Task<void> {
        // Calling it already moves the revision to 2, before anything is awaited. That is why the
        // commit for revision 1 just below is refused although an older lease of revision 1 is
        // still alive on the other thread.
        auto clearing = store.clearAsync();
        revisionAtOnce = store.identityRevision();
        try {
            store.commitIfCurrent(1, [] { return true; });
        } catch (const CancellationError&) {
            oldCommitRefused = true;
        }
        co_await std::move(clearing);
        leaseGoneWhenCleared = held.isGone();
    }());

    EXPECT_TRUE(held.wasLetGoOnCue()) << "the main thread waited for the lease";
    EXPECT_EQ(removingAtCue, false) << "the deletes began while the commit was still being written";
    EXPECT_TRUE(leaseGoneWhenCleared) << "the clear answered before the commit had ended";
    EXPECT_EQ(revisionAtOnce, 2u);
    EXPECT_TRUE(oldCommitRefused) << "a commit of the signed-out sign-in began after the sign-out was asked";
    EXPECT_EQ(pair(), std::make_pair(std::optional<QString>(), std::optional<QString>()));
    EXPECT_FALSE(store.hadSession());
}

// Keychain work asked after a sign-out that waits for a lease comes after it: a read
// finds the identity gone, and a sign-in asked next is the one that stays.
TEST_F(TokenStoreTests, WorkAskedBehindAWaitingSignOutFollowsIt)
{
    store.save("a0", "r0");
    // The tasks are declared outside the block so that they outlive the lease: they are started
    // while it is held and awaited after it has ended.
    std::optional<QCoro::Task<void>> clearing;
    std::optional<QCoro::Task<TokenStore::StoredIdentity>> loading;
    std::optional<QCoro::Task<void>> signingIn;
    {
        LeaseOnAnotherThread held(store, 1);
        // The order of these three calls is what is tested. When the load is asked the old pair
        // still lies in the keychain, yet it must find nothing, since the deletes come first. The
        // revision goes from 1 to 2 with the sign-out and to 3 with the sign-in.
        clearing.emplace(store.clearAsync());
        loading.emplace(store.load());
        signingIn.emplace(store.saveAsync("a2", "r2"));
        held.letGo();
    }
    runTask(std::move(*clearing));
    EXPECT_EQ(runTask(std::move(*loading)), TokenStore::StoredIdentity{});
    runTask(std::move(*signingIn));
    EXPECT_EQ(store.identityRevision(), 3u);
    EXPECT_EQ(pair(), std::make_pair(std::optional<QString>("a2"), std::optional<QString>("r2")));
}

TEST_F(TokenStoreTests, CapturedCommitAcquiresThroughTheStore)
{
    const quint64 revision = store.identityRevision();
    CapturedAuthCommit084 commit{[this, revision] { return store.commitIfCurrent(revision, [] { return true; }); }};
    // The lease returned here is dropped at the end of the statement, which the next line needs:
    // clear() would block as long as it lived.
    EXPECT_NE(commit.acquire(), nullptr);
    store.clear();
    EXPECT_THROW(commit.acquire(), CancellationError);
}

// MARK: - A pair that survives a crash

// The store of a process that dies: after `budget` writes and deletes, nothing more
// reaches the keychain (every call fails), as when the process is killed.
class DyingStore final : public test::CheckedSecureStore {
public:
    // Not a KeychainError, so a test can tell the simulated death from an error the keychain might
    // report.
    struct Killed : std::runtime_error {
        Killed() : std::runtime_error("killed") {}
    };

    // A reference, because the keychain outlives the process: after the death the test opens a new
    // TokenStore on this same store, without the budget.
    InMemorySecureStore& inner;
    int budget;
    int mutations = 0;

    DyingStore(InMemorySecureStore& inner, int budget) : inner(inner), budget(budget) {}

private:
    InMemorySecureStore& target() override { return inner; }
    // Writes and deletes spend the budget; once it is spent, every call fails.
    void before(Call call, const QString&) override
    {
        // Tested for reads too, so a dead process learns nothing more. With a budget of 2 the
        // first two writes or deletes go through, and whatever call follows them throws.
        if (mutations >= budget)
            throw Killed();
        if (call == Call::write || call == Call::remove)
            ++mutations;
    }
};

using Pair = std::pair<std::optional<QString>, std::optional<QString>>;

Pair rawPair(InMemorySecureStore& keychain)
{
    return {keychain.read(TokenStore::Key::access), keychain.read(TokenStore::Key::refresh)};
}

// Makes the two items exactly this pair: a missing value deletes the item instead of leaving an
// old one. A pending item is not touched, which lets a test place newer tokens next to the
// leftovers of a cut save.
void seedRaw(InMemorySecureStore& keychain, const Pair& pair)
{
    for (const auto& [key, value] : {std::pair{TokenStore::Key::access, pair.first},
                                     std::pair{TokenStore::Key::refresh, pair.second}}) {
        if (value)
            keychain.seed(key, *value, afterFirstUnlock);
        else
            keychain.remove(key);
    }
}

// What a new process finds after the crash, through the blocking reads and load().
struct Found {
    Pair read;
    Pair loaded;
    Pair rawAfterLoad;
    bool pendingAfterLoad;
    std::optional<QString> readUser;
    std::optional<QString> user;
    std::optional<QString> rawUserAfterLoad;
};

// Opens a new TokenStore with new settings, so that nothing but the keychain carries over from the
// process that died.
Found relaunch(InMemorySecureStore& keychain)
{
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    TokenStore tokens{keychain, settings};
    Found found;
    // Has to come before load(), which finishes a cut save and rewrites the items. Only now do the
    // blocking reads meet the leftovers and have to make a whole pair of them by themselves.
    found.read = {tokens.accessToken(), tokens.refreshToken()};
    found.readUser = tokens.cachedUserJSON();
    const TokenStore::StoredIdentity identity = runTask(tokens.load());
    found.loaded = {identity.access, identity.refresh};
    found.user = identity.userJSON;
    found.rawAfterLoad = rawPair(keychain);
    found.rawUserAfterLoad = keychain.read(TokenStore::Key::user);
    found.pendingAfterLoad = keychain.read(TokenStore::Key::pending).has_value();
    return found;
}

std::string describe(const Pair& pair)
{
    return "(" + pair.first.value_or("none").toStdString() + ", " + pair.second.value_or("none").toStdString() + ")";
}

TEST(TokenStoreCrashTests, APairSavedOrClearedWhenTheProcessDiesIsOldOrNewNeverAMix)
{
    const Pair none{std::nullopt, std::nullopt};
    const Pair old{"a0", "r0"};
    const Pair next{"a1", "r1"};
    struct Row {
        const char* what;
        // What the keychain holds before: a pair, or the leftovers of a save of `next`
        // that died after `earlierBudget` writes (none when negative).
        Pair before;
        int earlierBudget;
        bool clear; // else a save of ("a2", "r2")
        // What a new process should see if this run changes nothing. After an earlier save that
        // died with a budget of 2, the items are a1 and r0 with the pair (a1, r1) pending, so this
        // is (a1, r1) and not the pair seeded first.
        Pair beforeAsSeen;
        Pair after;
    };
    const Pair later{"a2", "r2"};
    const Row rows[] = {
        {"refresh of a pair", old, -1, false, old, later},
        {"first sign-in", none, -1, false, none, later},
        {"sign-out", old, -1, true, old, none},
        {"save after a save that died half-way", old, 2, false, next, later},
        {"sign-out after a save that died half-way", old, 2, true, next, none},
    };
    for (const Row& row : rows) {
        bool completed = false;
        // Lets the process die one write later in each round until the call gets through. The
        // limit of 50 ends the loop if that does not happen, and the check of `completed` after it
        // then fails.
        for (int budget = 0; !completed && budget < 50; ++budget) {
            const std::string what = std::string(row.what) + ", died after " + std::to_string(budget) + " writes";
            UserDefaults defaults{UserDefaults::inMemory};
            LocalSettings settings{defaults};
            InMemorySecureStore keychain;
            seedRaw(keychain, row.before);
            keychain.seed(TokenStore::Key::user, "user", afterFirstUnlock);
            if (row.earlierBudget >= 0) {
                DyingStore earlier{keychain, row.earlierBudget};
                TokenStore tokens{earlier, settings};
                EXPECT_THROW(tokens.save(*next.first, *next.second), DyingStore::Killed) << what;
            }
            DyingStore dying{keychain, budget};
            TokenStore tokens{dying, settings};
            try {
                if (row.clear)
                    tokens.clear();
                else
                    tokens.save(*later.first, *later.second);
                // A return without an error is not enough, because clear() swallows failed deletes
                // and returns even when the store died under it. Some budget must be left over. If
                // a call needs exactly as many changes as the budget allows, this stays false and
                // the next round, with one more, completes.
                completed = dying.mutations < budget;
            } catch (const DyingStore::Killed&) {
            }
            const Found found = relaunch(keychain);
            // With a budget of 0 nothing was stored and the earlier state is expected. From 1 on,
            // a single change must be enough to decide for the new state, for a sign-out as well
            // as for a save.
            EXPECT_TRUE(found.loaded == row.beforeAsSeen || found.loaded == row.after)
                << what << ": found " << describe(found.loaded);
            if (budget > 0 || completed) { // the pending pair is stored: the new pair wins
                EXPECT_EQ(found.loaded, row.after) << what << ": found " << describe(found.loaded);
            }
            // The blocking reads ran while the items could still be mixed, and must nevertheless
            // give the same pair as the load that repaired them.
            EXPECT_EQ(found.read, found.loaded) << what;
            // The load finished the cut save, so the items themselves are one pair again
            // (what the previous application generation reads).
            EXPECT_EQ(found.rawAfterLoad, found.loaded) << what;
            EXPECT_FALSE(found.pendingAfterLoad) << what;
            // A sign-out takes the cached user with it; a save leaves it.
            const bool signedOut = row.clear && found.loaded == none;
            // An empty pair alone does not mean a sign-out: a first sign-in that died before its
            // first write also leaves no tokens, but the user item was not touched and must still
            // be there.
            EXPECT_EQ(found.user, signedOut ? std::nullopt : std::optional<QString>("user")) << what;
            EXPECT_EQ(found.rawUserAfterLoad, found.user) << what;
            EXPECT_EQ(found.readUser, found.user) << what;
        }
        EXPECT_TRUE(completed) << row.what;
    }
}

TEST(TokenStoreCrashTests, TokensWrittenSinceACutSaveWinOverItsPendingPair)
{
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    seedRaw(keychain, {"a0", "r0"});
    {
        DyingStore dying{keychain, 2}; // the pending pair and the access token
        TokenStore tokens{dying, settings};
        EXPECT_THROW(tokens.save("a1", "r1"), DyingStore::Killed);
    }
    // The previous application generation signs in and writes its own pair.
    seedRaw(keychain, {"a5", "r5"});
    // The leftover must not bring a1 and r1 back over a newer sign-in. The load keeps a5 and r5
    // and deletes the pending item, so it cannot come up again at a later start.
    const Found found = relaunch(keychain);
    EXPECT_EQ(found.read, Pair("a5", "r5"));
    EXPECT_EQ(found.loaded, Pair("a5", "r5"));
    EXPECT_EQ(found.rawAfterLoad, Pair("a5", "r5"));
    EXPECT_FALSE(found.pendingAfterLoad);
}

TEST(TokenStoreCrashTests, ItemsOfTheEarlierLayoutAreReadAsTheyAreAndLeftAlone)
{
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    ScriptedStore keychain;
    keychain.inner.seed(TokenStore::Key::access, "a0", afterFirstUnlock);
    keychain.inner.seed(TokenStore::Key::refresh, "r0", afterFirstUnlock);
    keychain.inner.seed(TokenStore::Key::user, R"({"id":"u1"})", afterFirstUnlock);
    TokenStore tokens{keychain, settings};
    EXPECT_EQ(runTask(tokens.load()), (TokenStore::StoredIdentity{"a0", "r0", R"({"id":"u1"})"}));
    EXPECT_EQ(tokens.accessToken(), "a0");
    EXPECT_EQ(tokens.refreshToken(), "r0");
    // With no pending item there is nothing to finish, so the load must not write or delete any of
    // these keys; an ordinary start costs reads alone.
    for (const QString& key : {TokenStore::Key::access, TokenStore::Key::refresh, TokenStore::Key::pending}) {
        EXPECT_EQ(keychain.count("write", key), 0) << key.toStdString();
        EXPECT_EQ(keychain.count("remove", key), 0) << key.toStdString();
    }
}

TEST(TokenStoreCrashTests, AnUnreadablePendingItemCountsForNothing)
{
    // The texts run from no JSON at all, through the wrong type and a field of the wrong type, to
    // an object that has both tokens and is still not accepted. In each case the pair in the items
    // counts and the load deletes the pending item.
    for (const QString& text : {QStringLiteral("not json"), QStringLiteral("[]"), QStringLiteral(R"({"access":1})"),
                                QStringLiteral(R"({"access":"a1","refresh":"r1"})")}) {
        InMemorySecureStore keychain;
        seedRaw(keychain, {"a0", "r0"});
        keychain.seed(TokenStore::Key::pending, text, afterFirstUnlock);
        const Found found = relaunch(keychain);
        EXPECT_EQ(found.loaded, Pair("a0", "r0")) << text.toStdString();
        EXPECT_EQ(found.read, Pair("a0", "r0")) << text.toStdString();
        EXPECT_FALSE(found.pendingAfterLoad) << text.toStdString();
    }
}

// MARK: - Awaited forms

// A store whose every call waits until the test opens the gate: a keychain that hangs.
class HangingStore final : public test::CheckedSecureStore {
public:
    // To be called once: setting a promise a second time throws. Once open, the gate stays open
    // for all later calls.
    void open() { gate.set_value(); }

    InMemorySecureStore inner;
    std::promise<void> gate;
    // Must stay below `gate`, since members are initialised in the order they are declared and
    // this one takes its future from it. It is shared so that any number of calls can wait on the
    // same gate.
    std::shared_future<void> opened = gate.get_future().share();

private:
    InMemorySecureStore& target() override { return inner; }
    void before(Call, const QString&) override { opened.wait(); }
};

TEST_F(TokenStoreTests, AwaitedFormsFollowTheSameRules)
{
    runTask(store.saveAsync("a1", "r1"));
    EXPECT_EQ(store.identityRevision(), 1u);
    EXPECT_TRUE(store.hadSession());
    store.saveUserJSONLater(R"({"id":"u1"})");
    // The save of the user was not awaited, but the load was asked after it and therefore finds
    // its text.
    EXPECT_EQ(runTask(store.load()), (TokenStore::StoredIdentity{"a1", "r1", R"({"id":"u1"})"}));

    EXPECT_FALSE(runTask(store.saveAsync("a2", "r2", 0)));
    EXPECT_TRUE(runTask(store.saveAsync("a2", "r2", 1)));
    EXPECT_EQ(store.identityRevision(), 1u);
    EXPECT_EQ(pair(), std::make_pair(std::optional<QString>("a2"), std::optional<QString>("r2")));

    EXPECT_FALSE(runTask(store.clearAsync(0)));
    EXPECT_EQ(store.accessToken(), "a2");
    EXPECT_TRUE(runTask(store.clearAsync(1)));
    EXPECT_EQ(store.identityRevision(), 2u);
    EXPECT_FALSE(store.hadSession());
    EXPECT_EQ(runTask(store.load()), TokenStore::StoredIdentity{});

    runTask(store.clearAsync());
    EXPECT_EQ(store.identityRevision(), 3u);
}

// A start saves the user it was given, mostly the one it read: the same text is not written
// again, while a changed one, one after a sign-out and one after a failed write are.
TEST_F(TokenStoreTests, TheSameCachedUserIsNotWrittenAgain)
{
    const QString user = TokenStore::Key::user;
    seedPair("a1", "r1");
    keychain.inner.seed(user, R"({"id":"u1"})", afterFirstUnlock);
    // By this load the store learns which text is kept, and so it can leave out the save of the
    // same text that follows.
    EXPECT_EQ(runTask(store.load()).userJSON, R"({"id":"u1"})");

    store.saveUserJSONLater(R"({"id":"u1"})");
    store.setAccess("a1"); // in order behind the save
    EXPECT_EQ(keychain.count("write", user), 0);

    store.saveUserJSONLater(R"({"id":"u1","name":"Аня"})");
    store.saveUserJSONLater(R"({"id":"u1","name":"Аня"})");
    store.setAccess("a1");
    EXPECT_EQ(keychain.count("write", user), 1);
    EXPECT_EQ(keychain.inner.read(user), R"({"id":"u1","name":"Аня"})");

    // A write that failed may have stored its text all the same: the store no longer knows
    // what is kept, and the next save writes even the text it had kept before.
    keychain.rules.push_back({"write", user, ScriptedStore::Failure::afterStoring});
    store.saveUserJSONLater(R"({"id":"u1"})");
    // Returns only when the failing save ahead of it has run. Without it the rules could be
    // cleared first, and the write would then succeed. The rule names the user item, so this write
    // of the access token is not hit.
    store.setAccess("a1");
    keychain.rules.clear();
    store.saveUserJSONLater(R"({"id":"u1","name":"Аня"})");
    store.setAccess("a1");
    // One write for the changed text, one for the write that failed, which is logged all the same,
    // and one for the save after it. The save after the sign-out then makes it four.
    EXPECT_EQ(keychain.count("write", user), 3);
    EXPECT_EQ(keychain.inner.read(user), R"({"id":"u1","name":"Аня"})");

    runTask(store.clearAsync());
    EXPECT_EQ(keychain.inner.read(user), std::nullopt);
    store.saveUserJSONLater(R"({"id":"u1"})");
    store.setAccess("a1");
    EXPECT_EQ(keychain.count("write", user), 4);
    EXPECT_EQ(keychain.inner.read(user), R"({"id":"u1"})");
}

TEST_F(TokenStoreTests, KeychainWorkHappensInTheOrderAsked)
{
    // Neither is awaited before the other is asked: the clear still comes last.
    auto saving = store.saveAsync("a1", "r1");
    // Each call queues its work when it is made, not when it is awaited, so the order of these two
    // lines decides the outcome: revision 1 for the save, then 2 for the clear, and no tokens
    // left.
    auto clearing = store.clearAsync();
    runTask(std::move(saving));
    runTask(std::move(clearing));
    EXPECT_EQ(pair(), std::make_pair(std::optional<QString>(), std::optional<QString>()));
    EXPECT_EQ(store.identityRevision(), 2u);
}

// The GUI thread never waits for a hanging keychain: the awaited forms end with
// `locked` after the time-out while the main loop keeps running, and the rules about
// the revision and the session flag still hold.
TEST(TokenStoreHangingKeychainTests, AwaitedFormsTimeOutWhileTheMainLoopRuns)
{
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    HangingStore keychain;
    keychain.inner.seed(TokenStore::Key::access, "a0", afterFirstUnlock);
    keychain.inner.seed(TokenStore::Key::refresh, "r0", afterFirstUnlock);
    TokenStore tokens{keychain, settings};
    tokens.setKeychainTimeout(100ms);
    // Set to true so that the rows can show the difference: a load or save that times out leaves
    // the flag alone, while the sign-out lowers it although its deletes have not run yet.
    settings.setHadSession(true);

    QTimer ticker;
    int ticks = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(1);

    struct Row {
        const char* what;
        std::function<QCoro::Task<void>()> call;
        bool throwsLocked;
        quint64 revisionAfter;
        bool hadSessionAfter;
    };
    // The order matters. The save moves the revision to 1 despite its time-out, and the refresh
    // after it asks with that 1. The load's job is the one that hangs on the keychain thread, and
    // the later ones wait in the queue behind it. The clear reports no error, as a sign-out counts
    // even when the keychain does not answer.
    const Row rows[] = {
        {"load", [&]() -> QCoro::Task<void> { co_await tokens.load(); }, true, 0, true},
        {"save", [&] { return tokens.saveAsync("a1", "r1"); }, true, 1, true},
        {"refresh",
         [&]() -> QCoro::Task<void> {
             auto saving = tokens.saveAsync("a1", "r1", 1);
             co_await std::move(saving);
         },
         true, 1, true},
        {"clear", [&]() -> QCoro::Task<void> { co_await tokens.clearAsync(); }, false, 2, false},
    };
    for (const Row& row : rows) {
        const int before = ticks;
        std::optional<KeychainError> error;
        int ticksWhenAnswered = 0;
        // The lambda may be a temporary here because runTask() finishes the coroutine within the
        // same statement, while the lambda and its captures still exist.
        runTask([&]() -> QCoro::Task<void> {
            try {
                co_await row.call();
            } catch (const KeychainError& e) {
                error = e;
            }
            ticksWhenAnswered = ticks;
        }());
        EXPECT_GT(ticksWhenAnswered, before) << row.what << ": the main thread was blocked";
        EXPECT_EQ(error, row.throwsLocked ? std::optional<KeychainError>(KeychainError::locked())
                                          : std::optional<KeychainError>())
            << row.what;
        EXPECT_EQ(tokens.identityRevision(), row.revisionAfter) << row.what;
        EXPECT_EQ(tokens.hadSession(), row.hadSessionAfter) << row.what;
    }

    // The sign-out's deletes were not given up with the wait: they run once the
    // keychain answers. The saves whose callers gave up before they began do not.
    keychain.open();
    // An empty job at the end of the queue: when it has run, the work queued before it is over
    // too. The checks below need that, and so does the local keychain, which must not be destroyed
    // while a job still uses it.
    runTask(KeychainQueue::run([] {}));
    EXPECT_EQ(keychain.inner.read(TokenStore::Key::access), std::nullopt);
    EXPECT_EQ(keychain.inner.read(TokenStore::Key::refresh), std::nullopt);
    EXPECT_EQ(keychain.inner.read(TokenStore::Key::pending), std::nullopt);
}

} // namespace
} // namespace qelt
