/*
 * Checks how MacContacts turns an address book and an account's store into names and matches. Most
 * tests use an in-memory book whose access, entries and timing they set directly; the later ones
 * use a MacPhoneBook that reads real vCard files. In between sits a ContactNamesStore, which reads
 * the book and hands the phones to a lookup; the lookups here build the account id from the phone,
 * so expected ids are known in advance. Cache and store are given their user before the store is
 * attached to the contacts, and results arrive only while the event loop runs.
 */
#include "Contacts/MacContacts.h"
#include "Runtime/MacPhoneBook.h"
#include "Contacts/PhoneBook.h"

#include "Cache/JSONDiskCache.h"
#include "Contacts/ContactNamesStore.h"
#include "Contacts/VCardBook.h"
#include "Harness/TestTask.h"
#include "Settings/UserDefaults.h"
#include "Support/SharedTask.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace qelt {
namespace {

using test::runTask;

// A phone book played by the test. Its fields are read afresh at each call, so a change made
// between two refreshes is seen by the second one without any signal.
struct FakeBook final : PhoneBook {
    PhoneBookAccess access = PhoneBookAccess::denied;
    // What the prompt leaves once answered.
    PhoneBookAccess afterPrompt = PhoneBookAccess::denied;
    std::vector<PhoneBookEntry> book;
    // While set, entries() waits on it, which lets a test look at the state in the middle of a
    // refresh. Empty means no waiting.
    std::optional<SharedTask> gate;
    int prompts = 0;

    PhoneBookAccess currentAccess() const override { return access; }
    // The rows are returned whatever access says: holding back on a denied book is left to the
    // caller.
    QCoro::Task<std::vector<PhoneBookEntry>> entries() override
    {
        if (gate) {
            // Copied before suspending, because a test may reset gate while this coroutine waits;
            // awaiting the member itself would then touch a destroyed object.
            const SharedTask waiting = *gate;
            co_await waiting;
        }
        // A copy: co_return of a member moves it out.
        co_return std::vector<PhoneBookEntry>(book);
    }
    // Stands for a user who answers at once: access takes the value of afterPrompt, so a later
    // currentAccess() agrees with the answer returned here.
    QCoro::Task<PhoneBookAccess> requestAccess() override
    {
        ++prompts;
        access = afterPrompt;
        co_return access;
    }
    QCoro::Task<QStringList> phoneNumbers() override { co_return QStringList(); }
};

// The order of the members matters. The cache lives in dir, the store uses the cache, the book and
// lookupFails, and contacts follows the store, so destruction in reverse order takes contacts
// first and the directory last.
class MacContactsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    JSONDiskCache cache{dir.filePath(QStringLiteral("cache_json"))};
    std::shared_ptr<FakeBook> book = std::make_shared<FakeBook>();
    // Read at each lookup, so changing it in the middle of a test affects the next lookup of the
    // same store.
    bool lookupFails = false;
    // Every phone finds an account whose id is "id" plus the phone: "+79001234567" gives
    // "id+79001234567".
    ContactNamesStore store{book, cache, [this](QStringList phones) -> QCoro::Task<std::vector<ContactMatch>> {
                                if (lookupFails)
                                    throw std::runtime_error("offline");
                                std::vector<ContactMatch> found;
                                for (const QString& phone : phones)
                                    found.push_back(ContactMatch{QStringLiteral("id") + phone, {}, {}, {}, {}, {}, {}, phone});
                                co_return found;
                            }};
    MacContacts contacts{book};

    void SetUp() override
    {
        cache.setUser(QStringLiteral("me"));
        // Waited for here, so that no test starts while the cache is still loading.
        cache.whenLoaded().waitForFinished();
        store.setUser(QStringLiteral("me"));
    }
    // Runs a fixed number of event loop passes, since handling one queued step can post the next.
    // It doesn't wait for anything that takes time; such tests use qWaitFor.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

// Without a store, name() falls back to the server's name given as its second argument. Attaching
// a store starts a refresh by itself: refresh() isn't called here.
TEST_F(MacContactsTest, StartsEmptyAndTakesTheAccountsStore)
{
    EXPECT_EQ(contacts.revision(), 0u);
    EXPECT_TRUE(contacts.matches().empty());
    EXPECT_FALSE(contacts.denied());
    EXPECT_FALSE(contacts.loading());
    EXPECT_EQ(contacts.name(QStringLiteral("u1"), "Сервер"), QStringLiteral("Сервер"));

    book->access = PhoneBookAccess::granted;
    book->book = {{"+79001234567", "Мама"}};
    book->gate = SharedTask();
    contacts.setStore(&store);
    EXPECT_GE(contacts.revision(), 1u);
    EXPECT_TRUE(contacts.loading()) << "a refresh is under way";
    // This copy shares its state with the one entries() awaits, so finishing it wakes the
    // coroutine.
    const SharedTask gate = *book->gate;
    gate.finish();
    settle();
    EXPECT_FALSE(contacts.loading());
    ASSERT_EQ(contacts.matches().size(), 1u);
    EXPECT_EQ(contacts.name(QStringLiteral("id+79001234567"), "Сервер"), QStringLiteral("Мама"));
    EXPECT_FALSE(contacts.denied());
}

// The book stays denied, so the only name in play is the alias, which must reach contacts from the
// store without a refresh.
TEST_F(MacContactsTest, StorePublicationsMoveTheRevision)
{
    contacts.setStore(&store);
    // Lets the changes caused by attaching the store pass before the spy starts; otherwise they
    // could be counted below.
    settle();
    QSignalSpy revision(&contacts, &MacContacts::revisionChanged);
    ASSERT_TRUE(store.setAliases080({{"u1", "Псевдоним"}}, QStringLiteral("me")));
    EXPECT_EQ(revision.count(), 1);
    EXPECT_EQ(contacts.name(QStringLiteral("u1"), "Сервер"), QStringLiteral("Псевдоним"));
    // A store that is no longer the account's is not followed.
    contacts.setStore(nullptr);
    // Cleared after detaching, so that a signal sent by setStore itself isn't mistaken for
    // following the old store.
    revision.clear();
    ASSERT_TRUE(store.setAliases080({{"u1", "Другой"}}, QStringLiteral("me")));
    EXPECT_EQ(revision.count(), 0);
    EXPECT_EQ(contacts.name(QStringLiteral("u1"), "Сервер"), QStringLiteral("Сервер"));
}

// Each case starts from two matches, then changes the access, the book and the lookup and
// refreshes once. The book shrinks from two people to one, so the count tells the outcomes apart:
// 0 is cleared, 1 is read afresh, 2 is the old list kept.
TEST_F(MacContactsTest, RefreshOutcomes)
{
    struct Case {
        const char* what;
        PhoneBookAccess access;
        // Passed to refresh(): whether it may prompt for access.
        bool ask;
        PhoneBookAccess afterPrompt;
        bool failing;
        bool denied;
        size_t matches;
    };
    // In the first case a prompt would have granted access, so ending up denied shows that
    // refresh(false) doesn't ask.
    const Case cases[] = {
        {"never asked: denied", PhoneBookAccess::denied, false, PhoneBookAccess::granted, false, true, 0},
        {"asked and allowed", PhoneBookAccess::denied, true, PhoneBookAccess::granted, false, false, 1},
        {"asked and refused", PhoneBookAccess::denied, true, PhoneBookAccess::denied, false, true, 0},
        {"limited counts as not granted", PhoneBookAccess::limited, false, PhoneBookAccess::limited, false, true, 0},
        {"a failed lookup keeps the last matches", PhoneBookAccess::granted, false, PhoneBookAccess::granted, true,
         false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New for each case, so its state starts over, while the book and the store are shared by
        // all cases.
        MacContacts shown(book);
        book->access = PhoneBookAccess::granted;
        book->book = {{"+79001234567", "Мама"}, {"+79007654321", "Папа"}};
        lookupFails = false;
        shown.setStore(&store);
        settle();
        ASSERT_EQ(shown.matches().size(), 2u);
        book->book = {{"+79001234567", "Мама"}};
        book->access = c.access;
        book->afterPrompt = c.afterPrompt;
        lookupFails = c.failing;
        const quint64 before = shown.revision();
        runTask(shown.refresh(c.ask));
        EXPECT_EQ(shown.denied(), c.denied);
        EXPECT_EQ(shown.matches().size(), c.matches);
        EXPECT_GT(shown.revision(), before);
        // Holds for the failing case too: a lookup that throws must not leave the model loading.
        EXPECT_FALSE(shown.loading());
        // The store reads a limited book like a granted one.
        if (book->access == PhoneBookAccess::denied) {
            EXPECT_TRUE(store.names().isEmpty()) << "the book's names are forgotten";
        }
        shown.setStore(nullptr);
        EXPECT_TRUE(shown.matches().empty()) << "signed out: emptied at once";
        // Lets what is left of this case run out before the next one changes the shared book and
        // lookupFails.
        settle();
    }
}

// The matches are the account's store's: nothing of them stays here once the store goes.
TEST_F(MacContactsTest, TheMatchesGoWithTheAccountsStore)
{
    book->access = PhoneBookAccess::granted;
    book->book = {{"+79001234567", "Мама"}};
    // The fixture's store outlives contacts, so a store that can be destroyed in the middle of the
    // test is needed.
    auto account = std::make_unique<ContactNamesStore>(
        book, cache, [](QStringList phones) -> QCoro::Task<std::vector<ContactMatch>> {
            std::vector<ContactMatch> found;
            for (const QString& phone : phones)
                found.push_back(ContactMatch{QStringLiteral("id") + phone, {}, {}, {}, {}, {}, {}, phone});
            co_return found;
        });
    account->setUser(QStringLiteral("me"));
    contacts.setStore(account.get());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !contacts.loading(); }, 5000));
    ASSERT_EQ(contacts.matches().size(), 1u);
    // The test owns the store and never calls setStore(nullptr), so contacts has to notice the
    // destruction by itself.
    account.reset();
    EXPECT_TRUE(contacts.matches().empty());
    EXPECT_EQ(contacts.name(QStringLiteral("id+79001234567"), "Сервер"), QStringLiteral("Сервер"));
}

// Overlapping refreshes: one that ends early must not clear loading() while another still waits. A
// plain flag reset at the end of each refresh would fail the second check.
TEST_F(MacContactsTest, LoadingLastsUntilTheLastWaitingRefreshEnds)
{
    book->access = PhoneBookAccess::granted;
    book->book = {{"+79001234567", "Мама"}};
    book->gate = SharedTask();
    contacts.setStore(&store);
    EXPECT_TRUE(contacts.loading());
    // A second refresh while the first waits: the store answers it at once with nothing.
    runTask(contacts.refresh(false));
    EXPECT_TRUE(contacts.loading()) << "the first refresh still waits";
    // Copied before the member is reset, as nothing else here could finish the gate afterwards.
    // With the member empty, a later entries() doesn't wait.
    const SharedTask gate = *book->gate;
    book->gate.reset();
    gate.finish();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !contacts.loading(); }, 5000));
    settle();
    EXPECT_EQ(contacts.matches().size(), 1u);
}

// QSaveFile writes to a temporary file and renames it over path on commit, so a reader never meets
// half a book, and a replaced file is a new one under the old name. A failed ASSERT leaves only
// this function; the calling test goes on.
void writeAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    ASSERT_TRUE(file.commit());
}

// One vCard, so two results joined with + make a book of two people. The values go in unescaped: a
// name with a comma, semicolon or line break would need escaping first.
QByteArray card(const QByteArray& name, const QByteArray& phone)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name + "\r\nTEL:" + phone + "\r\nEND:VCARD\r\n";
}

PhoneBookSource vcard(const QString& path)
{
    PhoneBookSource source;
    source.kind = PhoneBookSource::Kind::vcard;
    source.path = path;
    return source;
}

// With neither settings nor a prompt set, requestAccess() answers denied instead of waiting for an
// answer that can't come.
TEST(MacPhoneBook, NothingIsReadBeforeTheUserChoseAFile)
{
    MacPhoneBook book;
    EXPECT_EQ(book.currentAccess(), PhoneBookAccess::denied);
    EXPECT_FALSE(book.isConnected());
    EXPECT_EQ(runTask(book.requestAccess()), PhoneBookAccess::denied);
    EXPECT_TRUE(runTask(book.entries()).empty());

    UserDefaults defaults(UserDefaults::inMemory);
    book.setDefaults(&defaults);
    int prompts = 0;
    // Captured by reference, so the prompt answers with what it holds at that moment: first
    // nothing, which is a refusal, later the chosen file.
    std::optional<PhoneBookSource> answer;
    book.setPrompt([&](MacPhoneBook::Answer answered) {
        ++prompts;
        answered(answer);
    });
    // "Не сейчас": declined, and not asked again by itself.
    EXPECT_EQ(runTask(book.requestAccess()), PhoneBookAccess::denied);
    EXPECT_EQ(runTask(book.requestAccess()), PhoneBookAccess::denied);
    EXPECT_EQ(prompts, 1);
    // Two facts are kept: that a decision was made and that it names no source. Without the first,
    // a refusal would look like never having been asked.
    EXPECT_TRUE(defaults.boolValue(PhoneBookSource::decisionKey));
    EXPECT_EQ(PhoneBookSource::stored(defaults).kind, PhoneBookSource::Kind::none);
    // Asked on purpose, the user picks a file.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.vcf"));
    writeAtomically(path, card("Мама", "+79001234567"));
    answer = vcard(path);
    // askAgain() goes past the stored decision that keeps requestAccess() quiet.
    EXPECT_TRUE(runTask(book.askAgain()));
    EXPECT_TRUE(book.isConnected());
    EXPECT_EQ(book.currentAccess(), PhoneBookAccess::granted);
    EXPECT_EQ(runTask(book.entries()), (std::vector<PhoneBookEntry>{{"+79001234567", "Мама"}}));
    // Remembered: another start reads the same file without asking.
    MacPhoneBook later;
    later.setDefaults(&defaults);
    EXPECT_EQ(later.source(), vcard(path));
    EXPECT_EQ(later.currentAccess(), PhoneBookAccess::granted);
}

// Whatever doesn't give a known kind with an absolute path counts as no source. The three maps
// break one thing each: a relative path, an unknown kind, a missing path.
TEST(MacPhoneBook, RefusesAStoredSourceThatIsNotAnAbsoluteFile)
{
    UserDefaults defaults(UserDefaults::inMemory);
    for (const QVariantMap& stored : {QVariantMap{{"kind", "vcard"}, {"path", "relative/book.vcf"}},
                                      QVariantMap{{"kind", "carrier-pigeon"}, {"path", "/tmp/book.vcf"}},
                                      QVariantMap{{"kind", "vcard"}}}) {
        defaults.set(PhoneBookSource::key, UserDefaults::Value(stored));
        EXPECT_EQ(PhoneBookSource::stored(defaults).kind, PhoneBookSource::Kind::none);
    }
    // A value of the wrong type, a string in place of the map, must end the same way.
    defaults.set(PhoneBookSource::key, QStringLiteral("vcard"));
    EXPECT_EQ(PhoneBookSource::stored(defaults).kind, PhoneBookSource::Kind::none);
}

// Runs the whole chain on a real file. refresh() is never called, so each change below arrives
// only because the book follows its file.
TEST(MacPhoneBook, FollowsTheFileThroughEditsReplacementAndRemoval)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.vcf"));
    writeAtomically(path, card("Мама", "+79001234567"));
    UserDefaults defaults(UserDefaults::inMemory);
    auto book = std::make_shared<MacPhoneBook>();
    book->setDefaults(&defaults);
    runTask(book->choose(vcard(path)));

    JSONDiskCache cache(dir.filePath(QStringLiteral("cache_json")));
    cache.setUser(QStringLiteral("me"));
    cache.whenLoaded().waitForFinished();
    ContactNamesStore store(book, cache, [](QStringList phones) -> QCoro::Task<std::vector<ContactMatch>> {
        std::vector<ContactMatch> found;
        for (const QString& phone : phones)
            found.push_back(ContactMatch{QStringLiteral("u") + phone, {}, {}, {}, {}, {}, {}, phone});
        co_return found;
    });
    store.setUser(QStringLiteral("me"));
    MacContacts contacts(book);
    contacts.setStore(&store);
    const QString mom = QStringLiteral("u+79001234567");
    // Asserted, as the next stage waits for a change away from this one and would mean nothing if
    // it had never been reached.
    ASSERT_TRUE(QTest::qWaitFor([&] { return contacts.name(mom, "Сервер") == QStringLiteral("Мама"); }, 5000));
    EXPECT_EQ(contacts.matches().size(), 1u);

    // An editor that saves by replacing the file: the new name arrives without a refresh of ours.
    writeAtomically(path, card("Мамочка", "+79001234567") + card("Серёжа", "+79007654321"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return contacts.name(mom, "Сервер") == QStringLiteral("Мамочка"); }, 5000));
    // Waited for separately: the name comes from the book, but the second match also needs the
    // lookup, so they may arrive apart.
    EXPECT_TRUE(QTest::qWaitFor([&] { return contacts.matches().size() == 2; }, 5000));
    // Once more: the watch survived the replacement.
    writeAtomically(path, card("Мама", "+79001234567"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return contacts.name(mom, "Сервер") == QStringLiteral("Мама"); }, 5000));

    // Gone: nothing can be read, the book's names and matches go.
    ASSERT_TRUE(QFile::remove(path));
    // For contacts a removed file is the same as a refusal; missing() on the book tells the two
    // apart.
    ASSERT_TRUE(QTest::qWaitFor([&] { return contacts.denied(); }, 5000));
    EXPECT_TRUE(book->missing());
    // Chosen but gone: still connected, so the stories never take it for an empty book.
    EXPECT_TRUE(book->isConnected());
    EXPECT_EQ(contacts.name(mom, "Сервер"), QStringLiteral("Сервер"));
    EXPECT_TRUE(contacts.matches().empty());
    // Back: read again.
    writeAtomically(path, card("Мама", "+79001234567"));
    // For a while nothing existed at this path, so a watch bound to the removed file alone
    // wouldn't notice the new one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return contacts.name(mom, "Сервер") == QStringLiteral("Мама"); }, 5000));
    EXPECT_FALSE(contacts.denied());
    EXPECT_FALSE(book->missing());
}

TEST(MacPhoneBook, ThisDesktopHasNoPhoneBookToRead)
{
    MacPhoneBook book;
    EXPECT_EQ(book.currentAccess(), PhoneBookAccess::denied);
    EXPECT_EQ(runTask(book.requestAccess()), PhoneBookAccess::denied);
    EXPECT_TRUE(runTask(book.entries()).empty());
}

} // namespace
} // namespace qelt
