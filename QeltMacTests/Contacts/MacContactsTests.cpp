/*
 * Checks how MacContacts follows the signed-in account's ContactNamesStore: its matches, names,
 * denied and loading flags, and the revision that rises with changes. A fake phone book supplies
 * entries and access, a lookup lambda turns phone numbers into matches, and the store joins the
 * two and publishes to MacContacts. The tests attach a store with setStore(), let the event loop
 * run, and detach it with setStore(nullptr).
 */
#include "Contacts/MacContacts.h"
#include "Contacts/MacPhoneBook.h"
#include "Contacts/PhoneBook.h"

#include "Harness/TestTask.h"
#include "Support/SharedTask.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

namespace qelt {
namespace {

using test::runTask;

struct FakeBook final : PhoneBook {
    PhoneBookAccess access = PhoneBookAccess::denied;
    // What the prompt leaves once answered.
    PhoneBookAccess afterPrompt = PhoneBookAccess::denied;
    std::vector<PhoneBookEntry> book;
    std::optional<SharedTask> gate;
    int prompts = 0;

    PhoneBookAccess currentAccess() const override { return access; }
    QCoro::Task<std::vector<PhoneBookEntry>> entries() override
    {
        if (gate) {
            // Copies of a SharedTask share one completion, so the test can finish its own copy.
            // The local copy keeps the wait valid if gate is reassigned meanwhile.
            const SharedTask waiting = *gate;
            co_await waiting;
        }
        co_return book;
    }
    QCoro::Task<PhoneBookAccess> requestAccess() override
    {
        ++prompts;
        // access changes with the answer, so currentAccess() agrees with the prompt afterwards.
        access = afterPrompt;
        co_return access;
    }
    QCoro::Task<QStringList> phoneNumbers() override { co_return QStringList(); }
};

class MacContactsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    JSONDiskCache cache{dir.filePath(QStringLiteral("cache_json"))};
    std::shared_ptr<FakeBook> book = std::make_shared<FakeBook>();
    bool lookupFails = false;
    ContactNamesStore store{book, cache, [this](QStringList phones) -> QCoro::Task<std::vector<ContactMatch>> {
                                // Read at each call, so a test can go offline after a first
                                // successful load. Otherwise every phone is found, with an id made
                                // from it: "+79001234567" gives "id+79001234567".
                                if (lookupFails)
                                    throw std::runtime_error("offline");
                                std::vector<ContactMatch> found;
                                for (const QString& phone : phones)
                                    found.push_back(ContactMatch{QStringLiteral("id") + phone, {}, {}, {}, {}, {}, {}, phone});
                                co_return found;
                            }};
    // Declared last, so it is destroyed before the store it follows.
    MacContacts contacts{book};

    void SetUp() override
    {
        cache.setUser(QStringLiteral("me"));
        // The store is given its user once the cache has finished loading that user's data.
        cache.whenLoaded().waitForFinished();
        store.setUser(QStringLiteral("me"));
    }
    void settle()
    {
        // One handled event may post another, so a single pass could leave a refresh half done.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

TEST_F(MacContactsTest, StartsEmptyAndTakesTheAccountsStore)
{
    EXPECT_EQ(contacts.revision(), 0u);
    EXPECT_TRUE(contacts.matches().empty());
    EXPECT_FALSE(contacts.denied());
    EXPECT_FALSE(contacts.loading());
    EXPECT_EQ(contacts.name(QStringLiteral("u1"), "Сервер"), QStringLiteral("Сервер"));

    book->access = PhoneBookAccess::granted;
    book->book = {{"+79001234567", "Мама"}};
    // Set before setStore(), which starts a refresh: the held read makes loading() observable.
    book->gate = SharedTask();
    contacts.setStore(&store);
    EXPECT_GE(contacts.revision(), 1u);
    EXPECT_TRUE(contacts.loading()) << "a refresh is under way";
    const SharedTask gate = *book->gate;
    gate.finish();
    settle();
    EXPECT_FALSE(contacts.loading());
    ASSERT_EQ(contacts.matches().size(), 1u);
    EXPECT_EQ(contacts.name(QStringLiteral("id+79001234567"), "Сервер"), QStringLiteral("Мама"));
    EXPECT_FALSE(contacts.denied());
}

TEST_F(MacContactsTest, StorePublicationsMoveTheRevision)
{
    contacts.setStore(&store);
    settle();
    // Made after settling, so publications from attaching the store are not counted.
    QSignalSpy revision(&contacts, &MacContacts::revisionChanged);
    ASSERT_TRUE(store.setAliases080({{"u1", "Псевдоним"}}, QStringLiteral("me")));
    EXPECT_EQ(revision.count(), 1);
    EXPECT_EQ(contacts.name(QStringLiteral("u1"), "Сервер"), QStringLiteral("Псевдоним"));
    // A store that is no longer the account's is not followed.
    contacts.setStore(nullptr);
    // Detaching may itself signal, so the count starts again here.
    revision.clear();
    ASSERT_TRUE(store.setAliases080({{"u1", "Другой"}}, QStringLiteral("me")));
    EXPECT_EQ(revision.count(), 0);
    EXPECT_EQ(contacts.name(QStringLiteral("u1"), "Сервер"), QStringLiteral("Сервер"));
}

TEST_F(MacContactsTest, RefreshOutcomes)
{
    struct Case {
        const char* what;
        PhoneBookAccess access;
        bool ask;
        PhoneBookAccess afterPrompt;
        bool failing;
        bool denied;
        size_t matches;
    };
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
        MacContacts shown(book);
        book->access = PhoneBookAccess::granted;
        book->book = {{"+79001234567", "Мама"}, {"+79007654321", "Папа"}};
        lookupFails = false;
        shown.setStore(&store);
        settle();
        ASSERT_EQ(shown.matches().size(), 2u);
        // The book shrinks from two entries to one, so the match count tells the outcomes apart: 1
        // means it was read again, 2 that the old matches were kept, 0 that they were dropped.
        book->book = {{"+79001234567", "Мама"}};
        book->access = c.access;
        book->afterPrompt = c.afterPrompt;
        lookupFails = c.failing;
        // Taken after the first load, so the check below proves that the refresh itself moved the
        // revision, even when the lookup fails.
        const quint64 before = shown.revision();
        runTask(shown.refresh(c.ask));
        EXPECT_EQ(shown.denied(), c.denied);
        EXPECT_EQ(shown.matches().size(), c.matches);
        EXPECT_GT(shown.revision(), before);
        EXPECT_FALSE(shown.loading());
        // The store reads a limited book like a granted one.
        if (book->access == PhoneBookAccess::denied) {
            // access is read after the prompt, so the row that was asked and allowed does not come
            // here; the unasked and the refused rows do.
            EXPECT_TRUE(store.names().isEmpty()) << "the book's names are forgotten";
        }
        shown.setStore(nullptr);
        EXPECT_TRUE(shown.matches().empty()) << "signed out: emptied at once";
        settle();
    }
}

TEST(MacPhoneBook, ThisDesktopHasNoPhoneBookToRead)
{
    MacPhoneBook book;
    EXPECT_EQ(book.currentAccess(), PhoneBookAccess::denied);
    // Asking changes nothing here, and reading without access gives an empty list rather than an
    // error.
    EXPECT_EQ(runTask(book.requestAccess()), PhoneBookAccess::denied);
    EXPECT_TRUE(runTask(book.entries()).empty());
}

} // namespace
} // namespace qelt
