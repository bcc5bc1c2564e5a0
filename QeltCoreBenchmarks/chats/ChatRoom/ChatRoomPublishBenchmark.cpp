// Publishing a window of 1,000 server messages and 10 local ones, against the same
// records sorted and de-duplicated alone in the same iteration (copy, ordering by the
// window's rule, first of each id kept). Each iteration publishes one of two lists
// that differ in one message, so every publication is a real change. The ratio is the
// median of per-iteration pairs. The second benchmark opens a chat of 1,000 stored
// messages to its full window, against reading those rows alone. The third takes a
// window change of 40 live messages into a full window of 1,000 under a gap (the 40
// oldest leaving), as a burst into an open long chat brings it, against looking up
// each row the change names or removes once and copying the named ones; 200 changes,
// so that the live ids are trimmed on the way as a long burst trims them.

#include "ChatRoom/TestRoom.h"

#include "Api/APIClient.h"
#include "Cache/JSONDiskCache.h"
#include "ChatCompanions/ChatPersistQueue.h"
#include "ChatStore/ChatInboxWindow120.h"
#include "ChatStore/ChatStore.h"
#include "ChatStore/ChatMessageRows.h"
#include "ChatsApi/ChatsAPI.h"
#include "Harness/BenchmarkApp.h"
#include "Harness/TestTask.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"

#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace qelt;
using Clock = std::chrono::steady_clock;

// The medians of the measured and the baseline times (ns) in µs, and their ratio.
void reportMedians(benchmark::State& state, std::vector<double> measuredNs, const char* measuredName,
                   std::vector<double> baselineNs, const char* baselineName)
{
    std::sort(measuredNs.begin(), measuredNs.end());
    std::sort(baselineNs.begin(), baselineNs.end());
    const double measured = measuredNs[measuredNs.size() / 2], baseline = baselineNs[baselineNs.size() / 2];
    state.counters[measuredName] = measured / 1000;
    state.counters[baselineName] = baseline / 1000;
    state.counters["median_ratio"] = measured / baseline;
}

std::vector<ChatMessage> window(int variant)
{
    std::vector<ChatMessage> out;
    for (int i = 0; i < 1000; ++i) {
        ChatMessage m;
        m.id = QStringLiteral("m%1").arg(i, 5, 10, QLatin1Char('0'));
        m.chatId = QStringLiteral("c1");
        m.senderId = i % 3 ? QStringLiteral("u2") : QStringLiteral("u1");
        m.text = QStringLiteral("сообщение номер %1 с обычным текстом средней длины").arg(i);
        m.createdAt = Date{qint64(1'700'000'000 + i) * 1'000'000};
        out.push_back(m);
    }
    out[500].text = QStringLiteral("правка %1").arg(variant);
    for (int i = 0; i < 10; ++i) {
        ChatMessage m = out[size_t(i)];
        m.id = QStringLiteral("local_%1").arg(i);
        m.senderId = QStringLiteral("u1");
        m.status = ChatMessage::Status::sending;
        out.push_back(m);
    }
    // Handed in unordered, with some duplicates, as merges produce them.
    std::reverse(out.begin(), out.end());
    for (int i = 0; i < 20; ++i)
        out.push_back(out[size_t(i * 7)]);
    return out;
}

std::vector<ChatMessage> sortedAlone(const std::vector<ChatMessage>& candidates)
{
    std::vector<ChatMessage> kept;
    kept.reserve(candidates.size());
    QSet<QString> ids;
    for (const ChatMessage& m : candidates) {
        if (ids.contains(m.id))
            continue;
        ids.insert(m.id);
        kept.push_back(m);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const ChatMessage& a, const ChatMessage& b) {
        if (a.isLocal() != b.isLocal())
            return !a.isLocal();
        if (a.createdAt != b.createdAt)
            return a.createdAt < b.createdAt;
        return a.id < b.id;
    });
    return kept;
}

// The services a room is made over, with an API client pointed at a closed port and
// the database in memory.
struct RoomServices {
    QTemporaryDir folder;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    JSONDiskCache cache{folder.filePath(QStringLiteral("cache"))};
    APIClient client{QUrl(QStringLiteral("http://127.0.0.1:9/api")), tokens, nullptr, cache};
    UploadProgress progress;
    ChatsAPI api{client, progress};
    std::unique_ptr<ChatStore> store =
        test::runTask(ChatStore::openInMemory(folder.filePath(QStringLiteral("outbox"))));
    // After the store: its writes go first.
    ChatPersistQueue lane;

    RoomServices() { cache.setUser(QStringLiteral("u1")); }

    // What a room of u1 is made with over these services.
    ChatRoomDependencies deps()
    {
        ChatRoomDependencies d;
        d.api = &api;
        d.store = store.get();
        d.me = [] {
            User u;
            u.id = QStringLiteral("u1");
            return std::optional<User>(u);
        };
        return d;
    }
};

void BM_PublishWindow(benchmark::State& state)
{
    test::benchmarkApp();
    RoomServices services;
    test::TestRoom room(ChatRoute::make(QStringLiteral("c1"), QStringLiteral("Чат"), QStringLiteral("u2"),
                                       QStringLiteral("direct")),
                       services.deps(), services.lane);
    const std::vector<ChatMessage> lists[2] = {window(0), window(1)};
    std::vector<double> publishNs, baselineNs;
    int turn = 0;
    for (auto _ : state) {
        const std::vector<ChatMessage>& list = lists[turn++ % 2];
        auto start = Clock::now();
        room.publish(list);
        publishNs.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
        start = Clock::now();
        std::vector<ChatMessage> alone = sortedAlone(list);
        benchmark::DoNotOptimize(alone);
        baselineNs.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
    }
    reportMedians(state, std::move(publishNs), "publish_median_us", std::move(baselineNs), "baseline_median_us");
    state.counters["window"] = double(room.messages().size());
}

// Opening a chat of 1,000 stored messages: the model made and prepared (its first
// paint) and the full window reloaded from the database, against reading and decoding
// the same 1,000 rows alone, in the same iteration.
void BM_OpenStoredChat(benchmark::State& state)
{
    test::benchmarkApp();
    RoomServices services;
    std::unique_ptr<ChatStore>& store = services.store;
    test::runTask(store->prepareAccount(QStringLiteral("u1")));
    std::vector<ChatMessage> rows = window(0);
    std::erase_if(rows, [](const ChatMessage& m) { return m.isLocal(); });
    rows = sortedAlone(rows);
    test::runTask(store->messageRows().saveMessages(QStringLiteral("c1"), rows, {}, false, std::nullopt));
    const ChatRoomDependencies deps = services.deps();
    const ChatRoute route = ChatRoute::make(QStringLiteral("c1"), QStringLiteral("Чат"), QStringLiteral("u2"),
                                            QStringLiteral("direct"));
    std::vector<double> openNs, baselineNs;
    size_t shown = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        {
            test::TestRoom room(route, deps, services.lane);
            test::runTask(room.prepare());
            test::runTask(room.window().reloadFromStore());
            shown = room.messages().size();
        }
        openNs.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
        start = Clock::now();
        const auto read = test::runTask(store->inbox().cachedWindow120(QStringLiteral("c1"), ChatRoomWindow::reloadLimit));
        benchmark::DoNotOptimize(read);
        baselineNs.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
    }
    reportMedians(state, std::move(openNs), "open_median_us", std::move(baselineNs), "read_median_us");
    state.counters["window"] = double(shown);
}

void BM_TakeWindowChangeUnderAGap(benchmark::State& state)
{
    test::benchmarkApp();
    RoomServices services;
    test::runTask(services.store->prepareAccount(QStringLiteral("u1")));
    test::TestRoom room(ChatRoute::make(QStringLiteral("c1"), QStringLiteral("Чат"), QStringLiteral("u2"),
                                       QStringLiteral("direct")),
                       services.deps(), services.lane);
    test::runTask(room.prepare());
    std::optional<CachedWindow120> read =
        test::runTask(services.store->inbox().cachedWindow120(QStringLiteral("c1"), ChatStore::keepPerChat));
    if (!read) {
        state.SkipWithError("no window");
        return;
    }
    // 960 stored rows, the newest 40 of them in the visible range, and 40 live ones above the gap.
    constexpr qint64 start = 1'700'000'000;
    constexpr int burst = 40;
    const auto row = [](const QString& id, qint64 seconds) {
        ChatMessage m;
        m.id = id;
        m.chatId = QStringLiteral("c1");
        m.senderId = QStringLiteral("u2");
        m.text = QStringLiteral("сообщение %1 с обычным текстом средней длины").arg(id);
        m.createdAt = Date{seconds * 1'000'000};
        return m;
    };
    CachedWindow120 held = *read; // the chat's window as the database holds it
    for (int i = 0; i < 960; ++i)
        held.messages.push_back(row(QStringLiteral("s%1").arg(i), start + i));
    held.floor = Date{(start + 920) * 1'000'000};
    held.ceiling = Date{(start + 959) * 1'000'000};
    held.boundary = Date{(start + 960) * 1'000'000};
    int live = 0;
    const auto liveRow = [&] {
        ChatMessage m = row(QStringLiteral("live%1").arg(live), start + 1000 + live);
        ++live;
        return m;
    };
    for (int i = 0; i < burst; ++i) {
        held.messages.push_back(liveRow());
        room.markLive(held.messages.back().id);
    }
    test::runTask(room.window().applyStoredWindow(held));
    std::vector<double> takeNs, baselineNs;
    int reloads = 0;
    for (auto _ : state) {
        // The burst's messages shown live, then the change its write made.
        WindowChange120 change;
        change.bookkeeping = false;
        for (int i = 0; i < burst; ++i) {
            ChatMessage m = liveRow();
            room.markLive(m.id);
            room.window().insertShown(m);
            change.inserted << m.id;
            held.messages.push_back(std::move(m));
            change.removed << held.messages.front().id;
            held.messages.erase(held.messages.begin());
        }
        change.setWindow(held);
        auto at = Clock::now();
        if (!room.window().takeWindowChange(change)) {
            ++reloads;
            test::runTask(room.window().applyStoredWindow(held));
        }
        takeNs.push_back(std::chrono::duration<double, std::nano>(Clock::now() - at).count());
        // Outside the timings: the set the baseline looks in.
        QSet<QString> ids;
        for (const ChatMessage& m : held.messages)
            ids.insert(m.id);
        at = Clock::now();
        int found = 0;
        std::vector<ChatMessage> copied;
        copied.reserve(size_t(burst));
        for (auto it = held.messages.end() - burst; it != held.messages.end(); ++it) {
            found += ids.contains(it->id) ? 1 : 0;
            copied.push_back(*it);
        }
        for (const QString& id : std::as_const(change.removed))
            found += ids.contains(id) ? 1 : 0;
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(copied);
        baselineNs.push_back(std::chrono::duration<double, std::nano>(Clock::now() - at).count());
    }
    reportMedians(state, std::move(takeNs), "take_median_us", std::move(baselineNs), "touched_median_us");
    state.counters["shown"] = double(room.messages().size());
    state.counters["reloads"] = double(reloads);
}

} // namespace

BENCHMARK(BM_PublishWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenStoredChat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TakeWindowChangeUnderAGap)->Unit(benchmark::kMicrosecond)->Iterations(200);
