/*
 * Drives the contact names store with a fake phone book, a fake server lookup and a real JSON disk
 * cache in a temporary directory. A refresh reads the book, turns its numbers into keys, asks the
 * lookup in chunks, names the matched users and writes matches and names to the cache. What the
 * store shows depends on its owner, on the book's access and on the cache still being that
 * owner's, so a sign-in moves the cache first and the store second. Later tests cover the phone,
 * name and JSON helpers and the defaults of the phone book interface.
 */
#include "Contacts/ContactNamesStore.h"
#include "Contacts/PhoneBook.h"

#include "Harness/TestTask.h"
#include "Support/SharedTask.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <stdexcept>

namespace qelt {
namespace {

using test::runTask;
using Names = ContactNamesStore::Names;

// Tests change these fields in the middle of a run to alter access, content or timing; the store
// holds the same object through a shared pointer.
struct FakePhoneBook final : PhoneBook {
    PhoneBookAccess access = PhoneBookAccess::granted;
    std::vector<PhoneBookEntry> book;
    bool unreadable = false;
    // Set: entries() waits for it.
    std::optional<SharedTask> gate;
    int reads = 0;

    PhoneBookAccess currentAccess() const override { return access; }
    QCoro::Task<std::vector<PhoneBookEntry>> entries() override
    {
        // Counted before the gate, so a test can see that a read has started while it is still
        // held back.
        ++reads;
        if (gate) {
            // A copy, because the test may reset the gate while this coroutine is suspended on it.
            const SharedTask waiting = *gate;
            co_await waiting;
        }
        if (unreadable)
            throw std::runtime_error("unreadable");
        // A copy: co_return of a member moves it out.
        co_return std::vector<PhoneBookEntry>(book);
    }
    QCoro::Task<PhoneBookAccess> requestAccess() override { co_return access; }
    QCoro::Task<QStringList> phoneNumbers() override { co_return QStringList(); }
};

// The server's side: which numbers it knows, and the chunks it was asked.
struct FakeLookup {
    QHash<QString, QString> users; // "+key" to user id
    std::vector<QStringList> asked;
    // Zero-based index of the chunk that throws. The chunk is still recorded in asked, and an
    // empty value matches no index.
    std::optional<int> failAt;
    std::optional<SharedTask> gate;
    // Runs while the answer is on its way.
    std::function<void()> meanwhile;

    // The returned function captures this, so the object must stay in place and outlive the store
    // that calls it.
    ContactNamesStore::Lookup function()
    {
        return [this](QStringList phones) -> QCoro::Task<std::vector<ContactMatch>> {
            const int index = int(asked.size());
            asked.push_back(phones);
            if (gate) {
                const SharedTask waiting = *gate;
                co_await waiting;
            }
            // The hook is cleared before it runs, so it fires once even if it starts another
            // refresh that comes back here.
            if (meanwhile)
                std::exchange(meanwhile, {})();
            if (failAt == index)
                throw std::runtime_error("lookup failed");
            std::vector<ContactMatch> found;
            // Each match carries the phone it was asked by, which is what ties a user id back to a
            // name in the book. Unknown numbers are simply left out.
            for (const QString& phone : phones) {
                if (users.contains(phone))
                    found.push_back(ContactMatch{users.value(phone), {}, {}, {}, {}, {}, {}, phone});
            }
            co_return found;
        };
    }
};

ContactMatch match(const QString& id, const std::optional<QString>& phone = std::nullopt)
{
    return ContactMatch{id, {}, {}, {}, {}, {}, {}, phone};
}

JSONValue matchesJSON(const std::vector<ContactMatch>& matches)
{
    JSONArray items;
    for (const ContactMatch& m : matches)
        items.push_back(m.json());
    return JSONValue(std::move(items));
}

// The member order matters: the store is built last from the book, the cache and the lookup, and
// is destroyed first, and the directory outlives the cache that keeps its files there.
class ContactNamesStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    JSONDiskCache cache{dir.filePath(QStringLiteral("cache_json"))};
    std::shared_ptr<FakePhoneBook> book = std::make_shared<FakePhoneBook>();
    FakeLookup server;
    ContactNamesStore store{book, cache, server.function()};

    // The store reads the remembered entries while its user is being set, so the cache must be
    // switched and loaded by then; otherwise it starts with empty maps.
    void signIn(const QString& user)
    {
        cache.setUser(user);
        cache.whenLoaded().waitForFinished();
        store.setUser(user);
    }
    void remember(const QString& user, const std::vector<ContactMatch>& matches, const JSONValue& names)
    {
        cache.write(ContactNamesStore::matchesKey, matchesJSON(matches), user, std::nullopt);
        cache.write(ContactNamesStore::namesKey, names, user, std::nullopt);
    }
    // Signs "me" in over what an earlier sign-in remembered.
    void signInRemembering(const std::vector<ContactMatch>& matches, const JSONValue& names)
    {
        cache.setUser(QStringLiteral("me"));
        cache.whenLoaded().waitForFinished();
        // Written before the store gets its user, since that is when the entries are read.
        remember(QStringLiteral("me"), matches, names);
        store.setUser(QStringLiteral("me"));
    }
    std::vector<ContactMatch> cachedMatches()
    {
        return ContactMatch::listFromJSON(cache.read(ContactNamesStore::matchesKey, cache.scope()));
    }
    // Runs the queued follow-up refresh, if any.
    void settle()
    {
        // The follow-up is queued on the event loop. Several passes let it start and also finish
        // the steps it queues in turn.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

TEST_F(ContactNamesStoreTest, NamesInTheirOrderOfPrecedence)
{
    struct Case {
        const char* what;
        bool signedIn;
        PhoneBookAccess access;
        std::optional<QString> userId;
        QString expected;
    };
    // The order is the fixed system name, the book's name, the alias, then the server's name as
    // fallback. The book counts only with granted or limited access, and both book and alias need
    // a signed-in owner. For "u-both" that gives the book's name when granted and the alias when
    // denied.
    const Case cases[] = {
        {"system account without owner", false, PhoneBookAccess::granted, "vamo-system", "Система"},
        {"system account over a stored name", true, PhoneBookAccess::granted, "vamo-system", "Система"},
        {"no owner", false, PhoneBookAccess::granted, "u-book", "Сервер"},
        {"absent id", true, PhoneBookAccess::granted, std::nullopt, "Сервер"},
        {"phone-book name over alias", true, PhoneBookAccess::granted, "u-both", "Книга"},
        {"limited reads like granted", true, PhoneBookAccess::limited, "u-both", "Книга"},
        {"denied: alias", true, PhoneBookAccess::denied, "u-both", "Псевдоним"},
        {"denied: fallback although the name is stored", true, PhoneBookAccess::denied, "u-book", "Сервер"},
        {"alias alone", true, PhoneBookAccess::granted, "u-alias", "Другой"},
        {"unknown", true, PhoneBookAccess::granted, "u-none", "Сервер"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Access goes back to granted so that each row loads its names from a readable book; the
        // access under test is set only after that.
        book->access = PhoneBookAccess::granted;
        store.reset();
        cache.setUser(QStringLiteral("me"));
        cache.whenLoaded().waitForFinished();
        // Written again for each row, because the reset removes the remembered entries from the
        // cache.
        remember(QStringLiteral("me"), {}, JSONValue::object({{"u-both", "Книга"}, {"u-book", "Книга"}}));
        if (c.signedIn) {
            store.setUser(QStringLiteral("me"));
            ASSERT_TRUE(store.setAliases080({{"u-both", "Псевдоним"}, {"u-alias", "Другой"}}, "me"));
        }
        book->access = c.access;
        EXPECT_EQ(store.name(c.userId, QStringLiteral("Сервер")), c.expected);
    }
}

TEST_F(ContactNamesStoreTest, LocalNameNeedsOwnerAndReadableBook)
{
    signIn("me");
    remember("me", {}, JSONValue::object({{"u1", "Книга"}}));
    // Setting the same user again would change nothing, so the store is signed out and in to make
    // it read the entries just written.
    store.setUser(std::nullopt);
    store.setUser(QStringLiteral("me"));
    EXPECT_EQ(store.localName(QStringLiteral("u1")), QStringLiteral("Книга"));
    EXPECT_EQ(store.localName(std::nullopt), std::nullopt);
    ASSERT_TRUE(store.setAliases080({{"u2", "Псевдоним"}}, "me"));
    // An alias is not a local name: this lookup answers from the phone book alone.
    EXPECT_EQ(store.localName(QStringLiteral("u2")), std::nullopt);
    book->access = PhoneBookAccess::denied;
    EXPECT_EQ(store.localName(QStringLiteral("u1")), std::nullopt);
}

TEST_F(ContactNamesStoreTest, TheBooksNamesShowOnlyWhileTheCacheIsTheOwners)
{
    signIn("me");
    remember("me", {}, JSONValue::object({{"u1", "Книга"}}));
    store.setUser(std::nullopt);
    store.setUser(QStringLiteral("me"));
    ASSERT_EQ(store.name(QStringLiteral("u1"), "Сервер"), QStringLiteral("Книга"));
    // Another account signs in; its binding of the store comes a moment later.
    cache.setUser(QStringLiteral("other"));
    cache.whenLoaded().waitForFinished();
    EXPECT_EQ(store.name(QStringLiteral("u1"), "Сервер"), QStringLiteral("Сервер"));
    EXPECT_EQ(store.localName(QStringLiteral("u1")), std::nullopt);
}

TEST_F(ContactNamesStoreTest, AliasesOfAnEarlierSessionAreIgnoredThenDropped)
{
    signIn("me");
    ASSERT_TRUE(store.setAliases080({{"u1", "Псевдоним"}}, "me"));
    EXPECT_EQ(store.name(QStringLiteral("u1"), "Сервер"), QStringLiteral("Псевдоним"));
    // The same user signs in again: the cache's session generation moves on.
    cache.setUser(std::nullopt);
    cache.setUser(QStringLiteral("me"));
    EXPECT_EQ(store.name(QStringLiteral("u1"), "Сервер"), QStringLiteral("Сервер"));
    // Reading only skips the stale aliases. They stay in memory until the store is bound again,
    // which drops them even for the same user.
    EXPECT_FALSE(store.aliases080().isEmpty());
    store.setUser(QStringLiteral("me"));
    EXPECT_TRUE(store.aliases080().isEmpty());
}

TEST_F(ContactNamesStoreTest, RefusedAliasesLeaveTheOldOnes)
{
    signIn("me");
    ASSERT_TRUE(store.setAliases080({{"u1", "Был"}}, "me"));
    Names tooMany;
    // The inclusive bound makes one pair more than the maximum: 10001 against 10000.
    for (int i = 0; i <= ContactNamesStore::maximumAliases; ++i)
        tooMany.insert(QStringLiteral("u%1").arg(i), QStringLiteral("Имя"));
    struct Case {
        const char* what;
        Names aliases;
        QString owner;
    };
    // A set is taken whole or not at all: the valid "u2" beside a blank name is not stored either,
    // and the earlier aliases stay.
    const Case cases[] = {
        {"10001 pairs", tooMany, "me"},
        {"empty owner", {{"u2", "Имя"}}, ""},
        {"another owner", {{"u2", "Имя"}}, "other"},
        {"blank display name", {{"u2", "Имя"}, {"u3", "   "}}, "me"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(store.setAliases080(c.aliases, c.owner));
        EXPECT_EQ(store.aliases080(), (Names{{"u1", "Был"}}));
    }
    // An accepted set replaces the old one, so "u1" is gone. The system id is left out without
    // refusing the rest, unlike in a snapshot, where it is an error.
    EXPECT_TRUE(store.setAliases080({{"vamo-system", "Робот"}, {"u2", "Имя"}}, "me"));
    EXPECT_EQ(store.aliases080(), (Names{{"u2", "Имя"}}));
    EXPECT_EQ(store.name(QStringLiteral("vamo-system"), "x"), QStringLiteral("Система"));
}

TEST_F(ContactNamesStoreTest, AliasSnapshotOnlyOfTheAuthenticatedOwnersSession)
{
    signIn("me");
    const auto snapshot = ContactAliasSnapshot080::fromRevision(ContactAliasRevision080::fromDecimal("1"),
                                                                {ContactAliasEntry080::fromUserId("u1", "Псевдоним")});
    // The last field is the cache's generation at this sign-in; a snapshot whose session has an
    // older one is not applied.
    const ContactAliasSession080 session{QStringLiteral("me"), 1, cache.scope().generation};
    struct Case {
        const char* what;
        bool enabled;
        ContactAliasSession080 session;
        std::optional<QString> authenticated;
        bool kept;
    };
    const Case cases[] = {
        {"current session", true, session, QStringLiteral("me"), true},
        {"disabled", false, session, QStringLiteral("me"), false},
        {"another authenticated owner", true, session, QStringLiteral("other"), false},
        {"older ownership revision", true, {QStringLiteral("me"), 1, session.ownershipRevision - 1},
         QStringLiteral("me"), false},
    };
    // The rows run in order on one store. The first sets the alias and the second must remove it
    // again: unlike a refused setAliases080, a snapshot that may not be applied clears the aliases
    // already held.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store.applyAliasSnapshot080(snapshot, c.enabled, c.session, c.authenticated);
        EXPECT_EQ(store.name(QStringLiteral("u1"), "Сервер"), c.kept ? "Псевдоним" : "Сервер");
    }
    // Without an owner, even the snapshot that the first row accepted leaves no aliases.
    store.reset();
    store.applyAliasSnapshot080(snapshot, true, session, QStringLiteral("me"));
    EXPECT_TRUE(store.aliases080().isEmpty());
}

TEST_F(ContactNamesStoreTest, AnotherUserStartsFromTheirRememberedNames)
{
    cache.setUser(QStringLiteral("me"));
    cache.whenLoaded().waitForFinished();
    // Holds one usable pair of each kind. The match with an empty id and the names that are empty,
    // null or an array must be skipped without losing the good ones.
    remember("me", {match("u1", "+79001234567"), match("", "+79000000000")},
             JSONValue::object({{"u1", "Книга"}, {"u2", ""}, {"u3", nullptr}, {"u4", JSONValue::array({"x"})}}));
    QSignalSpy names(&store, &ContactNamesStore::namesChanged);
    QSignalSpy phones(&store, &ContactNamesStore::matchedPhonesChanged);
    store.setUser(QStringLiteral("me"));
    EXPECT_EQ(store.names(), (Names{{"u1", "Книга"}}));
    // Phones are held by key, without the "+".
    EXPECT_EQ(store.matchedPhones(), (Names{{"79001234567", "u1"}}));
    EXPECT_GE(names.count(), 1);

    // The same user with the book granted: nothing moves.
    names.clear();
    phones.clear();
    const qint64 generation = store.generation();
    store.setUser(QStringLiteral("me"));
    EXPECT_EQ(names.count(), 0);
    EXPECT_EQ(store.generation(), generation);

    // Another user whose cache is not loaded yet: empty maps, observers told even so.
    store.setUser(QStringLiteral("other"));
    EXPECT_TRUE(store.names().isEmpty());
    EXPECT_TRUE(store.matchedPhones().isEmpty());
    EXPECT_GE(names.count(), 1);
    EXPECT_GE(phones.count(), 1);
    // The maps are already empty at this point, yet the change of user is announced again.
    store.setUser(QStringLiteral("third"));
    EXPECT_GE(names.count(), 2);
}

TEST_F(ContactNamesStoreTest, RememberedNamesWithNothingUsableAnnounceOnlyTheEmptying)
{
    cache.setUser(QStringLiteral("me"));
    cache.whenLoaded().waitForFinished();
    remember("me", {}, JSONValue::object({{"u2", ""}, {"u3", nullptr}}));
    QSignalSpy names(&store, &ContactNamesStore::namesChanged);
    store.setUser(QStringLiteral("me"));
    EXPECT_TRUE(store.names().isEmpty());
    // Exactly one signal: the change of user empties the map, and a load that yields no name adds
    // no second one.
    EXPECT_EQ(names.count(), 1);
}

TEST_F(ContactNamesStoreTest, DeniedBookForgetsTheOwnersNamesAndTheirCache)
{
    signInRemembering({match("u1", "+79001234567")}, JSONValue::object({{"u1", "Книга"}}));
    ASSERT_TRUE(store.setAliases080({{"u2", "Псевдоним"}}, "me"));
    book->access = PhoneBookAccess::denied;
    // The check itself does the forgetting, in memory and in the cache, with no refresh needed.
    store.validatePermission();
    EXPECT_TRUE(store.names().isEmpty());
    EXPECT_TRUE(store.matchedPhones().isEmpty());
    EXPECT_EQ(cache.read(ContactNamesStore::namesKey), std::nullopt);
    EXPECT_EQ(cache.read(ContactNamesStore::matchesKey), std::nullopt);
    // The aliases are not the phone book's.
    EXPECT_EQ(store.name(QStringLiteral("u2"), "Сервер"), QStringLiteral("Псевдоним"));
    // With the book denied, a refresh gives up before reading it, which the read count confirms.
    EXPECT_EQ(runTask(store.refresh()), std::nullopt);
    EXPECT_EQ(book->reads, 0);
}

TEST_F(ContactNamesStoreTest, ResetForgetsTheOwnerAndTheRememberedEntries)
{
    signInRemembering({match("u1", "+79001234567")}, JSONValue::object({{"u1", "Книга"}}));
    ASSERT_TRUE(store.setAliases080({{"u2", "Псевдоним"}}, "me"));
    // Unlike a denied book, a reset drops the owner and the aliases as well as the names.
    store.reset();
    EXPECT_EQ(store.owner(), std::nullopt);
    EXPECT_TRUE(store.names().isEmpty());
    EXPECT_TRUE(store.aliases080().isEmpty());
    EXPECT_EQ(cache.read(ContactNamesStore::namesKey), std::nullopt);
    EXPECT_EQ(cache.read(ContactNamesStore::matchesKey), std::nullopt);
    EXPECT_EQ(store.name(QStringLiteral("u2"), "Сервер"), QStringLiteral("Сервер"));
    // With no owner there is nobody to refresh for, so the result is empty rather than a list
    // without matches.
    EXPECT_EQ(runTask(store.refresh()), std::nullopt);
}

TEST_F(ContactNamesStoreTest, RefreshNamesMatchedUsersAndRemembersThem)
{
    signIn("me");
    // The first two numbers share the key 79001234567, and the first name wins, trimmed to "Мама".
    // The third becomes 79000000000, is asked, and gets no name because the server does not know
    // it. The fourth has no digits and is never asked.
    book->book = {{"8 (900) 123-45-67", "  Мама "}, {"+7 900 123 45 67", "Другая"}, {"900 000 00 00", "Незнакомый"},
                  {"нет цифр", "Пусто"}};
    server.users = {{"+79001234567", "u-mom"}};
    const auto matches = runTask(store.refresh());
    ASSERT_TRUE(matches);
    EXPECT_EQ(*matches, (std::vector<ContactMatch>{match("u-mom", "+79001234567")}));
    ASSERT_EQ(server.asked.size(), 1u);
    // Numbers are asked once per key, with a "+" in front and in sorted order, not in the order of
    // the book.
    EXPECT_EQ(server.asked[0], (QStringList{"+79000000000", "+79001234567"}));
    EXPECT_EQ(store.names(), (Names{{"u-mom", "Мама"}}));
    EXPECT_EQ(store.matchedPhones(), (Names{{"79001234567", "u-mom"}}));
    EXPECT_EQ(cachedMatches(), *matches);
    EXPECT_EQ(cache.read(ContactNamesStore::namesKey), JSONValue::object({{"u-mom", "Мама"}}));
    EXPECT_EQ(store.name(QStringLiteral("u-mom"), "Сервер"), QStringLiteral("Мама"));
}

TEST_F(ContactNamesStoreTest, BookWithoutDigitsRemembersNoMatches)
{
    signInRemembering({match("u1", "+79001234567")}, JSONValue::object({{"u1", "Книга"}}));
    book->book = {{"нет", "Кто-то"}};
    const auto matches = runTask(store.refresh());
    // An empty list is a completed refresh and differs from nullopt, which means that no result
    // was produced.
    ASSERT_TRUE(matches);
    EXPECT_TRUE(matches->empty());
    EXPECT_TRUE(server.asked.empty());
    EXPECT_TRUE(store.names().isEmpty());
    EXPECT_TRUE(store.matchedPhones().isEmpty());
    // The old matches are overwritten with an empty array, whereas a denied book removes the entry
    // altogether.
    EXPECT_EQ(cache.read(ContactNamesStore::matchesKey), JSONValue(JSONArray()));
}

TEST_F(ContactNamesStoreTest, UnreadableBookChangesNothing)
{
    signInRemembering({match("u1", "+79001234567")}, JSONValue::object({{"u1", "Книга"}}));
    book->unreadable = true;
    // A failed read ends the refresh without a result. It does not count as an empty book, which
    // would have wiped the remembered names.
    EXPECT_EQ(runTask(store.refresh()), std::nullopt);
    EXPECT_EQ(store.names(), (Names{{"u1", "Книга"}}));
    EXPECT_EQ(cachedMatches().size(), 1u);
    // Not left marked as running.
    book->unreadable = false;
    book->book = {{"+79001234567", "Книга"}};
    server.users = {{"+79001234567", "u1"}};
    // A refresh asked for while another is marked as running returns nullopt, so a result here
    // shows that the failure cleared the mark.
    EXPECT_TRUE(runTask(store.refresh()));
}

TEST_F(ContactNamesStoreTest, ManyNumbersAreAskedInOrderedChunks)
{
    signIn("me");
    // Gives "+1000000" up to "+1004499". The padding makes all numbers equally long, so text order
    // is also numeric order.
    for (int i = 0; i < 4500; ++i)
        book->book.push_back({QStringLiteral("+1%1").arg(i, 6, 10, QChar(u'0')), QStringLiteral("Имя")});
    book->book.push_back(book->book.front()); // a repeated number is asked once
    ASSERT_TRUE(runTask(store.refresh()));
    ASSERT_EQ(server.asked.size(), 3u);
    // A chunk holds at most 2000 numbers, so 4500 split into 2000, 2000 and 500.
    EXPECT_EQ(server.asked[0].size(), 2000);
    EXPECT_EQ(server.asked[1].size(), 2000);
    EXPECT_EQ(server.asked[2].size(), 500);
    QStringList all = server.asked[0] + server.asked[1] + server.asked[2];
    QStringList sorted = all;
    std::sort(sorted.begin(), sorted.end());
    // The order holds across the chunks and not just inside one, so the sorting comes before the
    // split.
    EXPECT_EQ(all, sorted);
    EXPECT_EQ(all.front(), QStringLiteral("+1000000"));
}

TEST_F(ContactNamesStoreTest, FailedChunkGivesTheRememberedMatches)
{
    const std::vector<ContactMatch> old{match("u-old", "+10000001")};
    signInRemembering(old, JSONValue::object({}));
    // Numbers run from "+10000000", so index 1 is the remembered "+10000001" with the name "Имя
    // 1", and index 2 is the number the server knows. Both fall into the first chunk.
    for (int i = 0; i < 4500; ++i)
        book->book.push_back({QStringLiteral("+1%1").arg(i, 7, 10, QChar(u'0')), QStringLiteral("Имя %1").arg(i)});
    server.users = {{"+10000002", "u-new"}};
    server.failAt = 1;
    const auto matches = runTask(store.refresh());
    ASSERT_TRUE(matches);
    // A failed lookup still gives a result, the matches from the cache. Those of the chunks that
    // succeeded are not mixed in.
    EXPECT_EQ(*matches, old);
    // The failure of the second chunk stops the run, so the third is never asked.
    EXPECT_EQ(server.asked.size(), 2u);
    EXPECT_EQ(cachedMatches(), old);
    // The remembered match follows the fresh book; the first chunk's match is dropped.
    EXPECT_EQ(store.names(), (Names{{"u-old", "Имя 1"}}));
}

TEST_F(ContactNamesStoreTest, RequestsDuringARunYieldOneMoreRun)
{
    signIn("me");
    book->book = {{"+79001234567", "Мама"}};
    book->gate = SharedTask();
    // The coroutine runs at once up to its first wait, so this refresh is already inside the
    // book's read when the next two are asked for.
    auto first = store.refresh();
    EXPECT_EQ(runTask(store.refresh()), std::nullopt);
    EXPECT_EQ(runTask(store.refresh()), std::nullopt);
    EXPECT_EQ(book->reads, 1);
    // The copy shares its state with the one the read waits on, so finishing it releases that
    // read. Resetting the book's own gate lets the follow-up run read without waiting.
    const SharedTask gate = *book->gate;
    book->gate.reset();
    gate.finish();
    EXPECT_TRUE(runTask(std::move(first)));
    settle();
    // Two requests during the run are merged into one further run, which leaves nothing queued
    // after it.
    EXPECT_EQ(book->reads, 2);
    settle();
    EXPECT_EQ(book->reads, 2);
}

TEST_F(ContactNamesStoreTest, TheFollowUpRunPublishesTheMatchesItFound)
{
    signIn("me");
    book->book = {{"+79001234567", "Мама"}};
    server.users = {{"+79001234567", "u-mom"}};
    QSignalSpy published(&store, &ContactNamesStore::matchesChanged);
    std::optional<std::vector<ContactMatch>> second;
    // The book changes while the server answers; the caller of that refresh hears nothing back.
    server.meanwhile = [this, &second] {
        book->book.push_back({"+79007654321", "Серёжа"});
        server.users.insert("+79007654321", "u-son");
        // This refresh starts inside the lookup of the first one, so it only marks that another
        // run is needed and returns nullopt.
        second = runTask(store.refresh());
    };
    ASSERT_TRUE(runTask(store.refresh()));
    EXPECT_EQ(second, std::nullopt);
    settle();
    EXPECT_EQ(server.asked.size(), 2u);
    EXPECT_EQ(book->reads, 2);
    // The matches come in the order of the sorted numbers, so the user of "+79007654321" is
    // second.
    ASSERT_EQ(store.matches().size(), 2u);
    EXPECT_EQ(store.matches()[1].id, QStringLiteral("u-son"));
    EXPECT_GE(published.count(), 2);
    // Denied: the matches go with the names.
    book->access = PhoneBookAccess::denied;
    store.validatePermission();
    EXPECT_TRUE(store.matches().empty());
}

TEST_F(ContactNamesStoreTest, SignInChangeDuringTheLookupWritesNothing)
{
    struct Case {
        const char* what;
        std::function<void(ContactNamesStore&, JSONDiskCache&)> meanwhile;
    };
    // Each row moves the sign-in while the lookup is on its way. The first two also change the
    // store's owner, which makes the run void; the last changes the cache alone, which leaves only
    // the cache to refuse the write.
    const Case cases[] = {
        {"another user", [](ContactNamesStore& s, JSONDiskCache& c) {
             c.setUser(QStringLiteral("other"));
             c.whenLoaded().waitForFinished();
             s.setUser(QStringLiteral("other"));
         }},
        {"signed out", [](ContactNamesStore& s, JSONDiskCache& c) {
             s.reset();
             c.setUser(std::nullopt);
         }},
        {"the cache switched alone", [](ContactNamesStore&, JSONDiskCache& c) {
             c.setUser(QStringLiteral("other"));
             c.whenLoaded().waitForFinished();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store.reset();
        signIn("me");
        // Empty entries are written so that any match found for "me" at the end could only come
        // from this run.
        remember("me", {}, JSONValue::object({}));
        book->book = {{"+79001234567", "Мама"}};
        server.users = {{"+79001234567", "u-mom"}};
        server.meanwhile = [this, &c] { c.meanwhile(store, cache); };
        const auto result = runTask(store.refresh());
        // A store whose own owner stayed shows what it found; only the cache refuses the write.
        if (std::string(c.what) != "the cache switched alone") {
            EXPECT_EQ(result, std::nullopt);
            EXPECT_FALSE(store.names().contains("u-mom"));
        }
        // Nothing of the run reached the new user's entries.
        if (cache.currentUser() == QStringLiteral("other")) {
            EXPECT_EQ(cache.read(ContactNamesStore::matchesKey), std::nullopt);
            EXPECT_EQ(cache.read(ContactNamesStore::namesKey), std::nullopt);
        }
        // Returns to the first user to check that the interrupted run did not reach their entries
        // either.
        cache.setUser(QStringLiteral("me"));
        cache.whenLoaded().waitForFinished();
        EXPECT_TRUE(cachedMatches().empty());
    }
}

TEST(ContactPhoneMaps, NamesAndPhonesFromTheBookAndMatches)
{
    // Blank names and numbers without digits give no pair, and of two names for one key the first
    // stays.
    const std::vector<PhoneBookEntry> entries{
        {"8 900 123-45-67", " Мама "}, {"+79001234567", "Вторая"}, {"+7 900 000 00 00", "  "}, {"нет", "Имя"}};
    EXPECT_EQ(ContactPhone::namesByPhone(entries), (ContactPhone::Names{{"79001234567", "Мама"}}));
    // User "b" has no phone and the phone of "c" has only a blank name in the book, so neither is
    // named. Both forms of the number lead "a" to the same key.
    const std::vector<ContactMatch> matches{match("a", "+79001234567"), match("b"), match("c", "+79000000000"),
                                            match("a", "8 900 123 45 67")};
    EXPECT_EQ(ContactPhone::names(entries, matches), (ContactPhone::Names{{"a", "Мама"}}));
    // A match without an id is skipped. For a phone matched twice the later match wins, so "y"
    // replaces "x", the opposite of the rule for names.
    const std::vector<ContactMatch> phones{match("", "+79001234567"), match("x", "+79001234567"),
                                           match("y", "8 900 123 45 67")};
    EXPECT_EQ(ContactPhone::matchedPhones(phones), (ContactPhone::Names{{"79001234567", "y"}}));
}

TEST(ContactPhoneMaps, NamesKeepAByteOrderMark)
{
    // Trimming removes the no-break space, the line separator and the plain space but not the byte
    // order mark. The first name is therefore not blank: the mark alone remains and is kept.
    const std::vector<PhoneBookEntry> entries{{"+7 900 000 00 00", QStringView(u"\uFEFF\u00A0").toString()},
                                              {"+7 900 111 22 33", QString::fromUtf16(u"\u2028Имя\uFEFF ")}};
    EXPECT_EQ(ContactPhone::namesByPhone(entries),
              (ContactPhone::Names{{"79000000000", QStringView(u"\uFEFF").toString()},
                                   {"79001112233", QString::fromUtf16(u"Имя\uFEFF")}}));
}

TEST(ContactMatchJSON, RemembersPresentFieldsOnly)
{
    const ContactMatch bare = match("42");
    // Absent fields are left out of the JSON and not written as null.
    EXPECT_EQ(bare.json(), JSONValue::object({{"id", "42"}}));
    EXPECT_EQ(ContactMatch::fromJSON(bare.json()), bare);
    const ContactMatch full{"1", "login", "Имя", "Фамилия", "Отчество", "Девичья", "/a.png", "+7900"};
    EXPECT_EQ(ContactMatch::fromJSON(full.json()), full);
    // Elements that are no valid match, such as the one with an empty id or the 5, are skipped one
    // by one; a value that is not an array gives an empty list.
    EXPECT_EQ(ContactMatch::listFromJSON(JSONValue::array({full.json(), JSONValue::object({{"id", ""}}), 5})),
              std::vector<ContactMatch>{full});
    EXPECT_TRUE(ContactMatch::listFromJSON(JSONValue::object({})).empty());
}

TEST(ContactMatchNames, FullNameAndLoginLabel)
{
    struct Case {
        ContactMatch match;
        QString name;
        QString login;
    };
    // The parts are trimmed and blank ones skipped. The sixth field follows in brackets when there
    // is a family name, as in "Петрова (Сидорова)", and takes its place without brackets when
    // there is none. Without a login the label is a bare "@".
    const Case cases[] = {
        {ContactMatch{"1", "anna", " Анна ", "Смирнова", {}, {}, {}, {}}, "Анна Смирнова", "@anna"},
        {ContactMatch{"2", {}, "Мария", "Петрова", "Ивановна", "Сидорова", {}, {}}, "Мария Ивановна Петрова (Сидорова)",
         "@"},
        {ContactMatch{"3", {}, "Ольга", {}, {}, "Петрова", {}, {}}, "Ольга Петрова", "@"},
        {ContactMatch{"4", "x", {}, "  ", {}, {}, {}, {}}, "", "@x"},
        // The byte order mark is white space to the names the rest of the system composes.
        {ContactMatch{"5", {}, QStringLiteral("\uFEFF"), QStringLiteral("\uFEFFЛебедева"), {}, {}, {}, {}}, "Лебедева",
         "@"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.match.name(), c.name) << c.match.id.toStdString();
        EXPECT_EQ(c.match.loginLabel(), c.login) << c.match.id.toStdString();
    }
}

// Overrides only the two methods it must, so that currentAccess() and entries() run as the base
// class defines them.
struct NumbersOnly final : PhoneBook {
    bool fail = false;
    QStringList numbers;
    QCoro::Task<PhoneBookAccess> requestAccess() override { co_return PhoneBookAccess::denied; }
    QCoro::Task<QStringList> phoneNumbers() override
    {
        if (fail)
            throw std::runtime_error("unreadable");
        co_return numbers;
    }
};

TEST(PhoneBookDefaults, EntriesAreTheNumbersWithoutNames)
{
    NumbersOnly book;
    // The default access is denied until an implementation says otherwise, yet the default
    // entries() does not check it and still lists the numbers.
    EXPECT_EQ(book.currentAccess(), PhoneBookAccess::denied);
    EXPECT_TRUE(runTask(book.entries()).empty());
    book.numbers = {"+7 900", "123"};
    EXPECT_EQ(runTask(book.entries()), (std::vector<PhoneBookEntry>{{"+7 900", ""}, {"123", ""}}));
    // An error from phoneNumbers() passes through the default entries() and is not turned into an
    // empty list.
    book.fail = true;
    EXPECT_TRUE(test::failureOf(book.entries()));
}

} // namespace
} // namespace qelt
