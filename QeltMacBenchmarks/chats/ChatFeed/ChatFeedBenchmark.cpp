// The message feed against plain text painting in the same iterations:
// - scrolling a chat of 10,000 messages, one 120-pixel step and one frame per
//   iteration, against painting as many rows of already laid-out QTextLayout text as
//   the frame showed (target: at most 2x);
// - scrolling a chat of 1,000 messages with albums, videos with their posters, voice
//   messages with waveforms and file rows, 20 of them still being sent with their rings
//   moving, against painting as many rows of laid-out text (target: at most 2x);
// - the first paint of an opened chat of 1,000 messages, against laying out the texts
//   of 40 rows with QTextLayout (target: at most 3x);
// - what the open chat holds besides its messages, at 1,000 and 10,000 messages: its
//   bookkeeping's bytes against the bytes of the messages' texts in the same run
//   (`ratio`; no bound is stated, it shows that the feed's own share does not grow with
//   the history).
// Ratios are medians of per-iteration pairs, as the machine's load drifts.

#include "ChatFeed/ChatFeedView.h"
#include "ChatFeed/FeedSamples.h"
#include "ChatFeed/FixedChatRoom.h"
#include "ChatFeed/FeedVoicePlayer.h"
#include "ChatsApi/UploadProgress.h"

#include "../../PairedTimes.h"

#include <benchmark/benchmark.h>

#include <QtCore/QHash>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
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

// Scrolls the shown feed 120 points up a frame (from the end again at the top) and paints
// it, against a frame of as many rows of the `plain` layouts as the feed showed; what
// `between` does before each frame is not timed. Reports the median ratio and times.
void scrollAgainstPlain(benchmark::State& state, ChatFeedView& feed,
                        const std::vector<std::unique_ptr<QTextLayout>>& plain,
                        const std::function<void(int frame)>& between = {})
{
    QImage frame(feed.viewport()->size(), QImage::Format_RGB32);
    QScrollBar* bar = feed.verticalScrollBar();
    std::vector<double> ratios, feedTimes, plainTimes;
    QImage baseline(frame.size(), QImage::Format_RGB32);
    int rowsSeen = 0, frames = 0;
    for (auto _ : state) {
        if (between)
            between(frames);
        ++frames;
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
    state.counters["bound"] = 2;
    state.counters["plain_ms"] = median(plainTimes) * 1000;
    state.counters["frame_ms"] = median(feedTimes) * 1000;
    state.counters["rows_per_frame"] = double(rowsSeen) / double(std::max(1, frames));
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
    const QFont font = feed.style().body;
    // The baseline's rows: texts of the history laid out once at the bubble's text width.
    std::vector<std::unique_ptr<QTextLayout>> plain;
    for (int i = 0; i < 64; ++i)
        plain.push_back(plainLayout(*messages[std::size_t(9000 + i)].text, font, 500));
    scrollAgainstPlain(state, feed, plain);
    state.counters["layouts_held"] = feed.cachedLayoutCount();
}
BENCHMARK(ScrollTenThousand)->Iterations(400)->Unit(benchmark::kMillisecond);

// Decoded pictures at once, as from the memory cache: one per hue and shape, at most 640
// on a side as the feed keeps them, for "sample:" addresses and this computer's files.
struct ReadyPictures final : FeedPictureSource {
    // Made before the frames are timed: one per hue and shape of the fixture.
    ReadyPictures()
    {
        for (const auto& [w, h] : {std::pair{1600, 1200}, {1200, 1600}, {1000, 1000}, {1920, 1080}})
            for (int k = 0; k < 12; ++k)
                m_made.insert(key(k * 30, size(double(w) / h)), make(k * 30, size(double(w) / h)));
    }
    std::optional<QUrl> address(const Attachment& a) const override
    {
        if (!a.url.startsWith(QLatin1String("sample:")) && !a.isLocal())
            return std::nullopt;
        // The shape goes with the address, as a real picture's does.
        return QUrl(a.url + QStringLiteral("#%1x%2").arg(a.width.value_or(4)).arg(a.height.value_or(3)));
    }
    void load(const QUrl& url, QObject*, std::function<void(const QImage&)> deliver) override
    {
        const QStringList shape = url.fragment().split(QLatin1Char('x'));
        const double ratio = shape.size() == 2 ? std::max(1.0, shape[0].toDouble()) / std::max(1.0, shape[1].toDouble())
                                               : 4.0 / 3.0;
        const int hue = int(qHash(url.toString()) % 12) * 30;
        const auto it = m_made.constFind(key(hue, size(ratio)));
        deliver(it != m_made.constEnd() ? *it : make(hue, size(ratio)));
    }
    static QSize size(double ratio)
    {
        return ratio >= 1 ? QSize(640, int(std::lround(640 / ratio))) : QSize(int(std::lround(640 * ratio)), 640);
    }
    static QString key(int hue, QSize size) { return QStringLiteral("%1/%2x%3").arg(hue).arg(size.width()).arg(size.height()); }
    static QImage make(int hue, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient sky(0, 0, 0, size.height());
        sky.setColorAt(0, QColor::fromHsv(hue, 90, 250));
        sky.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 160, 170));
        p.fillRect(image.rect(), sky);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromHsv((hue + 180) % 360, 120, 120));
        p.drawEllipse(QPointF(size.width() * 0.75, size.height() * 0.85), size.width() * 0.55, size.height() * 0.35);
        return image;
    }
    QHash<QString, QImage> m_made;
};

// A voice player with nothing playing.
class IdleVoice final : public FeedVoicePlayer {
public:
    VoicePlaybackState state(const QString&, std::optional<qint64> knownMs) const override
    {
        VoicePlaybackState state;
        state.durationMs = knownMs.value_or(0);
        return state;
    }
    bool startedHere(const VoiceIdentity&) const override { return false; }
    void toggle(const ChatMessage&, std::size_t) override {}
    void seek(const ChatMessage&, std::size_t, double) override {}
    void cycleSpeed() override {}
};

void ScrollMixedAttachments(benchmark::State& state)
{
    // The feed remembers the shapes of decoded pictures in the caches folder: the made-up
    // ones go to a folder of this run, not the user's.
    static QTemporaryDir caches;
    qputenv("XDG_CACHE_HOME", caches.path().toLocal8Bit());
    FixedChatRoom room;
    const auto messages = FeedSamples::attachmentHistory(1000, kNow, 20);
    room.setMessages(messages);
    ReadyPictures pictures;
    IdleVoice voice;
    UploadProgress uploads;
    // Half of the uploads report progress as they go; the others turn, not known yet.
    QStringList sending;
    for (const ChatMessage& m : messages)
        if (m.status == ChatMessage::Status::sending)
            sending.push_back(m.id);
    for (qsizetype k = 0; k < sending.size(); k += 2)
        uploads.set(sending[k], 0.05);
    ChatFeedOptions options = setup(room);
    options.pictures = &pictures;
    options.voice = &voice;
    options.uploads = &uploads;
    ChatFeedView feed(&room, options);
    feed.resize(kWidth, kHeight);
    feed.show();
    settle();
    const QFont font = feed.style().body;
    // The baseline's rows: texts of another history laid out once at the bubble's text width.
    const auto texts = FeedSamples::history(64, kNow);
    std::vector<std::unique_ptr<QTextLayout>> plain;
    for (const ChatMessage& m : texts)
        plain.push_back(plainLayout(*m.text, font, 500));
    int sendingSeen = 0;
    scrollAgainstPlain(state, feed, plain, [&](int frame) {
        // The rows being sent that the last frame showed; the uploads move on.
        for (const QString& id : sending)
            sendingSeen += frame > 0 && feed.visibleRows().contains(id) ? 1 : 0;
        for (qsizetype k = 0; k < sending.size(); k += 2)
            uploads.set(sending[k], std::fmod(0.05 + 0.013 * frame + 0.1 * double(k), 1.0));
    });
    state.counters["sending_rows_per_frame"] = double(sendingSeen) / double(std::max<qint64>(1, state.iterations() - 1));
}
BENCHMARK(ScrollMixedAttachments)->Iterations(400)->Unit(benchmark::kMillisecond);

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
    state.counters["bound"] = 3;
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
        qint64 textBytes = 0;
        for (const ChatMessage& message : messages)
            textBytes += message.text ? qint64(message.text->size()) * qint64(sizeof(QChar)) : 0;
        state.counters["text_KiB"] = double(textBytes) / 1024;
        state.counters["ratio"] = double(feed.approximateCacheBytes()) / double(std::max<qint64>(1, textBytes));
    }
}
BENCHMARK(OpenChatMemory)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return qelt::bench::runOffscreen(argc, argv); }
