// The lines and colours of 5,000 chat rows: the preview rules and one set of row colours
// for the plain and the selected background, against building the same lines by plain
// concatenation. BM_RowPreviewsRatio times both back to back in each iteration and reports
// the median of the per-iteration ratios (`ratio`), as the machine's load drifts; no bound
// is stated for it.

#include "Appearance/Palette.h"
#include "ChatListSync/ChatPreview.h"
#include "ChatListSync/ChatRowColors.h"
#include "Chats/ChatSummary.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>

namespace {

using namespace qelt;

// Each row gets its own id and title, from c-0 to c-4999, and the item rates below count these
// rows.
constexpr int rowCount = 5000;

// Builds the rows on the first call and keeps them in a function-local static; every call returns
// a copy. The benchmarks take that copy before their timing loop, so neither building nor copying
// the rows is measured.
std::vector<ChatSummary> rows()
{
    static const std::vector<ChatSummary> chats = [] {
        // Texts and kinds are parallel lists read with the same index k. Index 4 must stay the
        // audio entry and index 5 the call, because the duration and missed-call lines below test
        // those numbers.
        const QStringList texts = {
            QStringLiteral("Привет! Как вы там? Мы приедем в субботу к обеду."),
            QStringLiteral("Фото"),
            QStringLiteral("Напоминаю: собрание в четверг в 19:00, кабинет 12."),
            QStringLiteral("Ок"),
            QStringLiteral("Голосовое сообщение"),
            QStringLiteral("Звонок"),
        };
        const QStringList kinds = {QStringLiteral("text"), QStringLiteral("image"), QStringLiteral("text"),
                                   QStringLiteral("file"), QStringLiteral("audio"), QStringLiteral("call")};
        // One name has spaces around it on purpose of the data: plainLines copies them into its
        // line unchanged.
        const QStringList names = {QStringLiteral("Анна"), QStringLiteral("Иван"), QStringLiteral(" Мария "),
                                   QStringLiteral("Пётр"), QStringLiteral("Ольга")};
        // A fixed seed gives the same rows on every run, so timings stay comparable. Some draws
        // are conditional, so adding, removing or reordering one changes the rows that follow.
        std::mt19937 random(11);
        std::vector<ChatSummary> out;
        out.reserve(rowCount);
        for (int i = 0; i < rowCount; ++i) {
            ChatSummary chat;
            chat.id = QStringLiteral("c-%1").arg(i);
            // Rows 0, 3, 6 and so on are direct: 1,667 of the 5,000, leaving 3,333 groups.
            chat.type = i % 3 == 0 ? QStringLiteral("direct") : QStringLiteral("group");
            chat.title = QStringLiteral("Чат %1").arg(i);
            const int k = int(random() % texts.size());
            chat.lastText = texts[k];
            chat.lastKind = kinds[k];
            // About one row in four is the user's own. Its sender id "me" equals the id handed to
            // ChatPreview::of, and only such rows get a status: "read" for odd i, "delivered" for
            // even.
            const bool own = random() % 4 == 0;
            chat.lastSenderId = own ? QStringLiteral("me") : QStringLiteral("u%1").arg(random() % 50);
            chat.lastSenderName = names[random() % names.size()];
            if (own)
                chat.lastStatus = i % 2 ? QStringLiteral("read") : QStringLiteral("delivered");
            // Milliseconds from 0 to 119,999, so just under two minutes at most.
            if (k == 4)
                chat.lastDurationMs = qint64(random() % 120'000);
            // The && stops early, so a number is drawn only for call rows, about half of which
            // become missed.
            chat.lastCallMissed = k == 5 && random() % 2;
            chat.unread = qint64(random() % 5);
            out.push_back(std::move(chat));
        }
        return out;
    }();
    return chats;
}

// The baseline: the same kind of line, sender and text, without any rule.
std::vector<QString> plainLines(const std::vector<ChatSummary>& chats)
{
    std::vector<QString> lines;
    lines.reserve(chats.size());
    for (const ChatSummary& chat : chats) {
        QString line;
        // The name is optional and is tested before it is dereferenced; a row without one gets its
        // text alone.
        if (!chat.isDirect() && chat.lastSenderName)
            line = *chat.lastSenderName + QStringLiteral(": ");
        line += chat.lastText.value_or(QString());
        lines.push_back(std::move(line));
    }
    return lines;
}

// Both colour sets are made once per call, not per row, so their cost is spread over all the rows.
// Prefix and text are joined into one string to give the same shape of result as plainLines.
std::vector<QString> previewsAndColours(const std::vector<ChatSummary>& chats)
{
    const Palette& palette = Palette::lightDefault();
    const std::optional<QString> me = QStringLiteral("me");
    const ChatRowColors plain = ChatRowColors::of(palette);
    const ChatRowColors selected = ChatRowColors::of(palette, ChatRowColors::background(palette, true));
    // Nothing else reads the colours, so without these two calls the compiler could drop the work
    // of making them.
    benchmark::DoNotOptimize(plain);
    benchmark::DoNotOptimize(selected);
    std::vector<QString> lines;
    lines.reserve(chats.size());
    for (const ChatSummary& chat : chats) {
        const ChatPreview preview = ChatPreview::of(chat, me, std::nullopt);
        lines.push_back(preview.prefix.value_or(QString()) + preview.text);
    }
    return lines;
}

void BM_PlainRowLines(benchmark::State& state)
{
    const std::vector<ChatSummary> chats = rows();
    // The returned vector is destroyed inside the iteration, so freeing the strings is timed too.
    for (auto _ : state)
        benchmark::DoNotOptimize(plainLines(chats));
    state.SetItemsProcessed(state.iterations() * qint64(chats.size()));
}
BENCHMARK(BM_PlainRowLines)->Unit(benchmark::kMicrosecond);

void BM_RowPreviewsAndColours(benchmark::State& state)
{
    const std::vector<ChatSummary> chats = rows();
    for (auto _ : state)
        benchmark::DoNotOptimize(previewsAndColours(chats));
    state.SetItemsProcessed(state.iterations() * qint64(chats.size()));
}
BENCHMARK(BM_RowPreviewsAndColours)->Unit(benchmark::kMicrosecond);

void BM_RowPreviewsRatio(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const std::vector<ChatSummary> chats = rows();
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto a = Clock::now();
        benchmark::DoNotOptimize(previewsAndColours(chats));
        const auto b = Clock::now();
        benchmark::DoNotOptimize(plainLines(chats));
        const auto c = Clock::now();
        // Above 1 means the previews are slower: 3 ms against 1.5 ms gives 2. Each temporary is
        // freed before the next clock reading, so each side pays for its own clean-up.
        ratios.push_back(std::chrono::duration<double>(b - a).count() / std::chrono::duration<double>(c - b).count());
    }
    std::sort(ratios.begin(), ratios.end());
    // With 200 ratios this takes index 100, the upper of the two middle values; an empty list
    // reports 0.
    state.counters["ratio"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
}
// The fixed count sets how many ratios the median rests on. The time reported for this benchmark
// covers both sides together.
BENCHMARK(BM_RowPreviewsRatio)->Unit(benchmark::kMicrosecond)->Iterations(200);

// One set of row colours alone, for the cost of a change of palette or background.
void BM_RowColoursOnce(benchmark::State& state)
{
    // Fetched outside the loop, so only the making of the colours is timed.
    const Palette& palette = Palette::lightDefault();
    for (auto _ : state) {
        const ChatRowColors colors = ChatRowColors::of(palette);
        benchmark::DoNotOptimize(colors);
    }
}
BENCHMARK(BM_RowColoursOnce)->Unit(benchmark::kMicrosecond);

// The spoken form of every row, which screen readers ask for.
void BM_RowSpokenLines(benchmark::State& state)
{
    const std::vector<ChatSummary> chats = rows();
    const std::optional<QString> me = QStringLiteral("me");
    // Each iteration builds the preview as well as its spoken form, so the figure is for both,
    // without any colours.
    for (auto _ : state) {
        std::vector<QString> lines;
        lines.reserve(chats.size());
        for (const ChatSummary& chat : chats)
            lines.push_back(ChatPreview::of(chat, me, std::nullopt).spoken());
        benchmark::DoNotOptimize(lines);
    }
    state.SetItemsProcessed(state.iterations() * qint64(chats.size()));
}
BENCHMARK(BM_RowSpokenLines)->Unit(benchmark::kMicrosecond);

} // namespace
