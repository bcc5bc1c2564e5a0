#include "CallHistory/MissedCallsStore.h"

#include "Api/APIError.h"
#include "Harness/TestTask.h"
#include "Realtime/RealtimePorts.h"
#include "Realtime/SocketEvent.h"
#include "SocketRouting/SocketEventRouter.h"
#include "Support/Error.h"
#include "Support/SharedTask.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

using namespace qelt;
using qelt::test::runTask;

namespace {

// A server whose answers the test releases one by one, in any order, while a
// sign-in flag stands for the client's current session.
struct FakeServer {
    struct Pending {
        SharedTask gate;
        std::optional<qint64> value;
        std::exception_ptr failure;
    };
    std::deque<std::shared_ptr<Pending>> pending;
    bool signedIn = true;
    int requests = 0;

    MissedCallsStore::Prepare prepare()
    {
        return [this](std::optional<APIRequestSession>) {
            return MissedCallsStore::RefreshRequest{[this]() { return answer(); }, [this] { return signedIn; }};
        };
    }

    QCoro::Task<qint64> answer()
    {
        ++requests;
        auto slot = std::make_shared<Pending>();
        pending.push_back(slot);
        co_await slot->gate;
        if (slot->failure)
            std::rethrow_exception(slot->failure);
        co_return *slot->value;
    }

    void reply(std::size_t index, qint64 value)
    {
        pending.at(index)->value = value;
        pending.at(index)->gate.finish();
    }
    void fail(std::size_t index, std::exception_ptr failure)
    {
        pending.at(index)->failure = std::move(failure);
        pending.at(index)->gate.finish();
    }
};

class Socket final : public QObject, public SocketEventSource {
public:
    QMetaObject::Connection subscribeEvents(QObject* context, std::function<void(const SocketEvent&)> handler) override
    {
        handlers.push_back(std::move(handler));
        Q_UNUSED(context);
        return {};
    }
    void send(const QString& name)
    {
        SocketEvent event;
        event.name = name;
        for (auto& handler : handlers)
            handler(event);
    }
    std::vector<std::function<void(const SocketEvent&)>> handlers;
};

} // namespace

TEST(MissedCallsStore, CountsAndBadges)
{
    struct Row {
        qint64 answer;
        int count;
        std::optional<QString> badge;
    };
    const std::vector<Row> rows{
        {-3, 0, std::nullopt}, {0, 0, std::nullopt}, {1, 1, "1"},     {5, 5, "5"},
        {98, 98, "98"},        {99, 99, "99+"},      {100, 100, "99+"},
        {250, 250, "99+"},     {100000, 100000, "99+"},
    };
    for (const Row& row : rows) {
        FakeServer server;
        MissedCallsStore store(server.prepare());
        auto task = store.refresh();
        server.reply(0, row.answer);
        runTask(std::move(task));
        EXPECT_EQ(store.count(), row.count) << row.answer;
        EXPECT_EQ(store.badge(), row.badge) << row.answer;
    }
}

TEST(MissedCallsStore, OnlyTheNewestRefreshSetsTheCount)
{
    FakeServer server;
    MissedCallsStore store(server.prepare());
    auto first = store.refresh();
    auto second = store.refresh();
    server.reply(1, 4);
    server.reply(0, 9);
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(store.count(), 4);

    auto late = store.refresh();
    store.reset();
    EXPECT_EQ(store.count(), 0);
    server.reply(2, 6);
    runTask(std::move(late));
    EXPECT_EQ(store.count(), 0);
}

TEST(MissedCallsStore, FailuresClearTheBadgeButCancellationsChangeNothing)
{
    FakeServer server;
    MissedCallsStore store(server.prepare());
    auto seven = store.refresh();
    server.reply(0, 7);
    runTask(std::move(seven));
    ASSERT_EQ(store.count(), 7);

    auto cancelled = store.refresh();
    server.fail(1, std::make_exception_ptr(CancellationError()));
    runTask(std::move(cancelled));
    EXPECT_EQ(store.count(), 7);

    auto dropped = store.refresh();
    server.fail(2, std::make_exception_ptr(APIError::transport(URLErrorCode::cancelled, QStringLiteral("cancelled"))));
    runTask(std::move(dropped));
    EXPECT_EQ(store.count(), 7);

    auto broken = store.refresh();
    server.fail(3, std::make_exception_ptr(APIError::http(500, JSONValue())));
    runTask(std::move(broken));
    EXPECT_EQ(store.count(), 0);
}

TEST(MissedCallsStore, ASignOutDuringTheRequestDropsTheAnswer)
{
    FakeServer server;
    MissedCallsStore store(server.prepare());
    auto seven = store.refresh();
    server.reply(0, 7);
    runTask(std::move(seven));

    auto answered = store.refresh();
    server.signedIn = false;
    server.reply(1, 3);
    runTask(std::move(answered));
    EXPECT_EQ(store.count(), 7);

    auto failed = store.refresh(store.captureRefresh(std::nullopt));
    EXPECT_EQ(server.requests, 2); // prepared for an ended sign-in: not even sent
    runTask(std::move(failed));
    EXPECT_EQ(store.count(), 7);

    server.signedIn = true;
    auto failing = store.refresh();
    server.signedIn = false;
    server.fail(2, std::make_exception_ptr(APIError::http(500, JSONValue())));
    runTask(std::move(failing));
    EXPECT_EQ(store.count(), 7);
}

TEST(MissedCallsStore, TheBadgeComesBackAfterAReconnect)
{
    FakeServer server;
    auto store = std::make_unique<MissedCallsStore>(server.prepare());
    Socket socket;
    SocketEventRouter events(socket);
    store->refreshOnReconnect(events);

    auto blip = store->refresh();
    server.fail(0, std::make_exception_ptr(APIError::transport(URLErrorCode::timedOut, QStringLiteral("lost"))));
    runTask(std::move(blip));
    EXPECT_EQ(store->count(), 0);

    socket.send(SocketEvent::disconnected);
    EXPECT_EQ(server.requests, 1);
    socket.send(SocketEvent::connected);
    ASSERT_EQ(server.requests, 2);
    server.reply(1, 3);
    EXPECT_EQ(store->count(), 3);
    EXPECT_EQ(store->badge(), QStringLiteral("3"));

    // An answer arriving after the store is gone touches nothing.
    socket.send(SocketEvent::connected);
    store.reset();
    server.reply(2, 5);
}

TEST(MissedCallsStore, TheCountingClosureFormIsAlwaysCurrent)
{
    std::unique_ptr<MissedCallsStore> store(MissedCallsStore::fromFetch([]() -> QCoro::Task<qint64> { co_return 12; }));
    QList<int> published;
    QObject::connect(store.get(), &MissedCallsStore::countChanged, [&](int count) { published << count; });
    runTask(store->refresh());
    runTask(store->refresh());
    EXPECT_EQ(store->count(), 12);
    EXPECT_EQ(published, QList<int>{12});
    EXPECT_EQ(store->generation(), 2u);
}
