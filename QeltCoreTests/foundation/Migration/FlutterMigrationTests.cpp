/*
 * Checks the one-time move of preferences from the secure store into the user defaults, along with
 * the clean-up of old call state and the session flag. Each test seeds both stores, runs the
 * migration and compares its outcome with what is left behind. A marker in the defaults ends the
 * work for good, so much depends on when it is set: after a full pass, but not after a locked
 * store or a failed read. The fixture's stores live in memory and are shared by the settings, the
 * token store and the migration.
 */
#include "Migration/FlutterMigration.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/KeychainError.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"

#include "Harness/TestTask.h"
#include "Secrets/CheckedSecureStore.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>

namespace qelt {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// FlutterMigration; inside the unnamed namespace below it would be passed over and failures would
// print raw bytes.
void PrintTo(const FlutterMigration::Outcome& outcome, std::ostream* os)
{
    if (const auto* done = std::get_if<FlutterMigration::Outcome::Done>(&outcome.value))
        *os << "done(" << done->copied.join(',').toStdString() << ")";
    else if (std::holds_alternative<FlutterMigration::Outcome::AlreadyDone>(outcome.value))
        *os << "alreadyDone";
    else
        *os << "deferredUntilUnlock";
}

namespace {

using test::runTask;
constexpr auto afterFirstUnlock = KeychainAccessibility::afterFirstUnlock;
constexpr auto whenUnlocked = KeychainAccessibility::whenUnlocked;
using Outcome = FlutterMigration::Outcome;

// The in-memory store, with keys whose reads fail with an unexpected status, and a read count.
class FlakyStore final : public test::CheckedSecureStore {
public:
    InMemorySecureStore inner;
    std::set<QString> failing;
    int reads = 0;

private:
    InMemorySecureStore& target() override { return inner; }
    // Runs ahead of the real call, so a throw here means the inner store is never asked. Calls
    // other than reads pass through.
    void before(Call call, const QString& key) override
    {
        if (call != Call::read)
            return;
        // Counted before the throw, so a failed read counts too. Seeding and checking through
        // inner bypasses the count.
        ++reads;
        if (failing.count(key))
            throw KeychainError::unexpected(-1007);
    }
};

// Members are built in the order they are declared, and the later ones are handed the earlier
// ones, so the order has to stay: defaults, settings, keychain, tokens, migration.
class FlutterMigrationTests : public ::testing::Test {
protected:
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    FlakyStore keychain;
    TokenStore tokens{keychain, settings};
    FlutterMigration migration{keychain, settings, tokens};

    bool marked() const { return defaults.boolValue(QStringLiteral("native_migrated_v1")); }
    void seedCallState()
    {
        defaults.set(QStringLiteral("flutter.pending_call"), QStringLiteral("{}"));
        defaults.set(QStringLiteral("flutter.accepted_call_v1"), QStringLiteral("x"));
        defaults.set(QStringLiteral("flutter.cancelled_calls"), QStringLiteral("[]"));
    }
    // True only while all three keys are there. A false result therefore proves that at least one
    // is gone, not that all are.
    bool callStatePresent() const
    {
        for (const char* key : {"flutter.pending_call", "flutter.accepted_call_v1", "flutter.cancelled_calls"}) {
            if (!defaults.object(QString::fromLatin1(key)))
                return false;
        }
        return true;
    }
};

TEST(FlutterMigrationOutcomeTests, Equality)
{
    EXPECT_EQ(Outcome::done({"a", "b"}), Outcome::done({"a", "b"}));
    // The copied keys are compared in order, so the tests below also pin the order of copying.
    EXPECT_NE(Outcome::done({"a", "b"}), Outcome::done({"b", "a"}));
    EXPECT_NE(Outcome::done({"a"}), Outcome::done({"a", "b"}));
    EXPECT_NE(Outcome::done({}), Outcome::alreadyDone());
    EXPECT_EQ(Outcome::deferredUntilUnlock(), Outcome::deferredUntilUnlock());
    EXPECT_NE(Outcome::alreadyDone(), Outcome::deferredUntilUnlock());
}

TEST_F(FlutterMigrationTests, MarkerSetMeansNothingIsRead)
{
    defaults.set(QStringLiteral("native_migrated_v1"), true);
    keychain.inner.seed("weak_net_mode", "0", afterFirstUnlock);
    seedCallState();
    EXPECT_EQ(runTask(migration.runIfNeeded()), Outcome::alreadyDone());
    // The seeded preference would be copied if the marker were checked late; zero reads shows that
    // the marker comes first.
    EXPECT_EQ(keychain.reads, 0);
    EXPECT_TRUE(callStatePresent());
}

TEST_F(FlutterMigrationTests, CopiesPreferencesInKeyOrder)
{
    keychain.inner.seed("event_badge_days", "30", afterFirstUnlock);
    keychain.inner.seed("weak_net_mode", "0", afterFirstUnlock);
    seedCallState();
    // The keys were seeded the other way round, so the order comes from the migration and not from
    // the store.
    EXPECT_EQ(runTask(migration.runIfNeeded()), Outcome::done({"weak_net_mode", "event_badge_days"}));
    EXPECT_FALSE(settings.weakNetMode());
    EXPECT_EQ(settings.eventBadgeDays(), 30);
    // The default holds the stored text as it was, and the typed getter turns it into the number
    // 30.
    EXPECT_EQ(defaults.string(QStringLiteral("event_badge_days")), "30");
    EXPECT_FALSE(callStatePresent());
    EXPECT_TRUE(marked());
    // The secure-store items stay.
    EXPECT_EQ(keychain.inner.read("weak_net_mode"), "0");
    EXPECT_EQ(runTask(migration.runIfNeeded()), Outcome::alreadyDone());
}

TEST_F(FlutterMigrationTests, ExistingDefaultWinsAndEmptyValueIsSkipped)
{
    defaults.set(QStringLiteral("weak_net_mode"), QStringLiteral("1"));
    keychain.inner.seed("weak_net_mode", "0", afterFirstUnlock);
    keychain.inner.seed("text_scale", "", afterFirstUnlock);
    keychain.inner.seed("call_audio_route_pref", "speaker", afterFirstUnlock);
    // Only keys really written are listed: weak_net_mode already had a default and text_scale was
    // empty, so neither appears.
    EXPECT_EQ(runTask(migration.runIfNeeded()), Outcome::done({"call_audio_route_pref"}));
    EXPECT_EQ(defaults.string(QStringLiteral("weak_net_mode")), "1");
    EXPECT_FALSE(defaults.object(QStringLiteral("text_scale")).has_value());
    EXPECT_EQ(defaults.string(QStringLiteral("call_audio_route_pref")), "speaker");
}

TEST_F(FlutterMigrationTests, LockedReadDefersWithoutChangesAndALaterRunCopiesAll)
{
    keychain.inner.seed("text_scale", "1.2", afterFirstUnlock);
    // A locked store refuses this item but not text_scale above, so the run meets both a readable
    // and an unreadable preference.
    keychain.inner.seed("weak_net_mode", "0", whenUnlocked);
    keychain.inner.seed("access_token", "a", whenUnlocked);
    seedCallState();
    keychain.inner.setLocked(true, false);
    EXPECT_EQ(runTask(migration.runIfNeeded()), Outcome::deferredUntilUnlock());
    // The readable value is not copied on its own: nothing may be written until the locked reads
    // have succeeded.
    EXPECT_FALSE(defaults.object(QStringLiteral("text_scale")).has_value());
    EXPECT_TRUE(callStatePresent());
    EXPECT_FALSE(marked());
    EXPECT_FALSE(settings.hadSession());

    keychain.inner.setLocked(false, false);
    EXPECT_EQ(runTask(migration.runIfNeeded()), Outcome::done({"text_scale", "weak_net_mode"}));
    EXPECT_TRUE(marked());
    EXPECT_FALSE(callStatePresent());
    // The token items moved to afterFirstUnlock and the session flag followed.
    EXPECT_EQ(keychain.inner.accessibility("access_token"), afterFirstUnlock);
    EXPECT_TRUE(settings.hadSession());
}

TEST_F(FlutterMigrationTests, UnexpectedReadSkipsKeyButLeavesMarkerForARetry)
{
    keychain.inner.seed("text_scale", "1.2", afterFirstUnlock);
    keychain.inner.seed("weak_net_mode", "0", afterFirstUnlock);
    keychain.failing = {QStringLiteral("text_scale")};
    seedCallState();
    // Unlike a locked store, an unexpected error does not stop the run: the other key is copied
    // and the call state removed, with only the marker held back.
    EXPECT_EQ(runTask(migration.runIfNeeded()), Outcome::done({"weak_net_mode"}));
    EXPECT_FALSE(callStatePresent());
    EXPECT_FALSE(marked());

    keychain.failing.clear();
    // The retry lists text_scale alone, because weak_net_mode now has a default from the first
    // run.
    EXPECT_EQ(runTask(migration.runIfNeeded()), Outcome::done({"text_scale"}));
    EXPECT_EQ(defaults.string(QStringLiteral("text_scale")), "1.2");
    EXPECT_TRUE(marked());
}

TEST_F(FlutterMigrationTests, CallStateIsRemovedEvenWhenNothingIsCopied)
{
    seedCallState();
    // An empty list still counts as a completed run, so the marker is set and later runs stop
    // early.
    EXPECT_EQ(runTask(migration.runIfNeeded()), Outcome::done({}));
    EXPECT_FALSE(defaults.object(QStringLiteral("flutter.pending_call")).has_value());
    EXPECT_FALSE(defaults.object(QStringLiteral("flutter.accepted_call_v1")).has_value());
    EXPECT_FALSE(defaults.object(QStringLiteral("flutter.cancelled_calls")).has_value());
    EXPECT_TRUE(marked());
    EXPECT_FALSE(settings.hadSession());
}

} // namespace
} // namespace qelt
