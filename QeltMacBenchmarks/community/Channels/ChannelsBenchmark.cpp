// The channel views against bare Qt in the same run: the catalog of 10,000 channels
// scrolled end to end (one repainted frame per step) against a bare QListView with a
// text-only delegate (bound 2x), and the chat list's merge of 2,000 chats and 300
// channels against a bare stable sort of 2,300 rows by date (bound 3x).
// Each reports the median of per-iteration ratios.

#include "../../BareList.h"
#include "../../PairedTimes.h"

#include "Channels/MacChannelsCatalog.h"
#include "ChatListPane/ChatListRules.h"

#include <QtCore/QStringListModel>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>

#include <algorithm>

using namespace qelt;

namespace {

constexpr int kCatalog = 10'000;
constexpr qint64 kStart = 1'750'000'000'000;

std::vector<VamoChannel> catalog()
{
    std::vector<VamoChannel> out;
    out.reserve(kCatalog);
    for (int i = 0; i < kCatalog; ++i) {
        VamoChannel c;
        c.id = QStringLiteral("c%1").arg(i);
        c.name = QStringLiteral("Канал номер %1").arg(i);
        c.slug = QStringLiteral("channel_%1").arg(i);
        c.subscribed = i % 3 == 0;
        c.pinned = i % 7 == 0;
        c.muted = i % 5 == 0;
        c.lastPost = ChannelLastPost{QStringLiteral("p%1").arg(i), QStringLiteral("Новости дня и фотографии с праздника %1").arg(i),
                                     Date::fromMilliseconds(kStart - qint64(i) * 60'000)};
        out.push_back(std::move(c));
    }
    return out;
}

// Scrolls a list to its end one page at a time, each step painted.
void scrollThrough(QListView& view)
{
    QScrollBar* bar = view.verticalScrollBar();
    bar->setValue(0);
    for (int v = 0; v <= bar->maximum(); v += bar->pageStep()) {
        bar->setValue(v);
        view.viewport()->repaint();
    }
}

void catalogScroll(benchmark::State& state)
{
    ChannelListModel model;
    model.setChannels(catalog(), false);
    QListView catalogView;
    catalogView.setModel(&model);
    catalogView.setItemDelegate(new ChannelRowDelegate(&catalogView));
    catalogView.setUniformItemSizes(true);
    catalogView.resize(560, 480);
    catalogView.show();

    QStringList names;
    for (const VamoChannel& c : model.channels())
        names << c.name;
    QStringListModel plain(names);
    QListView bare;
    bare.setModel(&plain);
    // The same number of rows per page as the catalog's.
    bare.setItemDelegate(new bench::PlainDelegate(catalogView.sizeHintForRow(0), &bare));
    bare.setUniformItemSizes(true);
    bare.resize(560, 480);
    bare.show();
    QCoreApplication::processEvents();
    bench::PairedSamples samples;
    for (auto _ : state) {
        const auto a = bench::Clock::now();
        scrollThrough(catalogView);
        const auto b = bench::Clock::now();
        scrollThrough(bare);
        const auto c = bench::Clock::now();
        samples.add(a, b, c);
    }
    samples.report(state, "catalog_us", "bare_us", 2.0);
}

void mergeChatsAndChannels(benchmark::State& state)
{
    std::vector<ChatSummary> chats;
    for (int i = 0; i < 2000; ++i) {
        ChatSummary chat;
        chat.id = QStringLiteral("chat%1").arg(i);
        chat.type = QStringLiteral("group");
        chat.title = i % 4 == 0 ? QStringLiteral("Мама и папа %1").arg(i) : QStringLiteral("Работа %1").arg(i);
        chat.lastAt = Date::fromMilliseconds(kStart - qint64(i) * 13'000);
        chats.push_back(std::move(chat));
    }
    const std::optional<std::vector<ChatSummary>> list(std::move(chats));
    const QSet<QString> favorites;
    std::vector<ListChannel> channels;
    for (int i = 0; i < 300; ++i) {
        ListChannel c;
        c.id = QStringLiteral("ch%1").arg(i);
        c.name = i % 2 ? QStringLiteral("Мастерская %1").arg(i) : QStringLiteral("Новости %1").arg(i);
        c.slug = c.id;
        c.createdAt = Date::fromMilliseconds(kStart - qint64(i) * 17'000);
        channels.push_back(std::move(c));
    }
    std::vector<std::pair<qint64, int>> rows;
    for (int i = 0; i < 2300; ++i)
        rows.push_back({kStart - (qint64(i) * 7919) % 100'000, i});
    bench::PairedSamples samples;
    for (auto _ : state) {
        const auto a = bench::Clock::now();
        // As the pane merges on every redraw: rows pointing into the stores' values.
        auto merged = ChatListRules::rowRefs(list, channels, ChatFilter::all, favorites, false);
        benchmark::DoNotOptimize(merged);
        const auto b = bench::Clock::now();
        auto sorted = rows;
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
        benchmark::DoNotOptimize(sorted);
        const auto c = bench::Clock::now();
        samples.add(a, b, c);
    }
    samples.report(state, "merge_us", "bare_sort_us", 3.0);
}

} // namespace

BENCHMARK(catalogScroll)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(mergeChatsAndChannels)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

int main(int argc, char** argv)
{
    return bench::runOffscreen(argc, argv);
}
