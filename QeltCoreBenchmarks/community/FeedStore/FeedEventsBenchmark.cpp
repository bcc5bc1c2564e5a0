// 10,000 "comment:new" events into a feed store of 500 posts, routed as the socket
// delivers them, against the bare FeedComment::fromJSON of the same payloads (the
// baseline; the store should cost at most three times it). Interleaved, so both
// meet the same machine load; BM_CommentEventsRatio times both back to back in each
// iteration and reports the median of the per-iteration ratios (`ratio`, bound 3).

#include "Api/FakeExchange.h"

#include "Harness/TestTask.h"

#include "Cache/JSONDiskCache.h"
#include "FeedStore/FeedStore.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "SocketRouting/SocketEventRouter.h"

#include <QtCore/QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>

namespace {

using namespace qelt;

// The feed page builds post ids p0 to p499 from this count and the events draw their post ids
// modulo the same count, so a routed comment always names a post that the page contains. With
// 10,000 events that is about 20 comments per post.
constexpr int postCount = 500;
constexpr int eventCount = 10'000;

// Subscribing here drops the callback and returns an empty connection, so the router gets nothing
// from its source. Events reach it through the benchmarks' own calls to route(), which keeps
// signal delivery out of the timing.
class SilentSource final : public SocketEventSource {
public:
    QMetaObject::Connection subscribeEvents(QObject*, std::function<void(const SocketEvent&)>) override { return {}; }
};

class FixedUser final : public CurrentUserSource {
public:
    std::optional<User> user() const override
    {
        User me;
        me.id = QStringLiteral("u1");
        return me;
    }
    void setUser(const User&) override {}
};

QByteArray feedPage()
{
    QByteArray out = "[";
    for (int i = 0; i < postCount; ++i) {
        // The comma precedes each object except the first, where i is 0, so the joined text stays
        // a valid JSON array.
        out += (i ? "," : "") + QByteArray(R"({"id":"p)") + QByteArray::number(i)
            + R"(","author":{"id":"u2","firstName":"Мария","lastName":"Петрова"},"text":"Запись номер )"
            + QByteArray::number(i) + R"(","familyId":"f1","createdAt":"2024-05-01T10:20:30.123Z",)"
            + R"("_count":{"comments":3,"reactions":2},"reactionGroups":[{"type":"like","count":2}]})";
    }
    return out + "]";
}

const std::vector<SocketEvent>& events()
{
    // Built once, on the first call, and then shared. The fixed seed makes std::mt19937 pick the
    // same sequence of posts in each run, so results can be compared between runs.
    static const std::vector<SocketEvent> list = [] {
        std::mt19937 random(11);
        std::vector<SocketEvent> out;
        out.reserve(eventCount);
        for (int i = 0; i < eventCount; ++i) {
            const QByteArray data = R"({"postId":"p)" + QByteArray::number(int(random() % postCount))
                + R"(","comment":{"id":"c)" + QByteArray::number(i)
                + R"(","author":{"id":"u3","firstName":"Анна","lastName":"Смирнова","avatarUrl":"/uploads/a.jpg"},)"
                  R"("text":"Отличная новость, поздравляю всех!","parentId":null,"createdAt":"2024-05-01T11:00:00.000Z",)"
                  R"("reactionGroups":[],"reactionsCount":0}})";
            // The payload is parsed here, ahead of use, so routing and the bare decode both start
            // from a ready JSONValue and neither is charged for the JSON parse.
            out.push_back(SocketEvent{QStringLiteral("comment:new"), JSONValue::fromData(data), std::nullopt});
        }
        return out;
    }();
    return list;
}

// The stores and the keychain stand-in want the application object the program has.
QCoreApplication& application()
{
    // QCoreApplication keeps a reference to argc and uses argv for its whole life, so both are
    // static like the object itself.
    static int argc = 1;
    static char name[] = "FeedEventsBenchmark";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Member order matters: members are constructed in order of declaration and destroyed in reverse.
// The client is built from the exchange, tokens and cache, and the store from the client, router
// and user, so the store must stay last.
struct Fixture {
    Fixture()
        : exchange(std::make_shared<test::FakeExchange>([](const APIRequest& request, const std::optional<QString>&) {
              // The feed request gets the 500 posts; any other path gets a successful empty list.
              if (request.path == u"/feed")
                  return APIResponse(200, feedPage());
              return APIResponse(200, "[]");
          })),
          client(exchange, tokens, cache), router(source), store(std::nullopt, FeedAPI(client), router, user)
    {
        // The tokens are saved and announced to the client before the feed is loaded. The
        // benchmarks read posts() straight after construction, so the load has to be finished by
        // the end of this constructor.
        tokens.save(QStringLiteral("a1"), QStringLiteral("r1"));
        test::runTask(client.didSaveTokens(QStringLiteral("a1")));
        test::runTask(store.load());
    }

    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    JSONDiskCache cache{std::nullopt};
    std::shared_ptr<test::FakeExchange> exchange;
    APIClient client;
    SilentSource source;
    FixedUser user;
    SocketEventRouter router;
    FeedStore store;
};

void BM_CommentDecodeBaseline(benchmark::State& state)
{
    // Fetching the list ahead of the loop keeps its construction out of the timed iterations.
    const std::vector<SocketEvent>& list = events();
    const Date now = Date::now();
    for (auto _ : state) {
        for (const SocketEvent& event : list)
            benchmark::DoNotOptimize(FeedComment::fromJSON(event.data[u"comment"], now));
    }
    state.SetItemsProcessed(state.iterations() * eventCount);
}

void BM_CommentEventsIntoFeedStore(benchmark::State& state)
{
    application();
    for (auto _ : state) {
        // Every iteration gets a new store, because a second pass over the same events would start
        // from a store that has already taken comments c0 to c9999. Building and loading it
        // happens with the timer paused.
        state.PauseTiming();
        auto fixture = std::make_unique<Fixture>();
        if (fixture->store.posts().size() != std::size_t(postCount))
            state.SkipWithError("the feed did not load");
        state.ResumeTiming();
        for (const SocketEvent& event : events())
            fixture->router.route(event);
        // The fixture is destroyed while the timer is paused, so tearing down the filled store is
        // not counted as routing.
        state.PauseTiming();
        fixture.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * eventCount);
}

void BM_CommentEventsRatio(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    application();
    std::vector<double> ratios;
    for (auto _ : state) {
        state.PauseTiming();
        auto fixture = std::make_unique<Fixture>();
        if (fixture->store.posts().size() != std::size_t(postCount))
            state.SkipWithError("the feed did not load");
        state.ResumeTiming();
        // The two spans share the middle time point: a to b is routing, b to c is decoding the
        // same events. They are measured with a separate clock, so pausing the benchmark's timer
        // does not affect the ratio.
        const auto a = Clock::now();
        for (const SocketEvent& event : events())
            fixture->router.route(event);
        const auto b = Clock::now();
        const Date now = Date::now();
        for (const SocketEvent& event : events())
            benchmark::DoNotOptimize(FeedComment::fromJSON(event.data[u"comment"], now));
        const auto c = Clock::now();
        ratios.push_back(std::chrono::duration<double>(b - a).count() / std::chrono::duration<double>(c - b).count());
        state.PauseTiming();
        fixture.reset();
        state.ResumeTiming();
    }
    std::sort(ratios.begin(), ratios.end());
    // The middle element is the median only because the list was just sorted. With the 9
    // iterations registered below it is index 4, the fifth smallest, so a few disturbed iterations
    // cannot move it far.
    state.counters["ratio"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
    state.counters["bound"] = 3;
}

} // namespace

BENCHMARK(BM_CommentDecodeBaseline)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CommentEventsIntoFeedStore)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CommentDecodeBaseline)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CommentEventsIntoFeedStore)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CommentEventsRatio)->Unit(benchmark::kMillisecond)->Iterations(9);
