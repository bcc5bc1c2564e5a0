// Opening the message database over an existing file, at 100,000 and 1,000,000
// message rows: the cost must not grow with the rows. Each iteration also times a
// bare sqlite3 open that reads the schema, on the same file, as the baseline of the
// ratio. Two files per size: one already at the newest schema (every launch) and one
// an older version left after "readState" (the one-time migration, which reads every
// row once to rebuild the pending index over the pending rows alone).

#include "ChatStore/ChatStore.h"
#include "ChatStore/ChatStoreSchema.h"

#include "ChatStoreBenchSupport.h"
#include "Harness/TestTask.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <map>
#include <optional>

using namespace qelt;
using namespace qelt::bench;

namespace {

struct World {
    BenchApp app;
    QTemporaryDir root;
    std::map<std::pair<qint64, bool>, QString> folders; // (rows, older) -> folder
};

World& world()
{
    static World w;
    return w;
}

constexpr int chats = 100;

void fill(Database& db, qint64 rows)
{
    Transaction transaction(db);
    Statement insert = db.statement(QStringLiteral("INSERT INTO message (id, chatId, createdAt, pending, data) VALUES (?, ?, ?, ?, ?)"));
    const QByteArray data(200, 'm');
    for (qint64 i = 0; i < rows; ++i) {
        insert.bindAll(QStringLiteral("m%1").arg(i), QStringLiteral("chat%1").arg(i % chats), 1.7e9 + double(i),
                       i % 1000 == 0, data);
        insert.run();
        insert.reset();
    }
    transaction.commit();
}

// The fixture file, built once per run: the newest schema, or an older one.
QString fixture(qint64 rows, bool older)
{
    World& w = world();
    auto& folder = w.folders[{rows, older}];
    if (!folder.isEmpty())
        return folder;
    folder = w.root.filePath(QStringLiteral("%1-%2").arg(rows).arg(older ? "older" : "current"));
    QDir().mkpath(folder);
    Database db(folder + u'/' + ChatStore::fileName, {});
    ChatStoreSchema::migrator().migrate(db, older ? std::optional(QStringLiteral("readState")) : std::nullopt);
    db.execute(QStringLiteral("PRAGMA journal_mode = WAL"));
    fill(db, rows);
    return folder;
}

double bareOpenSeconds(const QString& file)
{
    const auto start = std::chrono::steady_clock::now();
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void run(benchmark::State& state, bool older)
{
    const qint64 rows = state.range(0);
    const QString source = fixture(rows, older);
    const QString file = source + u'/' + ChatStore::fileName;
    const QString work = world().root.filePath(QStringLiteral("work"));
    double storeSeconds = 0, bareSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QString folder = source;
        if (older) {
            // Each iteration migrates a fresh copy of the older file.
            QDir(work).removeRecursively();
            QDir().mkpath(work);
            QFile::copy(file, work + u'/' + ChatStore::fileName);
            folder = work;
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        auto store = test::runTask(ChatStore::open(folder));
        storeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        store.reset();
        bareSeconds += bareOpenSeconds(folder + u'/' + ChatStore::fileName);
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["store_ms"] = storeSeconds / n * 1000;
    state.counters["bare_ms"] = bareSeconds / n * 1000;
    state.counters["ratio"] = storeSeconds / bareSeconds;
}

void BM_OpenCurrentFile(benchmark::State& state) { run(state, false); }
void BM_OpenAndMigrateOlderFile(benchmark::State& state) { run(state, true); }

} // namespace

BENCHMARK(BM_OpenCurrentFile)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_OpenAndMigrateOlderFile)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(5);
