// One journal step as reconcile does it under the lock (checked read of the stored
// state, then the verified write: validate, encode, atomic synced replacement,
// read-back, checked read) against its floor: a bare atomic synced replacement of
// the same bytes, measured in the same run. The ratio of the medians is reported
// (the bound is 2).

#include "Support/PrivateFile.h"
#include "PushJournal/PushJournalState077.h"

#include <benchmark/benchmark.h>

#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using namespace qelt;
using Clock = std::chrono::steady_clock;
using State = PushJournalState077;

constexpr int kWrites = 200;

const QString installation = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
const QString registration = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");

// A full journal: an accepted request with its proof.
State journal()
{
    State state;
    state.domain = PushJournalDomain077::make(QStringLiteral("alice"), QString(64, u'b'),
                                              QStringLiteral("16fd2706-8baf-433b-82eb-8c7fada847da"), installation);
    state.nextSequence = 3;
    const PushGenerationRequest077 request = PushGenerationRequest077::make(
        installation, registration, 2,
        PushGenerationProvider077::make(3, InstallationSnapshot077::Platform::ios, QString(160, u'f'),
                                        QString(64, u'a'), QString(64, u'v'), std::nullopt));
    state.entry = State::Entry{3, request.encoded(), State::Phase::accepted, 1, 1767323000.5, 1767323900.25,
                               QStringLiteral("886313e1-3b8a-4372-9b90-0c9aee199e5d"), 945.5};
    state.proof = PushGenerationProof077{state.domain, 3, PushGenerationACK077{registration, 2, MessageSoundChoice::system}};
    state.configurationKey = QString(64, u'c');
    return state;
}

double median(std::vector<qint64>& samples)
{
    std::sort(samples.begin(), samples.end());
    return double(samples[samples.size() / 2]);
}

void BM_JournalReconcileWriteAgainstAtomicWrite(benchmark::State& bench)
{
    QTemporaryDir dir;
    const PushJournalDisk077 disk(dir.path() + QStringLiteral("/journal"));
    const QString path = disk.fileURL();
    const QString bare = dir.path() + QStringLiteral("/journal/bare.json");
    State state = journal();
    disk.write(state, path);
    const QByteArray bytes = state.stored();
    double ratio = 0, floorUs = 0, journalUs = 0;
    for (auto _ : bench) {
        std::vector<qint64> floor(kWrites), step(kWrites);
        for (int i = 0; i < kWrites; ++i) {
            auto t0 = Clock::now();
            PrivateFile::write(bare, bytes);
            floor[size_t(i)] = (Clock::now() - t0).count();
            t0 = Clock::now();
            State read = *disk.read(path);
            read.rateNotBefore = double(i);
            disk.write(read, path);
            step[size_t(i)] = (Clock::now() - t0).count();
        }
        floorUs = median(floor) / 1000;
        journalUs = median(step) / 1000;
        ratio = journalUs / std::max(floorUs, 0.001);
    }
    bench.counters["bytes"] = double(bytes.size());
    bench.counters["atomicWriteUs"] = floorUs;
    bench.counters["journalStepUs"] = journalUs;
    bench.counters["ratio"] = ratio;
    bench.counters["bound"] = 2;
}
BENCHMARK(BM_JournalReconcileWriteAgainstAtomicWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
