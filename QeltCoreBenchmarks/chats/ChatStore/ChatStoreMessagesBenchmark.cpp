// Saving and loading message windows in a database of 1,000,000 message rows in 100
// chats. Each iteration times the store's operation (awaited, through its worker) and
// then a bare sqlite3 baseline doing the same row work, with statements prepared once
// and blobs encoded beforehand; its saves go to a copy of the file (so that neither
// side's commits reach, or checkpoint for, the other's connection), its loads read the
// store's own file:
// - a save of a 40-message window against inserting the same 40 rows in one
//   transaction (INSERT OR REPLACE), both over the chat's newest rows;
// - a load of the chat's newest 40 messages against the same SELECT stepped by hand,
//   its rows decoded the same way (and, for information, without decoding).

#include "ChatStore/ChatStore.h"
#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/StoredMessageRow.h"
#include "ChatStore/StoredTime.h"

#include "ChatStoreBenchSupport.h"
#include "Harness/TestTask.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <optional>

using namespace qelt;
using namespace qelt::bench;

namespace {

constexpr int rows = 1'000'000;
constexpr int chats = 100;
constexpr int window = 40;
const QString target = QStringLiteral("chat7");

struct Fixture {
    BenchApp app;
    QTemporaryDir root;
    QString folder;
    std::unique_ptr<ChatStore> store;
    sqlite3* bare = nullptr;     // the copy
    sqlite3* bareRead = nullptr; // the store's file
    double buildSeconds = 0;

    Fixture()
    {
        folder = root.filePath(QStringLiteral("messages"));
        QDir().mkpath(folder);
        const auto start = Clock::now();
        writeMessageFile(folder, rows, chats);
        buildSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        const QString barePath = root.filePath(QStringLiteral("bare.sqlite"));
        QFile::copy(folder + u'/' + ChatStore::fileName, barePath);
        store = test::runTask(ChatStore::open(folder));
        sqlite3_open_v2(barePath.toUtf8().constData(), &bare, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(bare, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        sqlite3_exec(bare, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
        sqlite3_open_v2((folder + u'/' + ChatStore::fileName).toUtf8().constData(), &bareRead, SQLITE_OPEN_READONLY,
                        nullptr);
    }
    ~Fixture()
    {
        store.reset();
        sqlite3_close(bare);
        sqlite3_close(bareRead);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

struct BareInsert {
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* commit = nullptr;
    explicit BareInsert(sqlite3* db)
    {
        sqlite3_prepare_v3(db, "BEGIN IMMEDIATE", -1, SQLITE_PREPARE_PERSISTENT, &begin, nullptr);
        sqlite3_prepare_v3(db,
                           "INSERT OR REPLACE INTO message (id, chatId, createdAt, pending, data) VALUES (?, ?, ?, ?, ?)",
                           -1, SQLITE_PREPARE_PERSISTENT, &insert, nullptr);
        sqlite3_prepare_v3(db, "COMMIT", -1, SQLITE_PREPARE_PERSISTENT, &commit, nullptr);
    }
    ~BareInsert()
    {
        sqlite3_finalize(begin);
        sqlite3_finalize(insert);
        sqlite3_finalize(commit);
    }
    struct Row {
        QByteArray id, chatId, data;
        double createdAt;
    };
    void run(const std::vector<Row>& rowsToWrite)
    {
        sqlite3_step(begin);
        sqlite3_reset(begin);
        for (const Row& r : rowsToWrite) {
            sqlite3_bind_text(insert, 1, r.id.constData(), int(r.id.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, r.chatId.constData(), int(r.chatId.size()), SQLITE_STATIC);
            sqlite3_bind_double(insert, 3, r.createdAt);
            sqlite3_bind_int64(insert, 4, 0);
            sqlite3_bind_blob(insert, 5, r.data.constData(), int(r.data.size()), SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_step(commit);
        sqlite3_reset(commit);
    }
};

// appending: each window is 40 new messages newer than every stored one (the trim
// then drops 40 old rows); otherwise the same newest 40 messages are saved again
// with a changed text, as an open chat saves its window after every change.
void saveWindow(benchmark::State& state, bool appending)
{
    Fixture& f = fixture();
    // The first save trims the chat from 10,000 to 1000 rows; time the steady state.
    {
        std::vector<ChatMessage> first;
        for (int i = 0; i < window; ++i)
            first.push_back(makeMessage(QStringLiteral("w%1").arg(i), target, 1.8e9 + i, i));
        test::runTask(f.store->messageRows().saveMessages(target, first, {}, false, std::nullopt));
        // Both sides start from an empty write-ahead log, so that neither carries the
        // pages of that first trim.
        test::runTask(f.store->queue().access(
            [](Database& db) { db.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")); }));
        sqlite3_exec(f.bare, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    }
    BareInsert bare(f.bare);
    std::vector<double> storeMs, bareMs, encodeMs;
    static int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        std::vector<ChatMessage> page;
        std::vector<BareInsert::Row> bareRows;
        for (int i = 0; i < window; ++i) {
            const int n = appending ? round * window + i : i;
            ChatMessage m = makeMessage(QStringLiteral("w%1").arg(n), target, 1.8e9 + n, round + i);
            bareRows.push_back({m.id.toUtf8(), m.chatId.toUtf8(), StoredMessageRow::encodedMessage(m),
                                StoredTime::seconds1970(m.createdAt)});
            page.push_back(std::move(m));
        }
        {
            // What encoding the page alone costs (inside the store's time, not the bare one's).
            const auto encodeStart = Clock::now();
            for (const ChatMessage& m : page)
                benchmark::DoNotOptimize(StoredMessageRow::encodedMessage(m));
            encodeMs.push_back(msSince(encodeStart));
        }
        state.ResumeTiming();
        auto start = Clock::now();
        test::runTask(f.store->messageRows().saveMessages(target, std::move(page), {}, false, std::nullopt));
        storeMs.push_back(msSince(start));
        state.PauseTiming();
        start = Clock::now();
        bare.run(bareRows);
        bareMs.push_back(msSince(start));
        state.ResumeTiming();
    }
    double storeSum = 0, bareSum = 0;
    for (double v : storeMs)
        storeSum += v;
    for (double v : bareMs)
        bareSum += v;
    state.counters["store_ms"] = storeSum / double(storeMs.size());
    state.counters["bare_ms"] = bareSum / double(bareMs.size());
    state.counters["ratio"] = storeSum / bareSum;
    state.counters["store_median_ms"] = median(storeMs);
    state.counters["bare_median_ms"] = median(bareMs);
    state.counters["median_ratio"] = median(storeMs) / median(bareMs);
    state.counters["encode_median_ms"] = median(encodeMs);
    state.counters["fixture_build_s"] = f.buildSeconds;
}

void loadWindow(benchmark::State& state)
{
    Fixture& f = fixture();
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v3(f.bareRead,
                       "SELECT data FROM (SELECT data, createdAt FROM message WHERE chatId = ?\n"
                       "ORDER BY createdAt DESC LIMIT ?) ORDER BY createdAt ASC",
                       -1, SQLITE_PREPARE_PERSISTENT, &select, nullptr);
    const QByteArray chat = QStringLiteral("chat42").toUtf8();
    std::vector<double> storeMs, bareMs, rawMs;
    std::size_t loaded = 0, decoded = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        const std::vector<ChatMessage> messages =
            test::runTask(f.store->messageRows().loadMessages(QStringLiteral("chat42"), window));
        storeMs.push_back(msSince(start));
        loaded = messages.size();
        state.PauseTiming();
        for (bool decode : {true, false}) {
            start = Clock::now();
            std::vector<ChatMessage> out;
            sqlite3_bind_text(select, 1, chat.constData(), int(chat.size()), SQLITE_STATIC);
            sqlite3_bind_int(select, 2, window);
            while (sqlite3_step(select) == SQLITE_ROW) {
                const QByteArray data(static_cast<const char*>(sqlite3_column_blob(select, 0)),
                                      sqlite3_column_bytes(select, 0));
                if (decode)
                    out.push_back(ChatMessage::fromStored(JSONValue::fromData(data)));
            }
            sqlite3_reset(select);
            (decode ? bareMs : rawMs).push_back(msSince(start));
            if (decode)
                decoded = out.size();
        }
        state.ResumeTiming();
    }
    sqlite3_finalize(select);
    if (loaded != std::size_t(window) || decoded != std::size_t(window))
        state.SkipWithError("the window did not hold 40 messages");
    state.counters["store_median_ms"] = median(storeMs);
    state.counters["bare_median_ms"] = median(bareMs);
    state.counters["median_ratio"] = median(storeMs) / median(bareMs);
    state.counters["bare_query_only_median_ms"] = median(rawMs);
}

// The fixed cost of one awaited access: the hop to the worker and back.
void BM_EmptyAccess(benchmark::State& state)
{
    Fixture& f = fixture();
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = Clock::now();
        test::runTask(f.store->queue().access([](Database&) {}));
        ms.push_back(msSince(start));
    }
    state.counters["median_ms"] = median(ms);
}

void BM_SaveWindowAgain(benchmark::State& state) { saveWindow(state, false); }
void BM_SaveNewerWindow(benchmark::State& state) { saveWindow(state, true); }
void BM_LoadNewestWindow(benchmark::State& state) { loadWindow(state); }

} // namespace

BENCHMARK(BM_EmptyAccess)->Unit(benchmark::kMillisecond)->Iterations(1000);
BENCHMARK(BM_SaveWindowAgain)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_SaveNewerWindow)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_LoadNewestWindow)->Unit(benchmark::kMillisecond)->Iterations(1000);
