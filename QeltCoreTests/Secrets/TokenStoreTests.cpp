/*
 * Checks that the token store keeps an access and a refresh token together in a keychain, beside a
 * user profile, a session flag in the settings and an identity revision. An unconditional save or
 * clear moves the revision, and calls that name an outdated one are refused. TokenStore talks to
 * ScriptedStore, which logs a call, may fail it by rule, and otherwise passes it to an in-memory
 * store; tests seed and inspect that inner store directly, past log and rules. A lease from
 * commitIfCurrent() holds the store's lock until it is destroyed.
 */
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/KeychainError.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"

#include "SecretsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace qelt {
namespace {

using test::keychainErrorOf;
constexpr auto whenUnlocked = KeychainAccessibility::whenUnlocked;
constexpr auto afterFirstUnlock = KeychainAccessibility::afterFirstUnlock;

// An in-memory store that records its calls and can be told to fail one of them.
class ScriptedStore final : public SecureStore {
public:
    // With before, the call throws without reaching the inner store, so nothing changes there.
    // With afterStoring, the error comes once the value is in; write() alone looks for it, so on
    // another op such a rule has no effect.
    enum class Failure { none, before, afterStoring };
    struct Rule {
        QString op; // "read", "write", "remove", "accessibility"
        QString key;
        Failure failure = Failure::none;
    };

    std::optional<QString> read(const QString& key) override
    {
        // Noted before it can fail, so count() includes refused calls.
        note("read", key);
        failBefore("read", key);
        return inner.read(key);
    }
    void write(const QString& key, const QString& value, KeychainAccessibility accessibility) override
    {
        note("write", key);
        failBefore("write", key);
        inner.write(key, value, accessibility);
        if (matches("write", key, Failure::afterStoring))
            throw KeychainError::unexpected(-1007);
    }
    void remove(const QString& key) override
    {
        note("remove", key);
        // Runs on the calling thread before a scripted failure and before the item goes, so it
        // tells that a removal was reached, not that it worked.
        if (onRemove)
            onRemove();
        failBefore("remove", key);
        inner.remove(key);
    }
    std::optional<KeychainAccessibility> accessibility(const QString& key) override
    {
        note("accessibility", key);
        failBefore("accessibility", key);
        return inner.accessibility(key);
    }

    int count(const QString& op, const QString& key) const
    {
        std::lock_guard guard(logLock);
        return int(std::count(log.begin(), log.end(), op + " " + key));
    }

    InMemorySecureStore inner;
    // Read without a lock, as is onRemove, so set both before another thread starts to use the
    // store.
    std::vector<Rule> rules;
    std::function<void()> onRemove;

private:
    bool matches(const QString& op, const QString& key, Failure failure) const
    {
        // A matching rule is not used up: it fails the call each time, including a write that
        // tries to put an old value back.
        return std::any_of(rules.begin(), rules.end(), [&](const Rule& rule) {
            return rule.op == op && rule.key == key && rule.failure == failure;
        });
    }
    void failBefore(const QString& op, const QString& key)
    {
        if (matches(op, key, Failure::before))
            throw KeychainError::unexpected(-1007);
    }
    void note(const QString& op, const QString& key)
    {
        std::lock_guard guard(logLock);
        log.push_back(op + " " + key);
    }

    mutable std::mutex logLock;
    std::vector<QString> log;
};

class TokenStoreTests : public ::testing::Test {
protected:
    // The order matters: settings is built from defaults, and store from keychain and settings, so
    // they must be declared in this sequence.
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    ScriptedStore keychain;
    TokenStore store{keychain, settings};

    void seedPair(const QString& access, const QString& refresh)
    {
        keychain.inner.seed(TokenStore::Key::access, access, afterFirstUnlock);
        keychain.inner.seed(TokenStore::Key::refresh, refresh, afterFirstUnlock);
    }
    std::pair<std::optional<QString>, std::optional<QString>> pair()
    {
        return {keychain.inner.read(TokenStore::Key::access), keychain.inner.read(TokenStore::Key::refresh)};
    }
};

TEST_F(TokenStoreTests, KeyNames)
{
    // The literals are repeated here because an item saved under one name cannot be found under
    // another: a changed constant would lose tokens already stored.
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

    // The expected revision 1 is current, so the pair is replaced, yet the number stays and work
    // tied to revision 1 remains valid.
    EXPECT_TRUE(store.save("a2", "r2", 1));
    EXPECT_EQ(store.identityRevision(), 1u);
    EXPECT_EQ(store.accessToken(), "a2");
    EXPECT_EQ(store.refreshToken(), "r2");

    store.saveUserJSON(R"({"id":1})");
    EXPECT_FALSE(store.clear(0));
    EXPECT_EQ(store.identityRevision(), 1u);
    EXPECT_EQ(store.accessToken(), "a2");
    EXPECT_TRUE(store.hadSession());

    // 1 is current, so both tokens and the profile go, and the revision moves to 2 so that a
    // caller still holding 1 is refused.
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
    // The one write is from the first save: the stale revision is noticed before a token is
    // written.
    EXPECT_EQ(keychain.count("write", TokenStore::Key::access), 1);
}

TEST_F(TokenStoreTests, ClearOnEmptyKeychainStillMovesRevisionAndResetsSession)
{
    settings.setHadSession(true);
    store.clear();
    EXPECT_EQ(store.identityRevision(), 1u);
    EXPECT_FALSE(store.hadSession());
    EXPECT_FALSE(defaults.boolValue(QStringLiteral("flutter.had_session")));
}

TEST_F(TokenStoreTests, ClearIgnoresFailedDeletesAndTriesEveryKey)
{
    seedPair("a", "r");
    keychain.inner.seed(TokenStore::Key::user, "{}", afterFirstUnlock);
    settings.setHadSession(true);
    keychain.rules = {{"remove", TokenStore::Key::access, ScriptedStore::Failure::before}};
    // The refused removal of the access token does not escape, nor does it keep the other two keys
    // from being removed; the revision and the flag change all the same.
    EXPECT_NO_THROW(store.clear());
    EXPECT_EQ(store.identityRevision(), 1u);
    EXPECT_EQ(keychain.inner.read(TokenStore::Key::refresh), std::nullopt);
    EXPECT_EQ(keychain.inner.read(TokenStore::Key::user), std::nullopt);
    EXPECT_FALSE(store.hadSession());
}

TEST_F(TokenStoreTests, SaveWithLockedKeychainThrowsMovesRevisionKeepsSessionFlag)
{
    // Both starting values are tried, to show that a failed save neither sets the flag nor clears
    // it.
    for (const bool hadSession : {false, true}) {
        UserDefaults localDefaults{UserDefaults::inMemory};
        LocalSettings localSettings{localDefaults};
        InMemorySecureStore locked;
        TokenStore tokens{locked, localSettings};
        localSettings.setHadSession(hadSession);
        locked.setLocked(true, true);
        EXPECT_EQ(keychainErrorOf([&] { tokens.save("a", "r"); }), KeychainError::locked());
        // An unconditional save moves the revision even when it throws.
        EXPECT_EQ(tokens.identityRevision(), 1u);
        EXPECT_EQ(tokens.hadSession(), hadSession);
        // The lock is free again.
        EXPECT_EQ(keychainErrorOf([&] { tokens.save("a", "r", 1); }), KeychainError::locked());
        // The second save named revision 1 and failed too, but a conditional save leaves the
        // number alone.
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
        for (const bool hadPair : {true, false}) {
            UserDefaults localDefaults{UserDefaults::inMemory};
            LocalSettings localSettings{localDefaults};
            ScriptedStore scripted;
            TokenStore tokens{scripted, localSettings};
            if (hadPair) {
                scripted.inner.seed(TokenStore::Key::access, "old access", afterFirstUnlock);
                scripted.inner.seed(TokenStore::Key::refresh, "old refresh", afterFirstUnlock);
            }
            // The rule also hits the write that restores the old token. In an afterStoring row
            // with an old pair, the new value is stored and the error thrown, then the old value
            // is stored and the error thrown again, so the restore has worked although it reports
            // a failure.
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
            EXPECT_FALSE(tokens.hadSession()) << what;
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
    // The new refresh token is stored before the write throws, so it would stay beside the old
    // access token if it were not removed.
    EXPECT_THROW(store.save("new access", "new refresh"), KeychainError);
    EXPECT_EQ(keychain.inner.read(TokenStore::Key::access), "old access");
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

TEST_F(TokenStoreTests, ReadsThrowTheStoresErrors)
{
    // Nothing has been seeded, so a locked keychain throws even for a missing item; nullopt is
    // kept for a keychain that could be read and held nothing.
    keychain.inner.setLocked(true, true);
    EXPECT_EQ(keychainErrorOf([&] { store.accessToken(); }), KeychainError::locked());
    EXPECT_EQ(keychainErrorOf([&] { store.refreshToken(); }), KeychainError::locked());
    EXPECT_EQ(keychainErrorOf([&] { store.cachedUserJSON(); }), KeychainError::locked());
}

TEST_F(TokenStoreTests, MigrateAccessibilityRewritesOnlyOtherClasses)
{
    keychain.inner.seed(TokenStore::Key::access, "a", afterFirstUnlock);
    keychain.inner.seed(TokenStore::Key::refresh, "r", whenUnlocked);
    store.migrateAccessibility();
    // The access token already has the wanted class and is not written; the refresh token is
    // written once, with the same value. The missing profile is not even asked for its class.
    EXPECT_EQ(keychain.count("write", TokenStore::Key::access), 0);
    EXPECT_EQ(keychain.count("write", TokenStore::Key::refresh), 1);
    EXPECT_EQ(keychain.count("accessibility", TokenStore::Key::user), 0);
    EXPECT_EQ(keychain.inner.read(TokenStore::Key::refresh), "r");
    EXPECT_EQ(keychain.inner.accessibility(TokenStore::Key::refresh), afterFirstUnlock);
    // Finding the refresh token sets the flag, while the revision stays: changing the class is not
    // a sign-in.
    EXPECT_TRUE(store.hadSession());
    EXPECT_EQ(store.identityRevision(), 0u);
}

TEST_F(TokenStoreTests, MigrateAccessibilitySetsSessionFromRefreshTokenAlone)
{
    keychain.inner.seed(TokenStore::Key::refresh, "r", afterFirstUnlock);
    store.migrateAccessibility();
    EXPECT_TRUE(store.hadSession());
}

TEST_F(TokenStoreTests, MigrateAccessibilityNeverClearsSessionFlag)
{
    // The keychain is empty, so no refresh token is found, and that does not turn a set flag off.
    settings.setHadSession(true);
    store.migrateAccessibility();
    EXPECT_TRUE(store.hadSession());
}

TEST_F(TokenStoreTests, MigrateAccessibilityRewritesWhenClassQueryFails)
{
    keychain.inner.seed(TokenStore::Key::user, "{}", afterFirstUnlock);
    // The profile already has the right class, but with the query failing that cannot be known, so
    // it is rewritten rather than skipped.
    keychain.rules = {{"accessibility", TokenStore::Key::user, ScriptedStore::Failure::before}};
    store.migrateAccessibility();
    EXPECT_EQ(keychain.count("write", TokenStore::Key::user), 1);
    EXPECT_FALSE(store.hadSession());
}

TEST_F(TokenStoreTests, MigrateAccessibilitySwallowsFailures)
{
    keychain.inner.seed(TokenStore::Key::access, "a", whenUnlocked);
    // With false as the second argument an afterFirstUnlock item can still be read and a
    // whenUnlocked one cannot, which is why the refresh token seeded below is found.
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
    // The last two fields say which callbacks should have run. The revision is compared first,
    // then the check runs, then the cancellation query, and the first refusal ends it: 0 against
    // the current 1 runs neither, and a false check leaves the query out.
    struct Row {
        const char* what;
        quint64 revision;
        bool check;
        bool cancelled;
        bool checkCalled;
        bool cancelCalled;
    };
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
    // The lease is a temporary that dies at the end of this statement, which frees the lock before
    // the next line needs it.
    EXPECT_NE(store.commitIfCurrent(1, [] { return true; }), nullptr);
    EXPECT_EQ(store.identityRevision(), 1u);
}

TEST_F(TokenStoreTests, CheckThatThrowsLeavesLockFree)
{
    // The exception comes out as it was thrown, not as a CancellationError, and the next call
    // would block if the lock were still held.
    EXPECT_THROW(store.commitIfCurrent(0, []() -> bool { throw std::runtime_error("check"); }), std::runtime_error);
    EXPECT_EQ(store.identityRevision(), 0u);
}

TEST_F(TokenStoreTests, LeaseHoldsOffConcurrentClearUntilReleased)
{
    store.save("a", "r");
    auto lease = store.commitIfCurrent(1, [] { return true; });
    // ASSERT returns from the test at once, so it must come before the thread starts: destroying a
    // joinable std::thread ends the process. The checks between start and join are EXPECTs, which
    // carry on to the join.
    ASSERT_NE(lease, nullptr);

    std::atomic<bool> removing{false};
    std::atomic<bool> cleared{false};
    keychain.onRemove = [&] { removing = true; };
    std::thread signOut([&] {
        store.clear();
        cleared = true;
    });
    // However long the clear is given, it cannot start while the lease lives.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(removing.load());
    EXPECT_FALSE(cleared.load());
    EXPECT_EQ(keychain.inner.read(TokenStore::Key::access), "a");

    // Must come before join(): the other thread is waiting for this lease, so joining first would
    // never return.
    lease.reset();
    signOut.join();
    EXPECT_TRUE(cleared.load());
    EXPECT_EQ(store.identityRevision(), 2u);
    EXPECT_EQ(keychain.inner.read(TokenStore::Key::access), std::nullopt);
    EXPECT_THROW(store.commitIfCurrent(1, [] { return true; }), CancellationError);
}

TEST_F(TokenStoreTests, CapturedCommitAcquiresThroughTheStore)
{
    const quint64 revision = store.identityRevision();
    CapturedAuthCommit084 commit{[this, revision] { return store.commitIfCurrent(revision, [] { return true; }); }};
    // The lease is dropped at the end of this statement; kept in a variable, it would make the
    // clear() below wait for ever on this same thread.
    EXPECT_NE(commit.acquire(), nullptr);
    store.clear();
    // Each acquire() asks the store again with the captured revision 0, and the clear has moved
    // the store to 1.
    EXPECT_THROW(commit.acquire(), CancellationError);
}

} // namespace
} // namespace qelt
