/*
 * Runs a FormalTreeStore against the fixture's server and counts its GET requests, to pin down
 * when it fetches a family tree and when it keeps the one it has. Events reach the store by two
 * routes: a pushed socket feeding a router, and the bus of the shared context. Fetches end in the
 * event loop, so tests poll with waitFor before they count or compare.
 */
#include "Account/AccountFixture.h"
#include "CommunityKit/CommunityKitFixture.h"

#include "CommunityKit/CommunityBus.h"
#include "CommunityKit/CommunityContext.h"
#include "SocketRouting/SocketEventRouter.h"
#include "TreeStores/FormalTreeStore.h"

#include <QtCore/QJsonArray>
#include <QtCore/QThread>

using namespace qelt;
using namespace qelt::test;

namespace {

class FormalTreeStoreTest : public AccountTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
        // The sizes expected below rest on these 12 persons: 12 layout nodes, and 13 persons after
        // one approved addition.
        server->control("POST", QStringLiteral("/api/__trees/generate"), {{"familyId", "fam"}, {"persons", 12}});
        context = CommunityContext::make(*client, &router);
        store = std::make_unique<FormalTreeStore>(context, TreeAPI(*client), QStringLiteral("fam"));
    }
    // A running total that is never reset here, so later steps compare it with a value taken just
    // before them.
    int treeGets() { return requestCount(QStringLiteral("/api/families/fam/tree"), QStringLiteral("GET")); }

    // Order matters: the router refers to the socket and the context is given the router, so
    // members are destroyed from the store back to the socket.
    PushedSocket socket;
    SocketEventRouter router{socket};
    std::shared_ptr<CommunityContext> context;
    std::unique_ptr<FormalTreeStore> store;
};

// Sleeps at most 300 times 5 ms, about 1.5 s, plus the time spent in spin(). The condition runs
// many times, and once more at the end, so it must have no side effects.
bool waitFor(const std::function<bool()>& done)
{
    for (int i = 0; i < 300 && !done(); ++i) {
        spin();
        QThread::msleep(5);
    }
    return done();
}

} // namespace

TEST_F(FormalTreeStoreTest, LoadFetchesOnceAndLaysTheTreeOut)
{
    EXPECT_FALSE(store->isEmpty()); // nothing known is not empty
    store->load();
    store->load(); // one fetch, not two
    // load() returns before the answer is in; the tree appears only once the event loop has run.
    EXPECT_FALSE(store->tree());
    ASSERT_TRUE(waitFor([&] { return store->tree().has_value() && !store->isLoading(); }));
    EXPECT_EQ(treeGets(), 1);
    ASSERT_TRUE(store->layout());
    EXPECT_EQ(store->layout()->nodes.size(), 12);
    store->load(); // after a success: nothing
    // Gives an unwanted request the chance to go out before the count is read.
    spin();
    EXPECT_EQ(treeGets(), 1);

    // A second store of the family shows the remembered tree at once.
    FormalTreeStore again(context, TreeAPI(*client), QStringLiteral("fam"));
    again.load();
    // Nothing waits between load() and this line, so the tree has to be there without a network
    // round trip.
    EXPECT_EQ(again.tree(), store->tree());
}

TEST_F(FormalTreeStoreTest, EventsOfTheFamilyAndReconnectionsRefetch)
{
    store->load();
    ASSERT_TRUE(waitFor([&] { return treeGets() == 1 && !store->isLoading(); }));
    struct Case {
        const char* name;
        JSONValue data;
        int more;
    };
    // The cases share one store and run in order: the disconnection comes before the connection
    // that must refetch. An event without a familyId, as in "tree:request", counts as meant for
    // this family.
    const std::vector<Case> cases = {
        {"tree:updated", JSONValue::object({{QStringLiteral("familyId"), QStringLiteral("other")}}), 0},
        {"tree:updated", JSONValue::object({{QStringLiteral("familyId"), QStringLiteral("fam")}}), 1},
        {"tree:request", JSONValue::object({}), 1},
        {"socket:disconnected", JSONValue(), 0},
        {"socket:connected", JSONValue(), 1},
        {"family:updated", JSONValue::object({{QStringLiteral("familyId"), QStringLiteral("fam")}}), 0},
    };
    for (const Case& c : cases) {
        const int before = treeGets();
        socket.push(QString::fromLatin1(c.name), c.data);
        ASSERT_TRUE(waitFor([&] { return treeGets() == before + c.more && !store->isLoading(); })) << c.name;
        // With more == 0 the wait above succeeds at once, so this second look is what catches a
        // surplus fetch.
        spin();
        EXPECT_EQ(treeGets(), before + c.more) << c.name;
    }
    // The user's own moderation decision of this family, not of another.
    int before = treeGets();
    context->bus().send(CommunityChange::familyModeration(QStringLiteral("other")));
    context->bus().send(CommunityChange::familyModeration(QStringLiteral("fam")));
    ASSERT_TRUE(waitFor([&] { return treeGets() == before + 1 && !store->isLoading(); }));
}

TEST_F(FormalTreeStoreTest, ARefreshDuringAFetchRunsExactlyOneMore)
{
    server->force(QStringLiteral("/api/families/fam/tree"),
                  answer(200, R"({"persons":[{"id":"a"}],"relations":[]})", QStringLiteral("GET"), 300));
    store->load();
    // The first refresh below must start while this fetch is still running.
    ASSERT_TRUE(waitFor([&] { return store->isLoading(); }));
    runTask(store->refresh());
    runTask(store->refresh());
    // load() makes GET 1, the refresh during it adds GET 2, and the refresh begun after that one
    // returned adds GET 3.
    EXPECT_EQ(treeGets(), 3);
    EXPECT_FALSE(store->isLoading());
}

TEST_F(FormalTreeStoreTest, AFailedFetchKeepsTheTreeAndShowsTheError)
{
    store->load();
    ASSERT_TRUE(waitFor([&] { return store->tree().has_value() && !store->isLoading(); }));
    server->force(QStringLiteral("/api/families/fam/tree"), answer(500, R"({"message":"Сервер занят"})", QStringLiteral("GET")));
    runTask(store->refresh());
    EXPECT_EQ(store->loadError(), QStringLiteral("Сервер занят"));
    EXPECT_TRUE(store->tree());
    // The forced failure served one request, so this refresh succeeds and must clear the error.
    runTask(store->refresh());
    EXPECT_EQ(store->loadError(), std::nullopt);
}

TEST_F(FormalTreeStoreTest, ASubmittedDraftGoesToTheModeratorsAndAnApprovalRefetches)
{
    store->load();
    ASSERT_TRUE(waitFor([&] { return store->tree().has_value() && !store->isLoading(); }));
    TreePersonDraft draft = TreePersonDraft::editing(std::nullopt);
    draft.firstName = QStringLiteral("Оля");
    draft.lastName = QStringLiteral("Петрова");
    runTask(store->submit(draft));
    TreePersonDraft edit = TreePersonDraft::editing(store->tree()->persons.front());
    runTask(store->submit(edit));
    const auto pending = runTask(TreeAPI(*client).pending(QStringLiteral("fam")));
    // Asserted, not just expected, because the lines below index both entries. They come back in
    // the order of submission.
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].kind, QStringLiteral("add_person"));
    EXPECT_EQ(pending[1].kind, QStringLiteral("edit_person"));
    const int before = treeGets();
    // Approved through a separate TreeAPI, so the store learns of it only from the pushed event.
    runTask(TreeAPI(*client).approve(pending[0].id));
    // The server's "tree:updated" arrives over the socket.
    socket.push(QStringLiteral("tree:updated"), JSONValue::object({{QStringLiteral("familyId"), QStringLiteral("fam")}}));
    ASSERT_TRUE(waitFor([&] { return treeGets() == before + 1 && !store->isLoading(); }));
    // 12 generated persons plus the approved one; the edit is still pending and would add nobody.
    EXPECT_EQ(store->tree()->persons.size(), 13u);
}
