// The notifier's work for 1,000 live messages (the strict reading, the context over a
// 5,000-chat index, the decision, the ledger and the notice handed to the centre)
// against reading the same events from the socket (target: at most 2x). The ratio is
// the median of per-iteration pairs.

#include "../../PairedTimes.h"

#include "ChatsApi/StrictMessageReaders.h"
#include "MessageNotices/MacNotifier.h"

#include <QtCore/QHash>

using namespace qelt;
using namespace qelt::bench;

namespace {

class NullCentre final : public NotificationCenterPort {
public:
    // Keeps counting across iterations, as one centre serves the whole run.
    int posted = 0;
    bool available() const override { return true; }
    QCoro::Task<bool> post(DesktopNotice) override
    {
        // Nothing is awaited, so the task is complete when the call returns and the notice is
        // dropped.
        ++posted;
        co_return true;
    }
    void withdraw(const QStringList&) override {}
    void withdrawAll() override {}
    std::vector<DeliveredNotice> delivered() const override { return {}; }
};

// Senders run from u2 to u8, so none is the user's own id, u1. With 1,000 events over 5,000 chats,
// each event falls in a different chat, c0 to c999.
std::vector<SocketEvent> events(int count, int chats)
{
    std::vector<SocketEvent> out;
    for (int i = 0; i < count; ++i) {
        // Each arg() fills every place of the lowest marker left: the first sets both %1, the last
        // all three %3.
        const QString json = QStringLiteral(R"({"id":"m%1","chatId":"c%2","senderId":"u%3","sender":{"id":"u%3",
            "firstName":"Аня","avatarUrl":"/uploads/a%3.png"},"text":"Сообщение номер %1, не слишком короткое",
            "createdAt":"2026-01-02T03:04:05.000Z","attachments":[],"reactions":{},"type":"text"})")
                                 .arg(i)
                                 .arg(i % chats)
                                 .arg(2 + i % 7);
        // The JSON text is handled here, outside the timing, so the baseline in the loop covers
        // RoutedEvent::parse alone.
        out.push_back(SocketEvent{QStringLiteral("message:new"), JSONValue::fromData(json.toUtf8()), std::nullopt});
    }
    return out;
}

void NoticesForAThousandMessages(benchmark::State& state)
{
    const int chatCount = 5000;
    std::vector<ChatSummary> chats;
    QHash<QString, qsizetype> index;
    for (int i = 0; i < chatCount; ++i) {
        ChatSummary c;
        c.id = QStringLiteral("c%1").arg(i);
        c.title = QStringLiteral("Чат %1").arg(i);
        c.unread = 1;
        // The size before push_back is the position this chat is about to take.
        index.insert(c.id, qsizetype(chats.size()));
        chats.push_back(c);
    }
    const std::vector<SocketEvent> input = events(1000, chatCount);
    const StrictMessageReaders readers;
    NullCentre centre;
    MacNotifier::Links links;
    links.myId = [] { return std::optional<QString>(QStringLiteral("u1")); };
    // Hands out pointers into chats, so the vector must not grow once the notifier runs. An
    // unknown id gives null.
    links.chat = [&](const QString& id) -> const ChatSummary* {
        const auto it = index.constFind(id);
        return it == index.cend() ? nullptr : &chats[size_t(*it)];
    };
    links.appActive = [] { return true; };
    // The app counts as active with c1 open, and just one of the 1,000 events belongs to that
    // chat.
    links.openChatId = [] { return std::optional<QString>(QStringLiteral("c1")); };
    links.prefs = [] { return MacNotifier::Prefs{}; };
    links.senderBlocked = [](const QString&) { return false; };

    std::vector<double> ratios;
    for (auto _ : state) {
        // The ids m0 to m999 come round again in every iteration; a new notifier keeps one pass
        // from carrying its state into the next, and is built before the clock starts.
        MacNotifier notifier(centre, readers, links);
        std::vector<RoutedEvent> parsed;
        // Keeps reallocation out of the baseline's time.
        parsed.reserve(input.size());
        const auto a = Clock::now();
        for (const SocketEvent& event : input)
            parsed.push_back(RoutedEvent::parse(event));
        const auto b = Clock::now();
        // std::get throws if an event was parsed as anything but a MessageEvent, so the input must
        // hold only message events.
        for (const RoutedEvent& routed : parsed)
            notifier.handleMessage(routed.event, std::get<MessageEvent>(routed.value));
        const auto c = Clock::now();
        // The floor avoids dividing by zero when the clock shows no time passed.
        ratios.push_back(seconds(b, c) / std::max(1e-9, seconds(a, b)));
        benchmark::DoNotOptimize(centre.posted);
    }
    state.counters["ratio_vs_parse"] = median(ratios);
    // Only reported beside the ratio; nothing here compares the two.
    state.counters["bound"] = 2;
}

} // namespace

BENCHMARK(NoticesForAThousandMessages)->Iterations(50)->Unit(benchmark::kMillisecond);
