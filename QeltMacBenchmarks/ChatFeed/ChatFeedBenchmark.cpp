// The message feed against plain text painting in the same iterations:
// - scrolling a chat of 10,000 messages, one 120-pixel step and one frame per
//   iteration, against painting as many rows of already laid-out QTextLayout text as
//   the frame showed (target: at most 2x);
// - the first paint of an opened chat of 1,000 messages, against laying out the texts
//   of 40 rows with QTextLayout (target: at most 3x);
// - what the open chat holds besides its messages, at 1,000 and 10,000 messages.
// Ratios are medians of per-iteration pairs, as the machine's load drifts.

#include "ChatFeed/ChatFeedView.h"
#include "ChatFeed/FeedSamples.h"
#include "ChatFeed/FixedChatRoom.h"

#include "../PairedTimes.h"

#include <benchmark/benchmark.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>

namespace {

using namespace qelt;
using bench::Clock;
using bench::median;
using bench::seconds;

const Date kNow = Date::fromMilliseconds(QDateTime(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc()).toMSecsSinceEpoch());
constexpr int kWidth = 720, kHeight = 900;

void settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

// Me in UTC at the fixed now, without scroll animation.
ChatFeedOptions setup(FixedChatRoom& room)
{
    room.facts.myId = FeedSamples::me;
    room.facts.zone = QTimeZone::utc();
    ChatFeedOptions s;
    s.now = [] { return kNow; };
    s.animateScrolls = false;
    return s;
}

std::unique_ptr<QTextLayout> plainLayout(const QString& text, const QFont& font, double width)
{
    auto layout = std::make_unique<QTextLayout>(text, font);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    double y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    return layout;
}

long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

void ScrollTenThousand(benchmark::State& state)
{
    FixedChatRoom room;
    const auto messages = FeedSamples::history(10000, kNow);
    room.setMessages(messages);
    ChatFeedView feed(&room, setup(room));
    feed.resize(kWidth, kHeight);
    feed.show();
    settle();
    QImage frame(feed.viewport()->size(), QImage::Format_RGB32);
    QScrollBar* bar = feed.verticalScrollBar();
    const QFont font = feed.style().body;
    // The baseline's rows: texts of the history laid out once at the bubble's text width.
    std::vector<std::unique_ptr<QTextLayout>> plain;
    for (int i = 0; i < 64; ++i)
        plain.push_back(plainLayout(*messages[std::size_t(9000 + i)].text, font, 500));
    std::vector<double> ratios, feedTimes, plainTimes;
    QImage baseline(frame.size(), QImage::Format_RGB32);
    int rowsSeen = 0;
    for (auto _ : state) {
        int value = bar->value() - 120;
        if (value < 0)
            value = bar->maximum();
        const auto a = Clock::now();
        bar->setValue(value);
        {
            QPainter p(&frame);
            feed.viewport()->render(&p);
        }
        const auto b = Clock::now();
        const int rows = std::max(1, int(feed.visibleRows().size()));
        rowsSeen += rows;
        const auto c = Clock::now();
        {
            // A frame of its own, as a widget paints one: the background, then the rows.
            QPainter p(&baseline);
            p.fillRect(baseline.rect(), Qt::white);
            p.setPen(Qt::black);
            double y = 0;
            for (int i = 0; i < rows; ++i) {
                plain[std::size_t(i) % plain.size()]->draw(&p, QPointF(18, y));
                y += 60;
            }
        }
        const auto d = Clock::now();
        feedTimes.push_back(seconds(a, b));
        plainTimes.push_back(seconds(c, d));
        ratios.push_back(seconds(a, b) / std::max(1e-9, seconds(c, d)));
    }
    state.counters["ratio_vs_plain"] = median(ratios);
    state.counters["plain_ms"] = median(plainTimes) * 1000;
    state.counters["frame_ms"] = median(feedTimes) * 1000;
    state.counters["rows_per_frame"] = double(rowsSeen) / double(std::max<std::size_t>(1, ratios.size()));
    state.counters["layouts_held"] = feed.cachedLayoutCount();
}
BENCHMARK(ScrollTenThousand)->Iterations(400)->Unit(benchmark::kMillisecond);

void FirstPaintOfAThousand(benchmark::State& state)
{
    const auto messages = FeedSamples::history(1000, kNow);
    const QFont font = FeedStyle::from(ViewTheme::current()).body;
    std::vector<double> ratios, openTimes;
    for (auto _ : state) {
        FixedChatRoom room;
        room.setMessages(messages);
        QImage frame(QSize(kWidth, kHeight), QImage::Format_ARGB32_Premultiplied);
        const auto a = Clock::now();
        {
            ChatFeedView feed(&room, setup(room));
            feed.resize(kWidth, kHeight);
            feed.viewport()->render(&frame);
        }
        const auto b = Clock::now();
        const auto c = Clock::now();
        for (int i = 0; i < 40; ++i) {
            auto layout = plainLayout(*messages[std::size_t(960 + i)].text, font, 500);
            benchmark::DoNotOptimize(layout->lineCount());
        }
        const auto d = Clock::now();
        openTimes.push_back(seconds(a, b));
        ratios.push_back(seconds(a, b) / std::max(1e-9, seconds(c, d)));
    }
    state.counters["ratio_vs_40_layouts"] = median(ratios);
    state.counters["open_ms"] = median(openTimes) * 1000;
}
BENCHMARK(FirstPaintOfAThousand)->Iterations(60)->Unit(benchmark::kMillisecond);

// What an open chat holds beyond its messages: the feed's own bookkeeping and the
// resident growth from opening it, for a short and a long history.
void OpenChatMemory(benchmark::State& state)
{
    const int count = int(state.range(0));
    const auto messages = FeedSamples::history(count, kNow);
    for (auto _ : state) {
        FixedChatRoom room;
        room.setMessages(messages);
        const long before = residentKiB();
        ChatFeedView feed(&room, setup(room));
        feed.resize(kWidth, kHeight);
        feed.show();
        settle();
        const long after = residentKiB();
        state.counters["feed_cache_KiB"] = double(feed.approximateCacheBytes()) / 1024;
        state.counters["rss_growth_KiB"] = double(after - before);
        state.counters["layouts_held"] = feed.cachedLayoutCount();
        state.counters["rows_measured"] = feed.measuredRowCount();
    }
}
BENCHMARK(OpenChatMemory)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return qelt::bench::runOffscreen(argc, argv); }
