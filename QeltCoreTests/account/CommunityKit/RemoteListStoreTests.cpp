// The shared list store: remembered answer first, one fetch, coalesced reloads on events,
// reconnection and changes, answers of a superseded load or sign-in dropped.

#include "CommunityKitFixture.h"

#include "Account/CommunityError.h"
#include "Api/APIError.h"
#include "CommunityKit/RemoteListStore.h"

namespace qelt::test {
namespace {

// A fetch under the test's control: each call waits on the gate, then answers the current
// list or throws the current failure.
struct FakeList {
    int fetches = 0;
    QList<QString> answer{QStringLiteral("fresh")};
    std::exception_ptr failure;
    std::optional<QList<QString>> saved;
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    QList<TaskContext> contexts;
};

using Store = RemoteListStore<QString>;

std::unique_ptr<Store> makeStore(std::shared_ptr<FakeList> fake, std::shared_ptr<CommunityContext> context = nullptr,
                                 RemoteListStoreBase::SessionHooks hooks = {})
{
    Store::Fetch fetch = [fake](TaskContext ctx) -> QCoro::Task<QList<QString>> {
        return [](std::shared_ptr<FakeList> f, TaskContext c) -> QCoro::Task<QList<QString>> {
            ++f->fetches;
            f->contexts << c;
            auto gate = f->gate;
            co_await gate->wait();
            if (f->failure)
                std::rethrow_exception(f->failure);
            co_return QList<QString>(f->answer);
        }(fake, ctx);
    };
    Store::Saved saved = [fake](const TaskContext&) { return fake->saved; };
    return std::make_unique<Store>(std::move(fetch), std::move(saved), std::move(context), std::move(hooks));
}

TEST(RemoteListStoreTest, LoadShowsTheRememberedAnswerAndFetchesOnce)
{
    auto fake = std::make_shared<FakeList>();
    fake->saved = QList<QString>{QStringLiteral("remembered")};
    auto store = makeStore(fake);
    EXPECT_EQ(store->state(), FetchState<QList<QString>>::idle());
    store->load();
    EXPECT_EQ(store->items(), fake->saved);
    store->load();
    spin();
    EXPECT_EQ(fake->fetches, 1);
    EXPECT_TRUE(store->isLoading());
    fake->gate->open();
    spin();
    EXPECT_EQ(store->items(), std::optional(QList<QString>{QStringLiteral("fresh")}));
    EXPECT_FALSE(store->isLoading());
    EXPECT_TRUE(store->fetchedOnce());
    store->load();
    spin();
    EXPECT_EQ(fake->fetches, 1);
}

TEST(RemoteListStoreTest, WithoutARememberedAnswerTheStateIsLoading)
{
    auto fake = std::make_shared<FakeList>();
    auto store = makeStore(fake);
    store->load();
    spin();
    EXPECT_FALSE(store->items());
    EXPECT_EQ(store->state(), FetchState<QList<QString>>::loading());
}

TEST(RemoteListStoreTest, FailuresKeepAShownListAndWordAnEmptyOne)
{
    struct Case {
        bool shown;
        std::exception_ptr failure;
        std::optional<QString> error;
    };
    const Case cases[] = {
        {false, std::make_exception_ptr(CommunityError::notFound()), QStringLiteral("Запись не найдена")},
        {false, std::make_exception_ptr(APIError::http(500, JSONValue::object({{"message", "Сбой"}}))),
         QStringLiteral("Сбой")},
        {true, std::make_exception_ptr(CommunityError::notFound()), QStringLiteral("Запись не найдена")},
        // A cancelled request leaves no text.
        {false, std::make_exception_ptr(CancellationError()), std::nullopt},
    };
    for (const Case& c : cases) {
        auto fake = std::make_shared<FakeList>();
        if (c.shown)
            fake->saved = QList<QString>{QStringLiteral("old")};
        fake->failure = c.failure;
        fake->gate->open();
        auto store = makeStore(fake);
        store->load();
        spin();
        EXPECT_EQ(store->loadError(), c.error);
        EXPECT_FALSE(store->isLoading());
        if (c.shown)
            EXPECT_EQ(store->state(), FetchState<QList<QString>>::loaded({QStringLiteral("old")}));
        else if (c.error)
            EXPECT_EQ(store->state(), FetchState<QList<QString>>::failed(*c.error));
        else
            EXPECT_EQ(store->state(), FetchState<QList<QString>>::idle());
    }
}

TEST(RemoteListStoreTest, EventsAndReconnectionReloadByTheRules)
{
    PushedSocket socket;
    SocketEventRouter router(socket);
    auto fake = std::make_shared<FakeList>();
    fake->gate->open();
    auto store = makeStore(fake);
    store->reloadOnEvents(router, [](const CommunityEvent& event) {
        return event.kind == CommunityEvent::Kind::eventNew || event.kind == CommunityEvent::Kind::eventUpdated;
    });
    // Never shown: a reconnection does not reload it.
    socket.reconnect();
    spin();
    EXPECT_EQ(fake->fetches, 0);
    store->load();
    spin();
    ASSERT_EQ(fake->fetches, 1);
    socket.push(QStringLiteral("family:updated"));
    spin();
    EXPECT_EQ(fake->fetches, 1);
    socket.reconnect();
    spin();
    EXPECT_EQ(fake->fetches, 2);
    // A burst during a fetch gives one more fetch.
    fake->gate->close();
    socket.push(QStringLiteral("event:new"));
    spin();
    ASSERT_EQ(fake->fetches, 3);
    for (int i = 0; i < 100; ++i)
        socket.push(QStringLiteral("event:updated"), JSONValue::object({{"eventId", "e1"}}));
    spin();
    fake->gate->open();
    spin();
    EXPECT_EQ(fake->fetches, 4);
}

TEST(RemoteListStoreTest, BusChangesReloadOnlyWhenTheTestAccepts)
{
    auto context = std::make_shared<CommunityContext>(nullptr, nullptr, std::nullopt);
    auto fake = std::make_shared<FakeList>();
    fake->gate->open();
    auto store = makeStore(fake, context);
    store->reloadOn(context->bus(), [](const CommunityChange& c) { return c.is<CommunityChange::Events>(); });
    context->publish(CommunityChange::polls());
    spin();
    EXPECT_EQ(fake->fetches, 0);
    context->publish(CommunityChange::events());
    spin();
    EXPECT_EQ(fake->fetches, 1);
}

TEST(RemoteListStoreTest, ResetDuringAFetchDropsItsAnswer)
{
    auto fake = std::make_shared<FakeList>();
    auto store = makeStore(fake);
    store->load();
    spin();
    store->markBusy(QStringLiteral("x"));
    store->resetList();
    EXPECT_TRUE(store->busyIds().isEmpty());
    fake->gate->open();
    spin();
    EXPECT_FALSE(store->items());
    EXPECT_FALSE(store->loadError());
    EXPECT_FALSE(store->isLoading());
}

TEST(RemoteListStoreTest, RefreshReturnsAfterTheRerunItAskedFor)
{
    auto fake = std::make_shared<FakeList>();
    auto store = makeStore(fake);
    store->refreshSoon();
    spin();
    bool done = false;
    [](Store* s, bool* finished) -> QCoro::Task<void> {
        co_await s->refresh();
        *finished = true;
    }(store.get(), &done);
    fake->answer = {QStringLiteral("second")};
    EXPECT_FALSE(done);
    fake->gate->open();
    spin();
    EXPECT_TRUE(done);
    EXPECT_EQ(fake->fetches, 2);
    EXPECT_EQ(store->items(), std::optional(QList<QString>{QStringLiteral("second")}));
}

TEST(RemoteListStoreTest, BusyIdsStayUntilTheLastMarkClears)
{
    auto store = makeStore(std::make_shared<FakeList>());
    int changes = 0;
    QObject::connect(store.get(), &RemoteListStoreBase::busyIdsChanged, [&changes] { ++changes; });
    const QString id = QStringLiteral("e1");
    store->markBusy(id); // an answer
    store->markBusy(id); // an archive meanwhile
    store->clearBusy(id);
    EXPECT_TRUE(store->busyIds().contains(id));
    EXPECT_TRUE(store->isBusy(id));
    store->clearBusy(id);
    EXPECT_FALSE(store->busyIds().contains(id));
    store->clearBusy(id); // no count below zero
    store->markBusy(id);
    EXPECT_TRUE(store->isBusy(id));
    EXPECT_EQ(changes, 3);
}

TEST(RemoteListStoreTest, AnEndedAccountDropsAnswersAndStopsRequests)
{
    auto context = std::make_shared<CommunityContext>(nullptr, nullptr, APIRequestSession{});
    auto fake = std::make_shared<FakeList>();
    auto store = makeStore(fake, context);
    store->load();
    spin();
    ASSERT_EQ(fake->fetches, 1);
    // The request carries the account's sign-in and its cancellation.
    ASSERT_TRUE(fake->contexts.front().session);
    context->end();
    EXPECT_TRUE(fake->contexts.front().isCancelled());
    fake->gate->open();
    spin();
    EXPECT_FALSE(store->items());
    store->refreshSoon();
    store->load();
    spin();
    EXPECT_EQ(fake->fetches, 1);
    EXPECT_THROW(store->checkCurrent(), CancellationError);
}

// The account's scope ends before its community container ends the context: from then on
// answers are dropped and nothing more is asked.
TEST(RemoteListStoreTest, AnAnswerAfterTheAccountScopeEndedIsDropped)
{
    AccountLifetime::Owner scope;
    auto context = std::make_shared<CommunityContext>(nullptr, nullptr, APIRequestSession{}, scope.lifetime());
    auto fake = std::make_shared<FakeList>();
    auto store = makeStore(fake, context);
    store->load();
    spin();
    ASSERT_EQ(fake->fetches, 1);
    EXPECT_TRUE(context->isCurrent());
    EXPECT_FALSE(fake->contexts.front().isCancelled());
    scope.end();
    EXPECT_FALSE(context->isCurrent());
    EXPECT_TRUE(fake->contexts.front().isCancelled());
    EXPECT_TRUE(context->taskContext().isCancelled());
    fake->gate->open();
    spin();
    EXPECT_FALSE(store->items());
    store->refreshSoon();
    spin();
    EXPECT_EQ(fake->fetches, 1);
    EXPECT_THROW(store->checkCurrent(), CancellationError);
}

TEST(RemoteListStoreTest, ABoundSignInThatStopsBeingCurrentDropsTheAnswer)
{
    bool current = true;
    RemoteListStoreBase::SessionHooks hooks;
    hooks.capture = [] { return std::optional(APIRequestSession{}); };
    hooks.isCurrent = [&current](const APIRequestSession&) { return current; };
    auto fake = std::make_shared<FakeList>();
    auto store = makeStore(fake, nullptr, hooks);
    store->load();
    spin();
    current = false;
    fake->gate->open();
    spin();
    EXPECT_FALSE(store->items());
    EXPECT_TRUE(store->isLoading()); // left to whoever superseded it
}

} // namespace
} // namespace qelt::test
