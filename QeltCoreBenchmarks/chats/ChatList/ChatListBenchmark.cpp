// The chat list store's two heavy paths, each against a baseline measured in the same
// iteration:
// - merging a server list of 5,000 chats into a stored list of 5,000 (one load: the
//   answer, the merge, the guarded save, the avatar entries and the publication)
//   against decoding the same JSON into chat records alone (beside it, encoding the
//   records' stored forms alone, which a list whose every row changed must do);
// - applying 10,000 live "message:new" events, from their Socket.IO frames (each projected
//   into the database under the sign-in's lease, the list refreshes folded into one)
//   against decoding the same frames into messages alone; beside it, the part before the
//   list load that follows the events, the main thread's
//   own time of the apply (its share; the database works on its worker), the database
//   worker's own time of it, and the rows of
//   those messages written into a database of their own in one transaction, the floor
//   of storing them at all;
// - the same with the chat of a third of them open (a room over the same database, router
//   and list, as the application's chat pane has it), until the list and the open chat
//   have both taken every message, against the same decode; beside it the main thread's
//   share of that. It starts from a database, list and router of its own, as it does
//   run alone: not from what the cases before it stored.
// The database lives in memory; the answers come from an exchange in the process.
//
// Each measured step and its baseline is a function of its own, so that their instructions
// can be counted: under valgrind --tool=callgrind with --dump-before of each of
// mergeServerList, decodeServerList, applyEvents and decodeEvents (threads not separated),
// the dump a step opens holds every thread's work of that step (what follows it up to the
// next entry is only the clocks); a baseline's count is its function's inclusive one. The
// main thread's own part of the apply with a chat open is what --separate-threads=yes
// --toggle-collect of applyUntilShown and decodeEvents collects in its first thread.

#include "Harness/ThreadClock.h"
#include "ChatRoom/TestRoom.h"

#include "Api/APIClient.h"
#include "Api/HTTPExchangePort.h"
#include "Cache/JSONDiskCache.h"
#include "ChatCompanions/ChatPersistQueue.h"
#include "ChatCompanions/ChatRoomChatList.h"
#include "ChatCompanions/OpenChatRegistry.h"
#include "ChatList/ChatListStore.h"
#include "ChatStore/ChatStore.h"
#include "ChatStore/StoredMessageRow.h"
#include "ChatsApi/ChatListCache.h"
#include "ChatsApi/ChatsAPI.h"
#include "ChatsApi/UploadProgress.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"

#include "Realtime/SocketIOCodec.h"
#include "Harness/TestTask.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <map>
#include <optional>

using namespace qelt;

namespace {

using qelt::test::threadCPUms;

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// What the socket client does with one frame: the packet read and its event taken out.
std::optional<std::pair<QString, JSONValue>> eventOf(const QByteArray& frame)
{
    auto decoded = SocketIOPacket::decodeView(QByteArrayView(frame).sliced(1));
    auto* packet = std::get_if<SocketIOPacket>(&decoded);
    if (!packet)
        return std::nullopt;
    const JSONArray& items = *packet->data->array();
    return std::pair(items.front().stringValue().value_or(QString()), items.size() > 1 ? items[1] : JSONValue());
}

constexpr int listSize = 5000;
const int eventCount = qEnvironmentVariableIntValue("QELT_BENCH_EVENTS") > 0 ? qEnvironmentVariableIntValue("QELT_BENCH_EVENTS") : 10000;
// Fewer under valgrind, whose counts do not vary.
const int mergeCount = qEnvironmentVariableIntValue("QELT_BENCH_MERGES") > 0 ? qEnvironmentVariableIntValue("QELT_BENCH_MERGES") : 15;

class Events final : public QObject, public SocketEventSource {
    Q_OBJECT
public:
    QMetaObject::Connection subscribeEvents(QObject* context, std::function<void(const SocketEvent&)> handler) override
    {
        return QObject::connect(this, &Events::delivered, context, std::move(handler));
    }
    std::optional<std::pair<QMetaObject::Connection, QMetaObject::Connection>>
    subscribeFrames(QObject* context, std::function<void(const SocketFrame&)> frames,
                    std::function<void(const SocketEvent&)> rest) override
    {
        return std::pair(QObject::connect(this, &Events::framed, context, std::move(frames)),
                         QObject::connect(this, &Events::delivered, context, std::move(rest)));
    }
Q_SIGNALS:
    void delivered(const qelt::SocketEvent& event);
    void framed(const qelt::SocketFrame& frame);
};

// Every GET /chats gets the same answer at once; everything else an empty list.
class ListExchange final : public HTTPExchangePort {
public:
    QByteArray list = "[]";
    QCoro::Task<APIResponse> exchange(APIRequest request, std::optional<QString>, CancelToken) const override
    {
        co_return APIResponse(200, request.path == u"/chats" ? QByteArray(list) : QByteArray("[]"));
    }
};

// The socket as the open chat sees it: the benchmark's events, and emits that go nowhere.
class RoomSocket final : public ChatRoomSocket {
public:
    explicit RoomSocket(SocketEventSource& events) : m_events(events) {}
    QMetaObject::Connection subscribeEvents(QObject* context, std::function<void(const SocketEvent&)> handler) override
    {
        return m_events.subscribeEvents(context, std::move(handler));
    }
    void emitEvent(const QString&, const JSONValue&) override {}
    void ensureConnected() override {}

private:
    SocketEventSource& m_events;
};

// The list store as an open chat sees it, as the application's pane wiring hands it over.
class RoomList final : public ChatRoomChatList {
public:
    explicit RoomList(ChatListStore& store) : m_store(store) {}
    std::optional<std::vector<ChatSummary>> chats() const override { return m_store.chats(); }
    void refreshSoon() override { m_store.refreshSoon(); }
    QCoro::Task<std::optional<ChatReadTail121>> makeReadTail121(QString chatId,
                                                                std::optional<ChatReadWindow121> window) override
    {
        return m_store.makeReadTail121(std::move(chatId), std::move(window));
    }
    qint64 readIntent(const QString& chatId) const override { return m_store.readIntent121(chatId); }
    std::optional<PushTargetReadiness076> pushTargetReadiness076() const override { return std::nullopt; }
    std::optional<QString> myId() const override { return QStringLiteral("u1"); }
    QMetaObject::Connection subscribeLiveChanges(QObject* context,
                                                 std::function<void(const ChatLiveChanges&)> handler) override
    {
        return QObject::connect(&m_store, &ChatListStore::liveChangesCommitted, context, std::move(handler));
    }

private:
    ChatListStore& m_store;
};

class Reader final : public PushMessageReaders076 {
public:
    std::optional<ChatMessage> decodedCore(const JSONValue& json, const QString& chatId) const override
    {
        if (json[u"chatId"].stringValue() != chatId)
            return std::nullopt;
        return ChatMessage::fromJSON(json, Date::now());
    }
    std::optional<ChatMessage> admittedCore(const JSONValue& json, ChatMessage decoded,
                                            const QString& chatId) const override
    {
        if (json[u"chatId"].stringValue() != chatId)
            return std::nullopt;
        return decoded;
    }
    bool admitsCore(const JSONValue& json, const ChatMessage&, const QString& chatId) const override
    {
        return json[u"chatId"].stringValue() == chatId;
    }
    std::optional<ChatMessage> decoded(const JSONValue& json, const QString& chatId, const QString&) const override
    {
        return decodedCore(json, chatId);
    }
};

QByteArray serverList(int variant)
{
    JSONArray chats;
    chats.reserve(listSize);
    const QString at = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    for (int i = 0; i < listSize; ++i) {
        chats.push_back(JSONValue::object({
            {QStringLiteral("id"), QStringLiteral("chat%1").arg(i)},
            {QStringLiteral("type"), i % 3 == 0 ? QStringLiteral("direct") : QStringLiteral("group")},
            {QStringLiteral("title"), QStringLiteral("Чат номер %1").arg(i)},
            // A refresh changes the last messages and counts; avatars change rarely.
            {QStringLiteral("avatarUrl"), QStringLiteral("/uploads/avatars/%1.jpg").arg(i)},
            {QStringLiteral("unread"), (i + variant) % 5},
            {QStringLiteral("membersCount"), 2 + i % 9},
            {QStringLiteral("lastMessage"),
             JSONValue::object({{QStringLiteral("id"), QStringLiteral("m%1-%2").arg(i).arg(variant)},
                                {QStringLiteral("senderId"), QStringLiteral("user%1").arg(i % 50)},
                                {QStringLiteral("text"), QStringLiteral("Последнее сообщение %1").arg(variant)},
                                {QStringLiteral("createdAt"), at},
                                {QStringLiteral("status"), QStringLiteral("delivered")}})},
        }));
    }
    return JSONValue(std::move(chats)).encoded();
}

// The time of the first of `count` live messages a millisecond apart: now, or after the
// last of the messages made before, so that every burst is newer than the ones before it,
// as live messages are.
QDateTime liveBase(int count)
{
    static QDateTime next;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime base = next.isValid() && next > now ? next : now;
    next = base.addMSecs(count);
    return base;
}

struct Fixture {
    int argc = 1;
    char name[16] = "bench";
    char* argv[2] = {name, nullptr};
    std::optional<QCoreApplication> app;
    QTemporaryDir root;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    std::unique_ptr<JSONDiskCache> cache;
    std::shared_ptr<ListExchange> exchange = std::make_shared<ListExchange>();
    std::unique_ptr<APIClient> client;
    UploadProgress progress;
    std::unique_ptr<ChatsAPI> chats;
    std::unique_ptr<ChatStore> db;
    std::unique_ptr<ChatStore> bare;
    Events events;
    std::unique_ptr<SocketEventRouter> router;
    std::unique_ptr<ChatListStore> store;
    std::unique_ptr<RoomSocket> roomSocket;
    std::unique_ptr<RoomList> roomList;
    OpenChatRegistry registry;
    ChatPersistQueue lane;
    std::unique_ptr<test::TestRoom> room;

    Fixture()
    {
        if (!QCoreApplication::instance())
            app.emplace(argc, argv);
        cache = std::make_unique<JSONDiskCache>(root.filePath(QStringLiteral("cache")));
        client = std::make_unique<APIClient>(exchange, tokens, *cache);
        chats = std::make_unique<ChatsAPI>(*client, progress);
        QDir().mkpath(root.filePath(QStringLiteral("outbox")));
        db = test::runTask(ChatStore::openInMemory(root.filePath(QStringLiteral("outbox"))));
        bare = test::runTask(ChatStore::openInMemory(root.filePath(QStringLiteral("outbox"))));
        tokens.save(QStringLiteral("access"), QStringLiteral("refresh"));
        cache->setUser(QStringLiteral("u1"));
        test::runTask(client->didSaveTokens(QStringLiteral("access")));
        ChatListStore::Companions companions;
        companions.readers = std::make_shared<Reader>();
        router = std::make_unique<SocketEventRouter>(events);
        store = std::make_unique<ChatListStore>(*chats, *db, *router, std::nullopt, std::move(companions));
        store->setMyId([] { return std::optional<QString>(QStringLiteral("u1")); });
        test::runTask(store->start());
        test::runTask(store->refresh());
    }
    // The chat of the given id open, as a chat pane opens it.
    void openRoom(const QString& chatId)
    {
        roomSocket = std::make_unique<RoomSocket>(events);
        roomList = std::make_unique<RoomList>(*store);
        ChatRoomDependencies d;
        d.api = chats.get();
        d.store = db.get();
        d.chatList = roomList.get();
        d.socket = roomSocket.get();
        d.events = router.get();
        d.me = []() -> std::optional<User> {
            User u;
            u.id = QStringLiteral("u1");
            u.firstName = QStringLiteral("Алиса");
            return u;
        };
        d.registry = &registry;
        room = std::make_unique<test::TestRoom>(
            ChatRoute::make(chatId, QStringLiteral("Чат"), std::nullopt, QStringLiteral("group")), d, lane);
        test::runTask(room->prepare());
        room->open();
        test::runTask(room->load());
        test::runTask(room->settle());
    }
    // The disk cache writes on its own worker (the avatars of a first list are 5,000
    // files); what an earlier step queued there is not part of the step measured next.
    void settleDisk() { cache->drain(); }
    void waitIdle()
    {
        test::waitUntil([&] { return !store->isApplyingEvents() && !store->isRefreshing(); },
                        std::chrono::seconds(600));
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// The case with a chat open has a fixture of its own. Run after the list's other cases
// in one process, it would otherwise write into the database they filled (20,000
// messages more, the list merged fifteen times), and its ratio would read what they left
// rather than its own work.
Fixture& chatOpenFixture()
{
    static Fixture f;
    return f;
}

[[gnu::noinline]] void mergeServerList(Fixture& f) { test::runTask(f.store->refresh(), std::chrono::seconds(600)); }

[[gnu::noinline]] std::vector<ChatSummary> decodeServerList(const QByteArray& list)
{
    const JSONValue parsed = JSONValue::fromData(list);
    std::vector<ChatSummary> rows;
    rows.reserve(listSize);
    for (const JSONValue& item : *parsed.array())
        if (auto row = ChatSummary::fromJSON(item))
            rows.push_back(std::move(*row));
    return rows;
}

// One step timed a few times, in clock and CPU time (of the calling thread), half of the
// passes before the step it is the baseline of and half after: the median of them. The
// host's speed moves in phases of seconds (the same decode takes 21 or 40 ms), and passes
// on one side alone can all fall in another phase than the step.
template<std::size_t perSide> struct BaselinePasses {
    std::array<double, 2 * perSide> clock{};
    std::array<double, 2 * perSide> cpu{};
    std::size_t taken = 0;

    template<class Pass> void run(Pass&& pass)
    {
        for (std::size_t p = 0; p < perSide && taken < 2 * perSide; ++p, ++taken) {
            const auto at = Clock::now();
            const double cpuAt = threadCPUms();
            pass();
            clock[taken] = msSince(at);
            cpu[taken] = threadCPUms() - cpuAt;
        }
    }
    static double median(std::array<double, 2 * perSide> values)
    {
        std::sort(values.begin(), values.end());
        return (values[perSide - 1] + values[perSide]) / 2;
    }
    double clockMs() const { return median(clock); }
    double cpuMs() const { return median(cpu); }
};

double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// The CPU time of every thread of the process so far.
double processCPUms()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Each figure is the median over the iterations, each iteration's ratio against its own
// baseline: a merge that meets a slow phase of the host meets it beside its baseline.
// Beside the clock, the CPU time: the merge's on every thread (its own workers, and what
// it left running: the answer's file being written, the earlier list let go), against
// the decode's, which runs on one.
void BM_MergeServerList(benchmark::State& state)
{
    Fixture& f = fixture();
    f.exchange->list = serverList(0);
    test::runTask(f.store->refresh()); // the stored list of 5,000
    std::vector<double> merge, mergeCPU, mergeGUI, decode, decodeCPU, encode, ratio, cpuRatio, guiRatio, encodeRatio;
    int variant = 1;
    for (auto _ : state) {
        f.exchange->list = serverList(variant++);
        // What the merge leaves running beside it would share the machine with the
        // baseline, and what the step before left with the merge.
        const auto settle = [&f] {
            f.settleDisk();
            ChatListCache::decoder().drain();
        };
        settle();
        BaselinePasses<2> baseline;
        std::vector<ChatSummary> rows;
        const auto decodePass = [&] {
            rows = decodeServerList(f.exchange->list);
            benchmark::DoNotOptimize(rows);
        };
        baseline.run(decodePass);

        const double cpuAt = processCPUms();
        const double guiAt = threadCPUms();
        const auto start = Clock::now();
        mergeServerList(f);
        const double mergeMs = msSince(start);
        const double guiMs = threadCPUms() - guiAt;
        settle();
        const double cpuMs = processCPUms() - cpuAt;
        if (!f.store->chats() || f.store->chats()->size() != size_t(listSize))
            state.SkipWithError("the merged list was not published");

        baseline.run(decodePass);

        // What a list whose every row changed cannot save without: each row's stored form.
        const auto encodeStart = Clock::now();
        std::vector<QByteArray> encoded;
        encoded.reserve(rows.size());
        for (const ChatSummary& row : rows)
            encoded.push_back(row.storedEncoded());
        benchmark::DoNotOptimize(encoded);
        const double encodeMs = msSince(encodeStart);

        merge.push_back(mergeMs);
        mergeCPU.push_back(cpuMs);
        mergeGUI.push_back(guiMs);
        decode.push_back(baseline.clockMs());
        decodeCPU.push_back(baseline.cpuMs());
        encode.push_back(encodeMs);
        ratio.push_back(mergeMs / baseline.clockMs());
        cpuRatio.push_back(cpuMs / baseline.cpuMs());
        guiRatio.push_back(guiMs / baseline.cpuMs());
        encodeRatio.push_back(encodeMs / baseline.clockMs());
    }
    state.counters["merge_ms"] = medianOf(merge);
    state.counters["decode_ms"] = medianOf(decode);
    state.counters["ratio"] = medianOf(ratio);
    state.counters["merge_cpu_ms"] = medianOf(mergeCPU);
    state.counters["decode_cpu_ms"] = medianOf(decodeCPU);
    state.counters["cpu_ratio"] = medianOf(cpuRatio);
    state.counters["gui_cpu_ms"] = medianOf(mergeGUI);
    state.counters["gui_cpu_ratio"] = medianOf(guiRatio);
    state.counters["encode_only_ms"] = medianOf(encode);
    state.counters["encode_only_ratio"] = medianOf(encodeRatio);
}
BENCHMARK(BM_MergeServerList)->Unit(benchmark::kMillisecond)->Iterations(mergeCount)->UseRealTime();

// The frames delivered as the socket service delivers them to the router (each plain
// event's packet unread, copied out of the Engine.IO frame), until the events are in the
// database (the first time) and the list load they ask for has ended (the second).
[[gnu::noinline]] void applyEvents(Fixture& f, const std::vector<QByteArray>& frames, const APIRequestSession& session,
                                   double& eventsMs)
{
    const auto start = Clock::now();
    for (const QByteArray& frame : frames)
        Q_EMIT f.events.framed(SocketFrame{frame.mid(1), session});
    test::waitUntil([&] { return !f.router->isReading() && !f.store->isApplyingEvents(); }, std::chrono::seconds(600));
    eventsMs += msSince(start);
    f.waitIdle();
}

[[gnu::noinline]] std::vector<ChatMessage> decodeEvents(const std::vector<QByteArray>& frames)
{
    std::vector<ChatMessage> messages;
    messages.reserve(eventCount);
    for (const QByteArray& frame : frames) {
        if (auto event = eventOf(frame))
            if (auto m = ChatMessage::fromJSON(event->second, Date::now()))
                messages.push_back(std::move(*m));
    }
    return messages;
}

// The decode baseline of one apply, in clock and CPU time: the median of passes run half
// before the apply and half after it.
struct DecodeBaseline {
    BaselinePasses<3> passes;
    std::vector<ChatMessage> messages;

    void run(const std::vector<QByteArray>& frames)
    {
        passes.run([&] {
            messages = decodeEvents(frames);
            benchmark::DoNotOptimize(messages);
        });
    }
    double clockMs() const { return passes.clockMs(); }
    double cpuMs() const { return passes.cpuMs(); }
};

void BM_ApplyMessageNewEvents(benchmark::State& state)
{
    Fixture& f = fixture();
    f.exchange->list = serverList(0);
    test::runTask(f.store->refresh());
    double apply = 0, events = 0, gui = 0, worker = 0, decode = 0, floor = 0;
    // The CPU time of the database's worker so far, read on the worker (outside the timings).
    const auto workerMs = [&f] { return test::runTask(f.db->queue().access([](Database&) { return threadCPUms(); })); };
    // Counted on over repetitions, which share the database: each apply's messages are new.
    static int round = 0;
    for (auto _ : state) {
        // Engine.IO message frames, as the server sends them.
        std::vector<QByteArray> frames;
        frames.reserve(eventCount);
        const QDateTime base = liveBase(eventCount);
        for (int i = 0; i < eventCount; ++i) {
            const JSONValue payload = JSONValue::object({
                {QStringLiteral("id"), QStringLiteral("live%1-%2").arg(round).arg(i)},
                {QStringLiteral("chatId"), QStringLiteral("chat%1").arg(i % listSize)},
                {QStringLiteral("senderId"), QStringLiteral("user%1").arg(i % 50)},
                {QStringLiteral("createdAt"), base.addMSecs(i).toString(Qt::ISODateWithMs)},
                {QStringLiteral("type"), QStringLiteral("text")},
                {QStringLiteral("text"), QStringLiteral("Новое сообщение %1").arg(i)},
                {QStringLiteral("attachments"), JSONValue(JSONArray())},
            });
            frames.push_back("4" + SocketIOPacket::event(QStringLiteral("message:new"), JSONArray{payload}).encoded());
        }
        ++round;
        const APIRequestSession session = f.client->requestSession();
        DecodeBaseline baseline;
        baseline.run(frames);
        f.settleDisk();
        const double workerStart = workerMs();
        auto start = Clock::now();
        const double guiStart = threadCPUms();
        // The events are in the database once the pump stops; the one list load it asks for follows.
        applyEvents(f, frames, session, events);
        apply += msSince(start);
        gui += threadCPUms() - guiStart;
        worker += workerMs() - workerStart;

        baseline.run(frames);
        decode += baseline.clockMs();
        const std::vector<ChatMessage>& messages = baseline.messages;

        // The floor of any projection that stores the messages: their rows encoded and
        // written in one transaction of a database of their own, nothing else.
        start = Clock::now();
        test::runTask(f.bare->queue().write([&messages](Database& db) {
            for (const ChatMessage& m : messages)
                StoredMessageRow::writeMessageRow(db, m, m.chatId);
        }));
        floor += msSince(start);
    }
    state.counters["apply_ms"] = apply / double(state.iterations());
    state.counters["decode_ms"] = decode / double(state.iterations());
    state.counters["ratio"] = apply / decode;
    state.counters["events_only_ratio"] = events / decode;
    state.counters["gui_ms"] = gui / double(state.iterations());
    state.counters["gui_ratio"] = gui / decode;
    state.counters["db_worker_ms"] = worker / double(state.iterations());
    state.counters["db_worker_ratio"] = worker / decode;
    state.counters["store_only_ms"] = floor / double(state.iterations());
    state.counters["store_only_ratio"] = floor / decode;
}
BENCHMARK(BM_ApplyMessageNewEvents)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// A third of the events go to the open chat, the rest to the others.
std::vector<QByteArray> framesWithOpenChat(int round, const QString& openChat)
{
    std::vector<QByteArray> frames;
    frames.reserve(eventCount);
    const QDateTime base = liveBase(eventCount);
    for (int i = 0; i < eventCount; ++i) {
        const QString chatId = i % 3 == 0 ? openChat : QStringLiteral("chat%1").arg(1 + i % (listSize - 1));
        const JSONValue payload = JSONValue::object({
            {QStringLiteral("id"), QStringLiteral("open%1-%2").arg(round).arg(i)},
            {QStringLiteral("chatId"), chatId},
            {QStringLiteral("senderId"), QStringLiteral("user%1").arg(i % 50)},
            {QStringLiteral("createdAt"), base.addMSecs(i).toString(Qt::ISODateWithMs)},
            {QStringLiteral("type"), QStringLiteral("text")},
            {QStringLiteral("text"), QStringLiteral("Новое сообщение %1").arg(i)},
            {QStringLiteral("attachments"), JSONValue(JSONArray())},
        });
        frames.push_back("4" + SocketIOPacket::event(QStringLiteral("message:new"), JSONArray{payload}).encoded());
    }
    return frames;
}

// The frames applied until the list has taken them and the open chat shows the last of
// its messages, having taken them all.
[[gnu::noinline]] void applyUntilShown(Fixture& f, const std::vector<QByteArray>& frames,
                                       const APIRequestSession& session, const QString& lastOpen)
{
    double eventsMs = 0;
    applyEvents(f, frames, session, eventsMs);
    test::waitUntil([&] { return f.room->inFlightCount() == 0 && !f.room->messages().empty()
                                 && f.room->messages().back().id == lastOpen; },
                    std::chrono::seconds(600));
}

void BM_ApplyMessageNewEventsWithAChatOpen(benchmark::State& state)
{
    Fixture& f = chatOpenFixture();
    f.exchange->list = serverList(0);
    test::runTask(f.store->refresh());
    const QString openChat = QStringLiteral("chat0");
    if (!f.room)
        f.openRoom(openChat);
    // The decode's own CPU time beside its clock time: on a loaded machine the clock of a
    // baseline this short swings by half, its CPU time far less; the main thread's share is
    // CPU time against CPU time in gui_cpu_ratio.
    double apply = 0, gui = 0, decode = 0, decodeCPU = 0;
    // Each thread's run time and sleeps over the applies, by its name.
    std::map<QByteArray, test::ThreadSample> threads;
    // How often the open chat published its shown messages: once per burst its list wrote,
    // or once per message.
    int publications = 0;
    const QMetaObject::Connection counting =
        QObject::connect(f.room.get(), &ChatPaneRoom::messagesChanged, [&publications] { ++publications; });
    // Counted on over repetitions, which share the database and the open chat: each
    // apply's messages are new (the same ids again would be a replay of stored ones).
    static int round = 0;
    for (auto _ : state) {
        const std::vector<QByteArray> frames = framesWithOpenChat(round++, openChat);
        const QString lastOpen = QStringLiteral("open%1-%2").arg(round - 1).arg((eventCount - 1) / 3 * 3);
        const APIRequestSession session = f.client->requestSession();
        DecodeBaseline baseline;
        baseline.run(frames);
        f.settleDisk();
        const auto start = Clock::now();
        const auto threadsBefore = test::threadSamples();
        const double guiStart = threadCPUms();
        applyUntilShown(f, frames, session, lastOpen);
        apply += msSince(start);
        gui += threadCPUms() - guiStart;
        for (const auto& [name, delta] : test::threadDeltas(threadsBefore, test::threadSamples())) {
            test::ThreadSample& sum = threads[name];
            sum.runMs += delta.runMs;
            sum.sleeps += delta.sleeps;
            sum.preempted += delta.preempted;
        }
        if (f.room->messages().empty() || f.room->messages().back().id != lastOpen)
            state.SkipWithError("the open chat did not show its last message");

        baseline.run(frames);
        decode += baseline.clockMs();
        decodeCPU += baseline.cpuMs();
    }
    state.counters["apply_ms"] = apply / double(state.iterations());
    state.counters["decode_ms"] = decode / double(state.iterations());
    state.counters["ratio"] = apply / decode;
    state.counters["gui_ms"] = gui / double(state.iterations());
    state.counters["gui_ratio"] = gui / decode;
    state.counters["decode_cpu_ms"] = decodeCPU / double(state.iterations());
    state.counters["gui_cpu_ratio"] = gui / decodeCPU;
    // 10,000 live messages with a chat open: at most 5x their decoding, the GUI thread's share at most 1.5x.
    state.counters["bound"] = 5;
    state.counters["gui_ratio_bound"] = 1.5;
    QObject::disconnect(counting);
    state.counters["room_publications"] = double(publications) / double(state.iterations());
    // Per apply: the threads that ran a millisecond or more, and how often each slept
    // (each sleep a wake after it: the main thread's are the hand-offs it waited for).
    const double n = double(state.iterations());
    for (const auto& [name, sum] : threads) {
        if (sum.runMs / n < 1)
            continue;
        const std::string key = "t." + name.toStdString();
        state.counters[key + "_ms"] = sum.runMs / n;
        state.counters[key + "_wakes"] = double(sum.sleeps) / n;
    }
}
BENCHMARK(BM_ApplyMessageNewEventsWithAChatOpen)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace

#include "ChatListBenchmark.moc"
