// What observations cost the writes that wake them. A database of 100 chats of 1000
// rows each, with the windows of two open chats and the reply sources of one observed.
// Each iteration times the same write twice in the same run: with the observations
// alive and, as the baseline, with none. Observations re-read only when a write touched
// a table they read, so:
// - a read-state write (a table no observation reads) re-runs nothing and costs what
//   it costs without them;
// - a window save of a third chat writes message rows, which the two windows read: both
//   re-read (and deliver nothing, since their chats did not change); the reply sources
//   do not.
// The counters give the re-runs per write, from the observations' own read counts.

#include "ChatStore/ChatInboxWindow120.h"
#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/ChatReplySourceRows122.h"
#include "ChatStore/ChatReadStateRows.h"
#include "ChatStore/ChatStore.h"
#include "ChatStore/StoredTime.h"

#include "ChatStoreBenchSupport.h"
#include "Harness/TestTask.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>

using namespace qelt;
using namespace qelt::bench;

namespace {

constexpr int chats = 100;
constexpr int perChat = 1000;
constexpr int window = 40;

struct Fixture {
    BenchApp app;
    QTemporaryDir root;
    std::unique_ptr<ChatStore> store;

    Fixture()
    {
        const QString folder = root.filePath(QStringLiteral("observed"));
        QDir().mkpath(folder);
        writeMessageFile(folder, chats * perChat, chats);
        store = test::runTask(ChatStore::open(folder));
        test::runTask(store->prepareAccount(QStringLiteral("user0")));
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

struct Observed {
    Observation windowA;
    Observation windowB;
    Observation sourcesA;
    quint64 reads() const { return windowA.reads() + windowB.reads() + sourcesA.reads(); }
};

// write(round) runs one awaited write; timed with and without the observations.
template<typename Write>
void observedWrite(benchmark::State& state, Write write)
{
    Fixture& f = fixture();
    int deliveries = 0;
    auto count = [&deliveries](const auto&) { ++deliveries; };
    std::optional<Observed> observed;
    observed.emplace(Observed{f.store->inbox().observeWindowChanges120(QStringLiteral("chat1"), count),
                              f.store->inbox().observeWindowChanges120(QStringLiteral("chat2"), count),
                              f.store->replySources().observeReplySources122(QStringLiteral("chat1"), count)});
    f.store->queue().drain();
    test::waitUntil([&] { return deliveries == 3; });
    std::vector<double> withMs, withoutMs;
    quint64 reruns = 0;
    int round = 0;
    for (auto _ : state) {
        const quint64 before = observed->reads();
        auto start = Clock::now();
        write(f, ++round);
        withMs.push_back(msSince(start));
        reruns += observed->reads() - before;
        state.PauseTiming();
        // The baseline: the same write while nothing observes (observations are
        // dropped and made again off the clock, which costs their first reads).
        observed.reset();
        f.store->queue().drain();
        start = Clock::now();
        write(f, ++round);
        withoutMs.push_back(msSince(start));
        observed.emplace(Observed{f.store->inbox().observeWindowChanges120(QStringLiteral("chat1"), count),
                                  f.store->inbox().observeWindowChanges120(QStringLiteral("chat2"), count),
                                  f.store->replySources().observeReplySources122(QStringLiteral("chat1"), count)});
        f.store->queue().drain();
        state.ResumeTiming();
    }
    QCoreApplication::processEvents();
    state.counters["reruns_per_write"] = double(reruns) / double(withMs.size());
    state.counters["observed_median_ms"] = median(withMs);
    state.counters["unobserved_median_ms"] = median(withoutMs);
    state.counters["median_ratio"] = median(withMs) / median(withoutMs);
}

void BM_ReadStateWriteUnderObservation(benchmark::State& state)
{
    observedWrite(state, [](Fixture& f, int round) {
        ChatReadState read;
        read.readAt = *StoredTime::from1970(1.9e9 + round);
        test::runTask(f.store->readStates().saveReadState(QStringLiteral("chat3"), read));
    });
}

void BM_WindowSaveOfAnotherChatUnderObservation(benchmark::State& state)
{
    observedWrite(state, [](Fixture& f, int round) {
        std::vector<ChatMessage> page;
        for (int i = 0; i < window; ++i)
            page.push_back(makeMessage(QStringLiteral("w%1").arg(i), QStringLiteral("chat3"), 1.8e9 + i, round + i));
        test::runTask(
            f.store->messageRows().saveMessages(QStringLiteral("chat3"), std::move(page), {}, false, std::nullopt));
    });
}

} // namespace

BENCHMARK(BM_ReadStateWriteUnderObservation)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_WindowSaveOfAnotherChatUnderObservation)->Unit(benchmark::kMillisecond)->Iterations(200);
