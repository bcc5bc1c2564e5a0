/*
 * Fixes how InMemorySecureStore behaves in its lock states and when two KeychainError values are
 * equal. The lock tests are tables: runRows gives each LockRow a new store with one item of either
 * class, sets the lock state, runs the operation and compares the error with the expected one.
 * Seeding works in any lock state, which lets the last test store an item while everything else is
 * refused.
 */
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/KeychainError.h"

#include "SecretsTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace qelt {
namespace {

using test::keychainErrorOf;
constexpr auto whenUnlocked = KeychainAccessibility::whenUnlocked;
constexpr auto afterFirstUnlock = KeychainAccessibility::afterFirstUnlock;

TEST(KeychainErrorTests, EqualityFollowsTheCaseAndTheStatus)
{
    struct Row {
        KeychainError a;
        KeychainError b;
        bool equal;
    };
    // Equality needs the same case and, for `unexpected`, the same status. The two mixed rows make
    // sure that no status, not even 0, makes an unexpected error equal to `locked`.
    const Row rows[] = {
        {KeychainError::unexpected(-25291), KeychainError::unexpected(-25291), true},
        {KeychainError::unexpected(-25291), KeychainError::unexpected(-25299), false},
        {KeychainError::unexpected(0), KeychainError::locked(), false},
        {KeychainError::locked(), KeychainError::unexpected(-25308), false},
        {KeychainError::locked(), KeychainError::locked(), true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.a == row.b, row.equal) << row.a.description().toStdString() << " vs "
                                             << row.b.description().toStdString();
        // Asked the other way round as well, since a comparison that looks at only one side's case
        // could be right in one direction alone.
        EXPECT_EQ(row.b == row.a, row.equal);
    }
}

TEST(InMemorySecureStoreTests, WriteReplacesValueAndClassOfOneItem)
{
    InMemorySecureStore store;
    store.write("k", "one", whenUnlocked);
    store.write("k", "two", whenUnlocked);
    EXPECT_EQ(store.read("k"), "two");
    EXPECT_EQ(store.accessibility("k"), whenUnlocked);
    // Value and class change together here; the write before changed the value only.
    store.write("k", "three", afterFirstUnlock);
    EXPECT_EQ(store.read("k"), "three");
    EXPECT_EQ(store.accessibility("k"), afterFirstUnlock);
    store.remove("k");
    EXPECT_EQ(store.read("k"), std::nullopt);
}

TEST(InMemorySecureStoreTests, NeverWrittenKeyIsAbsentAndRemovable)
{
    InMemorySecureStore store;
    EXPECT_EQ(store.read("missing"), std::nullopt);
    // No error for a missing key, in line with the keychain's own behaviour.
    EXPECT_NO_THROW(store.remove("missing"));
    EXPECT_EQ(store.accessibility("missing"), std::nullopt);
}

// One row per operation and key in a given lock state: whether it throws `locked`.
struct LockRow {
    const char* what;
    // May hold checks of its own on the value returned; whether it throws is judged by runRows.
    std::function<void(InMemorySecureStore&)> op;
    bool locked;
};

// One item per class, with keys that tell the class: "after" can be read after the first unlock,
// "when" only while unlocked.
void seedBoth(InMemorySecureStore& store)
{
    store.seed("after", "a", afterFirstUnlock);
    store.seed("when", "w", whenUnlocked);
}

void runRows(bool locked, bool beforeFirstUnlock, const std::vector<LockRow>& rows)
{
    for (const LockRow& row : rows) {
        // A new store for each row, as rows remove and overwrite items and must not affect one
        // another.
        InMemorySecureStore store;
        seedBoth(store);
        // Locked only after seeding, so that the operation is the first thing to meet the lock.
        store.setLocked(locked, beforeFirstUnlock);
        const auto error = keychainErrorOf([&] { row.op(store); });
        if (row.locked)
            EXPECT_EQ(error, KeychainError::locked()) << row.what;
        else
            EXPECT_EQ(error, std::nullopt) << row.what;
    }
}

TEST(InMemorySecureStoreTests, LockedAfterFirstUnlockGuardsOnlyWhenUnlockedItems)
{
    // Reading, removing and asking for the class go by the class of the stored item, so a missing
    // key has nothing to guard and is simply absent. Writing goes by the class asked for: "when"
    // cannot be read here, yet writing it as afterFirstUnlock succeeds, while writing "after" as
    // whenUnlocked is refused.
    runRows(true, false,
            {
                {"read after", [](auto& s) { EXPECT_EQ(s.read("after"), "a"); }, false},
                {"read when", [](auto& s) { s.read("when"); }, true},
                {"read missing", [](auto& s) { EXPECT_EQ(s.read("missing"), std::nullopt); }, false},
                {"remove when", [](auto& s) { s.remove("when"); }, true},
                {"remove after", [](auto& s) { s.remove("after"); }, false},
                {"accessibility when", [](auto& s) { s.accessibility("when"); }, true},
                {"accessibility after", [](auto& s) { EXPECT_EQ(s.accessibility("after"), afterFirstUnlock); }, false},
                {"accessibility missing", [](auto& s) { EXPECT_EQ(s.accessibility("missing"), std::nullopt); }, false},
                {"write new afterFirstUnlock", [](auto& s) { s.write("new", "n", afterFirstUnlock); }, false},
                {"write new whenUnlocked", [](auto& s) { s.write("new", "n", whenUnlocked); }, true},
                // Only the requested class counts, not the existing item's.
                {"write over when as afterFirstUnlock", [](auto& s) { s.write("when", "n", afterFirstUnlock); }, false},
                {"write over after as whenUnlocked", [](auto& s) { s.write("after", "n", whenUnlocked); }, true},
            });
}

TEST(InMemorySecureStoreTests, LockedBeforeFirstUnlockRefusesEverything)
{
    // Before the first unlock neither the class nor the key's existence matters: even "missing",
    // plainly absent in the table above, now throws. Only seed gets through.
    runRows(true, true,
            {
                {"read after", [](auto& s) { s.read("after"); }, true},
                {"read missing", [](auto& s) { s.read("missing"); }, true},
                {"write afterFirstUnlock", [](auto& s) { s.write("new", "n", afterFirstUnlock); }, true},
                {"write whenUnlocked", [](auto& s) { s.write("new", "n", whenUnlocked); }, true},
                {"remove after", [](auto& s) { s.remove("after"); }, true},
                {"remove missing", [](auto& s) { s.remove("missing"); }, true},
                {"accessibility after", [](auto& s) { s.accessibility("after"); }, true},
                {"seed", [](auto& s) { s.seed("seeded", "s", whenUnlocked); }, false},
            });
}

TEST(InMemorySecureStoreTests, UnlockedIgnoresBeforeFirstUnlockFlag)
{
    // The second flag counts only together with the first, so unlocked with the flag set behaves
    // as plainly unlocked.
    runRows(false, true,
            {
                {"read when", [](auto& s) { EXPECT_EQ(s.read("when"), "w"); }, false},
                {"write whenUnlocked", [](auto& s) { s.write("new", "n", whenUnlocked); }, false},
                {"remove when", [](auto& s) { s.remove("when"); }, false},
                {"accessibility when", [](auto& s) { EXPECT_EQ(s.accessibility("when"), whenUnlocked); }, false},
            });
}

TEST(InMemorySecureStoreTests, RefusedOperationsChangeNothingAndSeedStillStores)
{
    InMemorySecureStore store;
    seedBoth(store);
    store.setLocked(true, true);
    // An existing key is overwritten with a different value, so a write that stored first and
    // threw afterwards would show up below as "changed".
    EXPECT_THROW(store.write("after", "changed", afterFirstUnlock), KeychainError);
    EXPECT_THROW(store.remove("when"), KeychainError);
    store.seed("seeded", "s", whenUnlocked);
    // Unlocked again because the reads would otherwise be refused and could not show what is
    // stored.
    store.setLocked(false, false);
    EXPECT_EQ(store.read("after"), "a");
    EXPECT_EQ(store.read("when"), "w");
    EXPECT_EQ(store.read("seeded"), "s");
    // The seeded item keeps the class it was given, though it was stored while locked.
    EXPECT_EQ(store.accessibility("seeded"), whenUnlocked);
}

} // namespace
} // namespace qelt
