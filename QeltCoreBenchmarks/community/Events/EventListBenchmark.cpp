// Reading 2,000 events (about 1 MB) into records against the bare JSONValue parse of the
// same bytes (the records should cost at most twice it; also paired in each iteration,
// three times over), and 10,000 "event:updated" into an events list whose fetch is held
// against the same events reaching a subscriber that does nothing (at most twice; the
// list fetches twice in all). Interleaved, so both meet the same machine load. The burst
// into the list also times the no-op subscriber's burst right after it in each iteration:
// its `ratio` is the median of those pairs (bound 2).

#include "CommunityKit/RemoteListStore.h"
#include "Events/FamilyEvent.h"
#include "Realtime/RealtimePorts.h"
#include "SocketRouting/SocketEventRouter.h"

#include <QtCore/QCoreApplication>
#include <QCoro/QCoroTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using namespace qelt;

// Builds the answer as one JSON array by hand. Only the number in the id and title differs between
// records, so two calls give identical bytes and both sides of a comparison read the same input.
QByteArray eventsAnswer()
{
    QByteArray out = "[";
    for (int i = 0; i < 2000; ++i) {
        // The comma goes before every record but the first, since a trailing one would break the
        // JSON. Wrapping the raw string in QByteArray is needed because two plain C strings cannot
        // be joined with +.
        out += (i ? "," : "") + QByteArray(R"({"id":"ev)") + QByteArray::number(i)
            + R"(","title":"Семейный праздник номер )" + QByteArray::number(i)
            + R"(","description":"Собираемся всей семьёй у бабушки на даче, привозите пироги, салаты и хорошее настроение. Будет баня и шашлык.",)"
              R"("location":"Дача, Сосновка, улица Садовая, дом 12","startsAt":"2026-03-05T18:30:00.000Z","endsAt":"2026-03-05T22:00:00.000Z",)"
              R"("familyId":"fam-petrov","family":{"id":"fam-petrov","name":"Петровы"},"_count":{"participants":12},)"
              R"("myRsvp":"going","creatorId":"d3","approvedAt":"2026-02-01T10:00:00.000Z","createdAt":"2026-02-01T09:00:00.000Z"})";
    }
    return out + "]";
}

void BM_BareParse(benchmark::State& state)
{
    const QByteArray data = eventsAnswer();
    for (auto _ : state)
        benchmark::DoNotOptimize(JSONValue::fromData(data));
    // Set once after the loop from the total iteration count, which lets the library report bytes
    // per second.
    state.SetBytesProcessed(state.iterations() * data.size());
}

// The timed call includes the JSON parse itself, so its figure is the parse plus the conversion to
// records.
void BM_ParseIntoEvents(benchmark::State& state)
{
    const QByteArray data = eventsAnswer();
    // Taken once, so that each iteration converts against the same moment and no clock read is
    // timed.
    const Date now = Date::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(FamilyEvent::list(JSONValue::fromData(data), now));
    state.SetBytesProcessed(state.iterations() * data.size());
}

// Both sides in each iteration, back to back, so that the machine's load meets them alike:
// the median of the per-iteration ratios, against the bound of 2.
void BM_RecordsAgainstTheBareParse(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const QByteArray data = eventsAnswer();
    const Date now = Date::now();
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto a = Clock::now();
        benchmark::DoNotOptimize(FamilyEvent::list(JSONValue::fromData(data), now));
        // Ends the first measurement and starts the second, leaving no untimed gap between them.
        // If the records take 30 ms and the parse 15 ms, this pair gives 2.
        const auto b = Clock::now();
        benchmark::DoNotOptimize(JSONValue::fromData(data));
        const auto c = Clock::now();
        ratios.push_back(std::chrono::duration<double>(b - a).count() / std::chrono::duration<double>(c - b).count());
    }
    std::sort(ratios.begin(), ratios.end());
    // With 40 samples this picks index 20 of the sorted list, the upper of the two middle values.
    state.counters["ratio"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
    // Reported beside the ratio for the reader; nothing here compares the two.
    state.counters["bound"] = 2;
}

// A source that drops the handler it is given and never emits. Events reach the routers only
// through the direct calls to route.
class Source final : public QObject, public SocketEventSource {
public:
    QMetaObject::Connection subscribeEvents(QObject*, std::function<void(const SocketEvent&)>) override { return {}; }
};

// QCoreApplication keeps references to argc and argv, so they are static like the application
// itself. The first call creates it and later benchmarks share it, as a process may have only one.
QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "EventListBenchmark";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

std::vector<SocketEvent> burst()
{
    std::vector<SocketEvent> out;
    // The ids repeat every 50 events: events 0, 50 and 100 all carry "0", and each id comes 200
    // times.
    for (int i = 0; i < 10'000; ++i)
        out.push_back(SocketEvent{QStringLiteral("event:updated"),
                                  JSONValue::object({{QStringLiteral("eventId"), JSONValue(QString::number(i % 50))}}),
                                  std::nullopt});
    return out;
}

void BM_BurstToANoOpSubscriber(benchmark::State& state)
{
    application();
    const std::vector<SocketEvent> events = burst();
    Source source;
    SocketEventRouter router(source);
    QObject context;
    qint64 seen = 0;
    router.subscribeCommunity(&context, [&seen](const SocketEvent&, const CommunityEvent&) { ++seen; });
    // One iteration is the whole burst of 10,000 events, not a single event.
    for (auto _ : state)
        for (const SocketEvent& event : events)
            router.route(event);
    benchmark::DoNotOptimize(seen);
}

void BM_BurstIntoAHeldEventsList(benchmark::State& state)
{
    application();
    const std::vector<SocketEvent> events = burst();
    Source source;
    SocketEventRouter router(source);
    // A second router keeps the two subscribers apart; on a shared one, each burst would reach
    // both the list and the no-op handler.
    SocketEventRouter bare(source);
    QObject context;
    qint64 seen = 0;
    bare.subscribeCommunity(&context, [&seen](const SocketEvent&, const CommunityEvent&) { ++seen; });
    std::vector<double> ratios;
    int fetches = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fetches = 0;
        // Shared between the fetch callback and the running fetches, which wait for as long as it
        // is true.
        auto held = std::make_shared<bool>(true);
        RemoteListStore<QString> store(
            [&fetches, held](TaskContext) -> QCoro::Task<QList<QString>> {
                ++fetches;
                // The gate is passed as a parameter because a coroutine copies its parameters into
                // its frame. A capture would live in this temporary lambda, which is gone once the
                // coroutine first suspends.
                return [](std::shared_ptr<bool> gate) -> QCoro::Task<QList<QString>> {
                    while (*gate)
                        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
                    co_return QList<QString>{QStringLiteral("e")};
                }(held);
            },
            {}, nullptr);
        store.reloadOnEvents(router, [](const CommunityEvent& e) { return e.kind == CommunityEvent::Kind::eventUpdated; });
        // The first fetch has to be waiting at the gate before the burst begins, hence the turn of
        // the event loop before the clock starts.
        store.refreshSoon();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        const auto a = std::chrono::steady_clock::now();
        for (const SocketEvent& event : events)
            router.route(event);
        const auto b = std::chrono::steady_clock::now();
        for (const SocketEvent& event : events)
            bare.route(event);
        const auto c = std::chrono::steady_clock::now();
        // Both bursts ran with the timer on, so the reported time per iteration is their sum; only
        // the ratio tells them apart.
        state.PauseTiming();
        ratios.push_back(std::chrono::duration<double>(b - a).count() / std::chrono::duration<double>(c - b).count());
        *held = false;
        // The waiting fetch resumes through a timer, so the event loop must turn for it to finish.
        // Draining here also ends the work before the store goes out of scope.
        while (store.refresher().isRunning())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // One fetch comes from the refresh before the burst and one from all 10,000 events
        // together. A count of 1 would mean the burst was lost, a higher one that it was not
        // folded.
        if (fetches != 2)
            state.SkipWithError("the burst did not fold into one more fetch");
        state.ResumeTiming();
    }
    // The count is reset in each iteration, so this is the last iteration's figure.
    state.counters["fetches"] = fetches;
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
    state.counters["bound"] = 2;
    benchmark::DoNotOptimize(seen);
}

} // namespace

BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ParseIntoEvents)->Unit(benchmark::kMillisecond)->Iterations(10);
// Each repetition starts with an empty list of ratios and so reports its own median of 40 pairs.
BENCHMARK(BM_RecordsAgainstTheBareParse)->Unit(benchmark::kMillisecond)->Iterations(40)->Repetitions(3);
BENCHMARK(BM_BurstToANoOpSubscriber)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BurstIntoAHeldEventsList)->Unit(benchmark::kMillisecond)->Iterations(10);
// Benchmarks run in the order they are registered, so this second round spreads each one's samples
// over a longer stretch of the run.
BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ParseIntoEvents)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BurstToANoOpSubscriber)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BurstIntoAHeldEventsList)->Unit(benchmark::kMillisecond)->Iterations(10);
