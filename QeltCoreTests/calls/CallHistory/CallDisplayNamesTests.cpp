/*
 * Checks when a snapshot of contact names taken from a store holds names and when it is empty.
 * Each case builds its own cache, phone book and store, signs in, then changes the sign-in or the
 * book's access and compares the snapshot with the expected map. Names come out only with a
 * signed-in user, granted or limited access, and names written to the cache beforehand.
 */
#include "CallHistory/CallDisplayNames.h"

#include "Contacts/ContactNamesStore.h"
#include "Contacts/PhoneBook.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace qelt {
namespace {

struct SwitchableBook final : PhoneBook {
    // Read again at every call, so a test can change the permission after the store has been
    // built.
    PhoneBookAccess access = PhoneBookAccess::granted;
    PhoneBookAccess currentAccess() const override { return access; }
    QCoro::Task<PhoneBookAccess> requestAccess() override { co_return access; }
    QCoro::Task<QStringList> phoneNumbers() override { co_return QStringList(); }
};

TEST(CallDisplayNamesSnapshot, TheStoresNamesOnlyWhileTheyMayBeUsed)
{
    struct Case {
        const char* what;
        bool signedIn;
        PhoneBookAccess access;
        bool remembered;
        CallDisplayNames::Names expected;
    };
    const CallDisplayNames::Names names{{"u1", "Мама"}, {"u2", "Папа"}};
    const Case cases[] = {
        {"owner, book granted", true, PhoneBookAccess::granted, true, names},
        {"owner, book limited", true, PhoneBookAccess::limited, true, names},
        {"owner, book denied since", true, PhoneBookAccess::denied, true, {}},
        {"no owner", false, PhoneBookAccess::granted, true, {}},
        {"owner without names", true, PhoneBookAccess::granted, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        JSONDiskCache cache(dir.filePath(QStringLiteral("cache_json")));
        cache.setUser(QStringLiteral("me"));
        cache.whenLoaded().waitForFinished();
        // Written for the same user "me" that the store is given below; without this write the
        // expected map is empty.
        if (c.remembered)
            cache.write(ContactNamesStore::namesKey, JSONValue::object({{"u1", "Мама"}, {"u2", "Папа"}}),
                        QStringLiteral("me"), std::nullopt);
        auto book = std::make_shared<SwitchableBook>();
        ContactNamesStore store(book, cache, {});
        store.setUser(QStringLiteral("me"));
        // The case without an owner still signs in first, so the store has to give up names it
        // already had.
        if (!c.signedIn)
            store.setUser(std::nullopt);
        // The names stay in the map until the permission is checked again.
        book->access = c.access;
        EXPECT_EQ(CallDisplayNames::snapshot(store), c.expected);
    }
}

} // namespace
} // namespace qelt
