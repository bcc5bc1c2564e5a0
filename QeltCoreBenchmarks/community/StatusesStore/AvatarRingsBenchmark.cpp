// The story rings' reconciliation over 2,000 statuses of 300 authors with 500 of them
// viewed, against a bare loop that groups the same statuses by author into a QHash and
// makes one pass per author (the baseline; the rings should cost at most three times
// it). Also the rings of 60 avatars per frame against 60 bare look-ups and resolves. Interleaved,
// so both meet the same machine load. BM_ReconcileRingsRatio and BM_SixtyAvatarsRatio time
// each pair back to back in every iteration and report the median of the per-iteration
// ratios (`ratio`): bound 3 for the reconciliation; none is stated for the avatars.

#include "Api/FakeExchange.h"

#include "Harness/TestTask.h"

#include "Account/CurrentUserSource.h"
#include "Cache/JSONDiskCache.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "StatusesStore/StatusesStore.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

using namespace qelt;

// 2,000 statuses over 300 authors do not divide evenly: a0 to a199 get seven each and a200 to a299
// get six.
constexpr int statusCount = 2000;
constexpr int authorCount = 300;
constexpr int seenCount = 500;
// A fixed instant serves as the current time for the data, the store's clock and the resolves, so
// the age of a status does not depend on when the benchmark runs. The LL suffix makes the
// multiplication 64-bit, which the microsecond value needs.
const Date now = Date::fromMicroseconds(1767225600LL * 1000000);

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

const std::vector<StatusItem>& statuses()
{
    static const std::vector<StatusItem> list = [] {
        std::vector<StatusItem> out;
        for (int i = 0; i < statusCount; ++i) {
            StatusItem item;
            item.id = QStringLiteral("s%1").arg(i);
            item.kind = QStringLiteral("photo");
            item.videoUrl = QStringLiteral("/uploads/statuses/s%1.jpg").arg(i);
            // Authors repeat every 300 statuses, so a5 owns s5, s305, s605 and so on up to s1805.
            item.author.id = QStringLiteral("a%1").arg(i % authorCount);
            item.author.firstName = QStringLiteral("Имя");
            // Statuses are 30 seconds apart, newest first; the last, s1999, is 59,970 seconds old,
            // under 17 hours. The cast to qint64 has to come before the multiplication, since 1999
            // * 30 * 1000000 does not fit in a 32-bit int.
            item.createdAt = Date::fromMicroseconds(now.microsecondsSinceEpoch - qint64(i) * 30 * 1000000);
            out.push_back(item);
        }
        return out;
    }();
    return list;
}

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "AvatarRingsBenchmark";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// The folder is declared before the cache that keeps its files there, so it is removed after the
// cache is gone. The store is a pointer because it can be created only after the constructor body
// has prepared the tokens and the viewed set.
struct Fixture {
    Fixture()
        : exchange(std::make_shared<test::FakeExchange>(
              [](const APIRequest&, const std::optional<QString>&) { return APIResponse(200, "[]"); })),
          client(exchange, tokens, cache)
    {
        // Creating the application inside this constructor also settles the order at exit: its
        // static object is complete before the static fixture is, so the fixture is destroyed
        // first, while the application still exists.
        application();
        tokens.save(QStringLiteral("a1"), QStringLiteral("r1"));
        // The user is set before cache.scope() is read below, so the viewed ids are saved under
        // this user's scope.
        cache.setUser(QStringLiteral("u1"));
        test::runTask(client.didSaveTokens(QStringLiteral("a1")));
        QSet<QString> seen;
        for (int i = 0; i < seenCount; ++i)
            seen.insert(QStringLiteral("s%1").arg(i * 4));
        // The store is handed no seen ids as an argument, so they are saved through the API before
        // the store is created and the feed recorded.
        StatusesAPI(client).saveViewed075(seen, cache.scope());
        store = std::make_unique<StatusesStore>(StatusesAPI(client), nullptr, user, nullptr, nullptr,
                                                [] { return now; });
        store->setAvatarSessionWatch115(false);
        store->recordAvatarFeed115(statuses(), client.requestSession(), std::nullopt, true);
    }

    QTemporaryDir folder;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    JSONDiskCache cache{folder.filePath(QStringLiteral("cache_json"))};
    std::shared_ptr<test::FakeExchange> exchange;
    APIClient client;
    FixedUser user;
    std::unique_ptr<StatusesStore> store;
};

// One fixture serves all the benchmarks that use the store. The library may call a benchmark
// function several times while it looks for an iteration count, and the static spares each call a
// new setup.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Must produce the same ids as the fixture's constructor, or the store and the baselines would
// work from different viewed sets. The ids are s0, s4 up to s1996. As 300 is a multiple of 4, the
// statuses of one author are either all seen or all unseen: the 75 authors whose number divides by
// 4 are fully seen.
QSet<QString> seenIDs()
{
    QSet<QString> seen;
    for (int i = 0; i < seenCount; ++i)
        seen.insert(QStringLiteral("s%1").arg(i * 4));
    return seen;
}

// Every fifth author from a0 to a295, so all 60 exist among the 300. The 15 whose number divides
// by 20 have only seen statuses; the other 45 have none seen.
QStringList visibleAuthors()
{
    QStringList visible;
    for (int i = 0; i < 60; ++i)
        visible << QStringLiteral("a%1").arg(i * 5);
    return visible;
}

// Returns the number of authors with at least one unseen status, 225 for this data. The groups
// hold pointers into the list, so the list must not change or go away while they are in use.
int bareGrouping(const std::vector<StatusItem>& list, const QSet<QString>& seen)
{
    QHash<QString, std::vector<const StatusItem*>> byAuthor;
    for (const StatusItem& item : list)
        byAuthor[item.author.id].push_back(&item);
    int unseen = 0;
    for (auto it = byAuthor.cbegin(); it != byAuthor.cend(); ++it) {
        for (const StatusItem* item : it.value()) {
            if (!seen.contains(item->id)) {
                ++unseen;
                // One unseen status settles the author. Only the 75 fully seen authors have their
                // whole list walked.
                break;
            }
        }
    }
    return unseen;
}

void bareLookups(const QHash<QString, std::vector<const StatusItem*>>& byAuthor, const QStringList& visible,
                 const QSet<QString>& seen)
{
    // QHash::value returns a copy, so the baseline also pays for copying the author's six or seven
    // pointers on each look-up.
    for (const QString& id : visible)
        benchmark::DoNotOptimize(AvatarStory115::resolve(byAuthor.value(id), id, seen, 24, now, true));
}

void sixtyAvatars(StatusesStore& store, const QStringList& visible)
{
    for (const QString& id : visible)
        benchmark::DoNotOptimize(store.avatarStory115(id, now));
}

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Takes the vector by value, so sorting leaves the caller's samples in their order. For an even
// count it returns the upper of the two middle values: index 1000 of 2,000. An empty vector gives
// 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_BareGroupingBaseline(benchmark::State& state)
{
    const std::vector<StatusItem>& list = statuses();
    const QSet<QString> seen = seenIDs();
    for (auto _ : state)
        benchmark::DoNotOptimize(bareGrouping(list, seen));
    state.SetItemsProcessed(state.iterations() * statusCount);
}

void BM_ReconcileRings(benchmark::State& state)
{
    // The first call to fixture() builds the store, so it is made before the loop to keep the
    // setup out of the timing.
    StatusesStore& store = *fixture().store;
    if (store.avatarStories115().size() != authorCount)
        state.SkipWithError("the rings were not recorded");
    // Statuses, viewed ids and time stay the same between iterations, so after the first one this
    // measures reconciling rings whose input has not changed.
    for (auto _ : state)
        store.reconcileAvatarStories115(now);
    state.SetItemsProcessed(state.iterations() * statusCount);
}

void BM_ReconcileRingsRatio(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    StatusesStore& store = *fixture().store;
    if (store.avatarStories115().size() != authorCount)
        state.SkipWithError("the rings were not recorded");
    const std::vector<StatusItem>& list = statuses();
    const QSet<QString> seen = seenIDs();
    std::vector<double> ratios;
    for (auto _ : state) {
        // The shared middle time point puts the two spans directly next to each other: the store's
        // work from a to b, the bare loop from b to c.
        const auto a = Clock::now();
        store.reconcileAvatarStories115(now);
        const auto b = Clock::now();
        benchmark::DoNotOptimize(bareGrouping(list, seen));
        const auto c = Clock::now();
        ratios.push_back(seconds(a, b) / seconds(b, c));
    }
    state.counters["ratio"] = median(ratios);
    state.counters["bound"] = 3;
}

// 60 bare look-ups of the authors' lists plus the resolve of the same lists.
void BM_BareLookupsBaseline(benchmark::State& state)
{
    // Grouping is done once, outside the loop, so only the look-ups and resolves are timed.
    QHash<QString, std::vector<const StatusItem*>> byAuthor;
    for (const StatusItem& item : statuses())
        byAuthor[item.author.id].push_back(&item);
    const QSet<QString> seen = seenIDs();
    const QStringList visible = visibleAuthors();
    for (auto _ : state)
        bareLookups(byAuthor, visible, seen);
}

void BM_SixtyAvatarsPerFrame(benchmark::State& state)
{
    StatusesStore& store = *fixture().store;
    const QStringList visible = visibleAuthors();
    for (auto _ : state)
        sixtyAvatars(store, visible);
}

void BM_SixtyAvatarsRatio(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    StatusesStore& store = *fixture().store;
    // The pointers refer to the static list behind statuses(), which outlives this map.
    QHash<QString, std::vector<const StatusItem*>> byAuthor;
    for (const StatusItem& item : statuses())
        byAuthor[item.author.id].push_back(&item);
    const QSet<QString> seen = seenIDs();
    const QStringList visible = visibleAuthors();
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto a = Clock::now();
        sixtyAvatars(store, visible);
        const auto b = Clock::now();
        bareLookups(byAuthor, visible, seen);
        const auto c = Clock::now();
        ratios.push_back(seconds(a, b) / seconds(b, c));
    }
    state.counters["ratio"] = median(ratios);
}

} // namespace

BENCHMARK(BM_BareGroupingBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReconcileRings)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareGroupingBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReconcileRings)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareLookupsBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SixtyAvatarsPerFrame)->Unit(benchmark::kMicrosecond);
// The count is fixed so that the median rests on 2,000 pairs, instead of a number the library
// picks from the elapsed time.
BENCHMARK(BM_ReconcileRingsRatio)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_SixtyAvatarsRatio)->Unit(benchmark::kMicrosecond)->Iterations(2000);
