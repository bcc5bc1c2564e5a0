// The statuses of people the user blocked or reported, and the statuses the user reported,
// leave the account's statuses store as soon as the safety centre says so.
#include "Services/ServicePorts.h"
#include "Services/StatusesWiring.h"

#include "Api/FakeExchange.h"
#include "Harness/TestTask.h"

#include "Account/CurrentUserSource.h"
#include "Api/APIClient.h"
#include "Cache/JSONDiskCache.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "Statuses/StatusesAPI.h"
#include "StatusesStore/StatusesStore.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace qelt {
namespace {

using test::FakeExchange;

// What the safety centre publishes, set by the test.
class FakeSafety final : public QObject, public SafetyPort {
public:
    void wipe() override {}
    // Hands over the current set at once, then again on each block(). The returned connection is
    // empty, so disconnecting it stops nothing: delivery ends only when the context is destroyed.
    QMetaObject::Connection subscribeIDs(QObject* context, std::function<void(const QSet<QString>&)> handler) override
    {
        // Called before it is moved into the list: the moved-from handler could no longer be
        // relied on to hold a callable.
        handler(blocked);
        idHandlers.push_back({context, std::move(handler)});
        return {};
    }
    QMetaObject::Connection subscribeReported(QObject* context,
                                              std::function<void(const QSet<QString>&)> handler) override
    {
        handler(reported);
        reportHandlers.push_back({context, std::move(handler)});
        return {};
    }
    // A status is hidden by its own report key or through its author, blocked or reported. Without
    // an author id only the item's own key counts.
    bool hides(ReportTargetType type, const QString& id, const std::optional<QString>& authorId) const override
    {
        if (reported.contains(ReportKeys::key(type, id)))
            return true;
        return authorId && (blocked.contains(*authorId) || reported.contains(ReportKeys::key(ReportTargetType::user, *authorId)));
    }
    void block(const QString& userId)
    {
        // The set changes before the handlers run, so one that asks hides() in turn already sees
        // the new block. A handler must not subscribe from inside the loop, since growing the
        // vector would invalidate the iteration.
        blocked.insert(userId);
        for (const auto& [context, handler] : idHandlers)
            if (context)
                handler(blocked);
    }
    void report(const QString& key)
    {
        reported.insert(key);
        for (const auto& [context, handler] : reportHandlers)
            if (context)
                handler(reported);
    }

    // Bare user ids such as "u2", while the reported set holds typed keys such as "status:s4" or
    // "user:u5".
    QSet<QString> blocked;
    QSet<QString> reported;
    // The QPointer turns null when its context is destroyed. The entry stays in the list and is
    // skipped.
    std::vector<std::pair<QPointer<QObject>, std::function<void(const QSet<QString>&)>>> idHandlers;
    std::vector<std::pair<QPointer<QObject>, std::function<void(const QSet<QString>&)>>> reportHandlers;
};

class OneUser final : public CurrentUserSource {
public:
    // Empty until setUser() is called; the sharing test below never calls it.
    std::optional<User> user() const override { return m_user; }
    void setUser(const User& user) override { m_user = user; }

private:
    std::optional<User> m_user;
};

StatusItem status(const QString& id, const QString& author)
{
    StatusItem item;
    item.id = id;
    item.kind = QStringLiteral("photo");
    item.videoUrl = QStringLiteral("/uploads/") + id + QStringLiteral(".jpg");
    item.author.id = author;
    return item;
}

QStringList ids(const StatusesStore& store)
{
    // Keeps the store's order, so the comparisons check the order as well as which statuses are
    // left.
    QStringList out;
    for (const StatusItem& item : store.items())
        out << item.id;
    return out;
}

TEST(StatusesSafety, BlockedAndReportedStatusesLeaveTheStoreAtOnce)
{
    QTemporaryDir folder;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    JSONDiskCache cache(folder.filePath(QStringLiteral("cache")));
    // Every request gets an empty list, so the statuses under test come from setState() alone.
    auto exchange = std::make_shared<FakeExchange>(
        [](const APIRequest&, const std::optional<QString>&) { return APIResponse(200, "[]"); });
    APIClient client(exchange, tokens, cache);
    OneUser user;
    User me;
    me.id = QStringLiteral("me");
    user.setUser(me);
    StatusesStore store(StatusesAPI(client), nullptr, user, nullptr, nullptr);
    FakeSafety safety;
    // Attached while both sets are still empty, so the first load below keeps all five statuses.
    StatusesWiring::attachSafety(safety, store);

    store.setState(StatusesStore::State::loaded(
        {status("s1", "u2"), status("s2", "u3"), status("s3", "u2"), status("s4", "u4"), status("s5", "u5")}));
    QCoreApplication::processEvents();
    EXPECT_EQ(ids(store), (QStringList{"s1", "s2", "s3", "s4", "s5"}));

    // A blocked author's statuses, a reported status and a reported person's statuses go.
    const struct {
        const char* name;
        std::function<void()> change;
        // What is left adds up over the cases, which share one store and run in order: blocking u2
        // takes s1 and s3, the report on s4 takes that one, and the report on u5 takes s5, leaving
        // s2.
        QStringList left;
    } cases[] = {
        {"an author blocked", [&] { safety.block(QStringLiteral("u2")); }, {"s2", "s4", "s5"}},
        {"a status reported", [&] { safety.report(QStringLiteral("status:s4")); }, {"s2", "s5"}},
        {"a person reported", [&] { safety.report(QStringLiteral("user:u5")); }, {"s2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        // Lets work posted to the event loop run before the list is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(ids(store), c.left);
    }

    // A page that brings a hidden status again loses it as soon as it is shown.
    store.setState(StatusesStore::State::loaded({status("s2", "u3"), status("s6", "u2")}));
    // u2 is still blocked, so s6 goes by its author although its id was never seen before; s2 by
    // u3 stays.
    QCoreApplication::processEvents();
    EXPECT_EQ(ids(store), (QStringList{"s2"}));
}

TEST(StatusesSafety, AStatusIsSharedOnlyWhileItsStoreListsItAndItsSignInLives)
{
    QTemporaryDir folder;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    JSONDiskCache cache(folder.filePath(QStringLiteral("cache")));
    auto exchange = std::make_shared<FakeExchange>(
        [](const APIRequest&, const std::optional<QString>&) { return APIResponse(200, "[]"); });
    APIClient client(exchange, tokens, cache);
    OneUser user;
    auto store = std::make_unique<StatusesStore>(StatusesAPI(client), nullptr, user, nullptr, nullptr);
    store->setState(StatusesStore::State::loaded({status("s1", "u2"), status("s2", "u3")}));
    // Held by pointer so that the test can end the sign-in while the store lives on.
    auto account = std::make_unique<AccountLifetime::Owner>();

    // The check is a callable that looks at the store and the lifetime anew on each call, so one
    // callable gives different answers below.
    const auto allowed = StatusesWiring::shareStillAllowed(account->lifetime(), *store, QStringLiteral("s1"));
    EXPECT_TRUE(allowed());
    // A default-built lifetime counts as ended: refused even though the store lists s1.
    EXPECT_FALSE(StatusesWiring::shareStillAllowed(AccountLifetime(), *store, QStringLiteral("s1"))());
    // Removed from the feed while the picker is open: the next run is refused.
    store->setState(StatusesStore::State::loaded({status("s2", "u3")}));
    EXPECT_FALSE(allowed());
    // A refusal is not remembered: once s1 is listed again, the same check allows it.
    store->setState(StatusesStore::State::loaded({status("s1", "u2")}));
    EXPECT_TRUE(allowed());
    // The store still lists s1 here, so the refusal comes from the ended sign-in alone.
    account.reset();
    EXPECT_FALSE(allowed());
    // With a lifetime that does not end, the refusal can only come from the store being gone. The
    // check outlives the store it was given, so it has to notice that end before reading any
    // items.
    const auto later = StatusesWiring::shareStillAllowed(AccountLifetime::unended(), *store, QStringLiteral("s1"));
    store.reset();
    EXPECT_FALSE(later());
}

} // namespace
} // namespace qelt
