// Eight GIFs playing in the feed for 10 s, each admitted by a real message database,
// against eight bare drawImage calls of their frames per frame change, drawn in slices
// during the same ten seconds (target: at most 2x), and the feed's paints against the frame changes: it paints only at frame
// deadlines (on the screen's first refresh at or after them), so at most one paint per
// change (plus the first). The floors: a bare shown
// widget repainting one tile per change with one drawImage, a bare widget painting each
// tile at its frame deadlines through the event loop, and one painting the tiles due at
// the screen's refreshes, against the same calls. Also the same feed as a chat pane shows
// it (the app_ counters): see-through over a wallpaper, with the bubbles' scene layer over
// it, against the same calls. Every ten-second window slices its own bare calls into
// itself, and each ratio is the median of its windows' own.

#include "ChatDatabaseFixture.h"

#include "ChatFeed/ChatFeedView.h"
#include "ChatFeed/FeedAnimationSource.h"
#include "ChatFeed/FeedBubbleOverlay.h"
#include "ChatFeed/FixedChatRoom.h"
#include "ChatFeed/MacChatAnimation116.h"
#include "ChatStore/StoredTime.h"
#include "ViewKit/AvatarDecoration.h"

#include "../../PairedTimes.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QLinearGradient>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <cmath>
#include <cstdio>
#include <functional>
#include <time.h>

namespace {

using namespace qelt;

constexpr int kGifs = 8;
constexpr double kSeconds = 10;
constexpr int kFrames = 12;
const QString kChat = QStringLiteral("gifs");

double threadCPUms()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Each GIF its own delay, so that their deadlines rarely meet.
double delayOf(int gif) { return 0.06 + 0.013 * gif; }

std::vector<ChatMessage> gifMessages()
{
    std::vector<ChatMessage> out;
    for (int i = 0; i < kGifs; ++i) {
        ChatMessage m;
        m.id = QStringLiteral("g%1").arg(i);
        m.chatId = kChat;
        m.senderId = QStringLiteral("other");
        m.createdAt = *StoredTime::from1970(1'770'000'000 + i);
        m.status = ChatMessage::Status::sent;
        Attachment a;
        a.kind = QStringLiteral("image");
        a.url = QStringLiteral("/uploads/chat/%1.gif").arg(i);
        a.mime = QStringLiteral("image/gif");
        a.width = 1000;
        a.height = 400;
        m.attachments = {a};
        out.push_back(m);
    }
    return out;
}

QList<QImage> framesOf(int gif)
{
    QList<QImage> frames;
    for (int f = 0; f < kFrames; ++f) {
        QImage frame(300, 120, QImage::Format_ARGB32_Premultiplied);
        frame.fill(QColor::fromHsv((gif * 45 + f * 9) % 360, 160, 220));
        QPainter p(&frame);
        p.fillRect(QRect(f * 20, 30, 40, 60), Qt::white);
        frames << frame;
    }
    return frames;
}

// The application's rules with decoded frames at hand: the admission is the database's.
class ReadyAnimations final : public FeedAnimationSource {
public:
    explicit ReadyAnimations(bench::ChatDatabaseFixture& db) : m_db(db)
    {
        for (int i = 0; i < kGifs; ++i)
            m_frames.insert(QStringLiteral("/uploads/chat/%1.gif").arg(i), framesOf(i));
    }
    QCoro::Task<std::optional<ChatMessageAdmission121>> admission(ChatMessage message) override
    {
        co_return ChatMessageAdmission121{m_db.store.get(), m_db.owner, m_db.generation, std::move(message)};
    }
    QCoro::Task<std::optional<FeedAnimation>> load(Attachment attachment, QUuid, std::function<bool()>) override
    {
        const int gif = attachment.url.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0).toInt();
        const QList<double> delays(kFrames, delayOf(gif));
        co_return FeedAnimation{m_frames.value(attachment.url), delays, std::nullopt};
    }
    void release(const QUuid&) override {}

private:
    bench::ChatDatabaseFixture& m_db;
    QHash<QString, QList<QImage>> m_frames;
};

class PaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// The floor of a painted view: a bare shown widget repainting one tile's rectangle with
// one drawImage per frame change, through the same window system path.
class BareTiles final : public QWidget {
public:
    QImage frame;
    QRect tile{40, 20, 300, 120};

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawImage(tile.topLeft(), frame);
    }
};

// The floor of painting at frame deadlines: a bare opaque widget of the same size, each GIF's tile
// repainted through the event loop by a precise timer of its own at its frame changes,
// with one drawImage of its frame. What any view that paints at deadlines pays per change
// beyond the drawImage calls: the wake, the timer, the repaint and a copy from a frame
// that has left the caches since its last showing.
class DeadlineTiles final : public QWidget {
public:
    explicit DeadlineTiles(const std::vector<QList<QImage>>& frames) : m_frames(frames), m_shown(frames.size(), 0)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            auto* timer = new QTimer(this);
            timer->setTimerType(Qt::PreciseTimer);
            timer->setInterval(int(std::lround(delayOf(int(i)) * 1000)));
            connect(timer, &QTimer::timeout, this, [this, i] {
                m_shown[i] = (m_shown[i] + 1) % int(m_frames[i].size());
                update(tileOf(i));
            });
            m_timers.push_back(timer);
        }
    }
    void play(bool on)
    {
        for (QTimer* timer : m_timers)
            on ? timer->start() : timer->stop();
    }
    static QRect tileOf(std::size_t i) { return QRect(40, 20 + 150 * int(i), 300, 120); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        for (std::size_t i = 0; i < m_frames.size(); ++i)
            if (event->region().intersects(tileOf(i)))
                p.drawImage(tileOf(i).topLeft(), m_frames[i][m_shown[i]]);
    }

private:
    const std::vector<QList<QImage>>& m_frames;
    std::vector<int> m_shown;
    std::vector<QTimer*> m_timers;
};

// The floor of painting at the screen's refreshes: the same bare widget woken on the first
// refresh at or after the next frame deadline, repainting there every tile whose frame has
// changed, each under its own rectangle, with one drawImage of its frame.
class RefreshTiles final : public QWidget {
public:
    explicit RefreshTiles(const std::vector<QList<QImage>>& frames) : m_frames(frames), m_shown(frames.size(), 0)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const double now = seconds();
            for (std::size_t i = 0; i < m_frames.size(); ++i) {
                const int shown = frameOf(i, now);
                if (shown != m_shown[i]) {
                    m_shown[i] = shown;
                    update(DeadlineTiles::tileOf(i));
                }
            }
            schedule(now);
        });
    }
    void play(bool on)
    {
        if (!on) {
            m_timer.stop();
            return;
        }
        m_start = seconds();
        std::fill(m_shown.begin(), m_shown.end(), 0);
        schedule(m_start);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        const bool several = event->region().rectCount() > 1;
        for (std::size_t i = 0; i < m_frames.size(); ++i) {
            const QRect tile = DeadlineTiles::tileOf(i);
            if (!event->region().intersects(tile))
                continue;
            if (several) {
                p.save();
                p.setClipRect(event->region().intersected(tile).boundingRect());
            }
            p.drawImage(tile.topLeft(), m_frames[i][m_shown[i]]);
            if (several)
                p.restore();
        }
    }

private:
    double seconds() const { return double(m_clock.nsecsElapsed()) / 1e9; }
    int frameOf(std::size_t i, double now) const
    {
        return int(std::floor((now - m_start) / delayOf(int(i)))) % int(m_frames[i].size());
    }
    void schedule(double now)
    {
        double due = 1e300;
        for (std::size_t i = 0; i < m_frames.size(); ++i) {
            const double d = delayOf(int(i));
            due = std::min(due, m_start + d * (std::floor((now - m_start) / d) + 1));
        }
        due += 1e-6;
        const double rate = screen() && screen()->refreshRate() >= 1 ? screen()->refreshRate() : 60;
        const double wake = std::max(due, std::ceil(due * rate) / rate);
        m_timer.start(std::max(1, int(std::ceil((wake - now) * 1000))));
    }

    const std::vector<QList<QImage>>& m_frames;
    std::vector<int> m_shown;
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_start = 0;
};

// What a chat pane lays under its feed: an opaque wallpaper, each exposed part copied from
// its picture.
class Wallpaper final : public QWidget {
public:
    explicit Wallpaper(QWidget* parent) : QWidget(parent), m_art(720, 1400, QImage::Format_RGB32)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        QPainter p(&m_art);
        QLinearGradient g(0, 0, 720, 1400);
        g.setColorAt(0, QColor(250, 180, 90));
        g.setColorAt(1, QColor(60, 40, 150));
        p.fillRect(m_art.rect(), g);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        for (const QRect& r : event->region())
            p.drawImage(r.topLeft(), m_art, r);
    }

private:
    QImage m_art;
};

// What sits in the layer over a pane's feed while no bird shows: a scene filling it that
// paints nothing.
class EmptyScene final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {}
};

void spinUntil(const std::function<bool()>& done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The frame changes of every GIF between two times of the playback clock.
int frameChangesBetween(const std::vector<double>& startedAt, double from, double to)
{
    int changes = 0;
    for (int i = 0; i < kGifs; ++i) {
        const double d = delayOf(i);
        changes += int(std::floor((to - startedAt[std::size_t(i)]) / d) - std::floor((from - startedAt[std::size_t(i)]) / d));
    }
    return changes;
}

// The bare side of a window of playback: the drawImage calls of the window's frame
// changes, drawn in slices on a timer while the window runs, so that a burst of load on
// the machine falls on both sides. The slices run on the thread they measure, so their
// CPU time is taken out of the window's.
class BareSlices {
public:
    BareSlices(QImage& target, const std::vector<QList<QImage>>& frames, std::vector<double> startedAt,
               std::function<double()> clock)
        : m_painter(&target), m_frames(frames), m_startedAt(std::move(startedAt)), m_clock(std::move(clock)),
          m_from(m_clock()), m_sliced(m_from)
    {
        m_timer.setInterval(250);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { drawUntil(m_clock()); });
    }
    void start() { m_timer.start(); }
    // The window's end: the calls still due are drawn by finish().
    void stop()
    {
        m_timer.stop();
        m_to = m_clock();
    }
    // Answers the window's frame changes.
    int finish()
    {
        drawUntil(m_to);
        m_painter.end();
        return std::max(1, frameChangesBetween(m_startedAt, m_from, m_to));
    }
    double ms() const { return std::max(1e-6, m_ms); }

private:
    void drawUntil(double until)
    {
        const int due = frameChangesBetween(m_startedAt, m_sliced, until);
        m_sliced = until;
        const double a = threadCPUms();
        for (int c = m_drawn; c < m_drawn + due; ++c)
            for (int i = 0; i < kGifs; ++i)
                m_painter.drawImage(QPointF(40, 20 + 150 * i), m_frames[std::size_t(i)][c % kFrames]);
        m_ms += threadCPUms() - a;
        m_drawn += due;
    }

    QPainter m_painter;
    const std::vector<QList<QImage>>& m_frames;
    std::vector<double> m_startedAt;
    std::function<double()> m_clock;
    double m_from;
    double m_sliced;
    double m_to = 0;
    double m_ms = 0;
    int m_drawn = 0;
    QTimer m_timer;
};

// Runs the event loop for the benchmark's ten seconds.
void runTenSeconds()
{
    QEventLoop loop;
    QTimer::singleShot(int(kSeconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

void EightGifsForTenSeconds(benchmark::State& state)
{
    bench::ChatDatabaseFixture db;
    const std::vector<ChatMessage> messages = gifMessages();
    db.put(messages);
    ReadyAnimations source(db);
    SparkleClock motion;
    FixedChatRoom room;
    room.facts.myId = QStringLiteral("me");
    room.facts.zone = QTimeZone::utc();
    room.setMessages(messages);
    QElapsedTimer clock;
    clock.start();
    ChatFeedOptions options;
    options.animations = &source;
    options.motion = &motion;
    options.animationClock = [&clock] { return double(clock.nsecsElapsed()) / 1e9; };
    ChatFeedView feed(&room, options);
    feed.resize(720, 1400);
    feed.show();
    // The pane's way: the feed over a wallpaper, the bubbles' layer over the feed.
    QWidget pane;
    pane.resize(720, 1400);
    (new Wallpaper(&pane))->setGeometry(0, 0, 720, 1400);
    ChatFeedOptions paneOptions = options;
    paneOptions.seeThrough = true;
    ChatFeedView paneFeed(&room, paneOptions, &pane);
    paneFeed.setGeometry(0, 0, 720, 1400);
    paneFeed.raise();
    FeedBubbleOverlay* layer = paneFeed.bubbleOverlay(kChat);
    (new EmptyScene(layer))->setGeometry(layer->rect());
    // As the bird's view tells the layer while no bird shows: it draws nowhere.
    layer->setSceneArea(QRegion());
    const auto playingIn = [&](ChatFeedView& view) {
        const QList<MacChatAnimation116*> cells = view.findChildren<MacChatAnimation116*>();
        if (cells.size() < kGifs)
            return false;
        for (const MacChatAnimation116* cell : cells)
            if (!cell->hasAnimation() || !cell->running())
                return false;
        return true;
    };
    const auto playing = [&] { return playingIn(feed); };
    spinUntil(playing);
    if (!playing()) {
        state.SkipWithError("the eight GIFs did not start");
        return;
    }
    // Playback restarts whenever running changes: the start of each is read from its frames.
    PaintCounter counter;
    feed.viewport()->installEventFilter(&counter);
    QImage target(720, 1400, QImage::Format_ARGB32_Premultiplied);
    std::vector<QList<QImage>> frames;
    for (int i = 0; i < kGifs; ++i)
        frames.push_back(framesOf(i));

    BareTiles bare;
    bare.resize(720, 1400);
    bare.show();
    DeadlineTiles deadlines(frames);
    deadlines.resize(720, 1400);
    deadlines.show();
    RefreshTiles ticks(frames);
    ticks.resize(720, 1400);
    ticks.show();
    QCoreApplication::processEvents();
    std::vector<double> ratios, tightMs, feedMs, bareMs, floorMs, deadlineMs, deadlineRatios, refreshMs, refreshRatios,
        paintsPerChange, paneRatios, paneMs, panePaints;
    for (auto _ : state) {
        // Every cell's playback start is a multiple of its delay before its next change.
        std::vector<double> startedAt;
        const double now = options.animationClock();
        for (MacChatAnimation116* cell : feed.findChildren<MacChatAnimation116*>()) {
            const std::optional<double> next = cell->nextChange();
            startedAt.push_back(next ? now + *next : now);
        }
        startedAt.resize(kGifs, now);
        counter.paints = 0;
        BareSlices slices(target, frames, startedAt, options.animationClock);
        const double cpu0 = threadCPUms();
        slices.start();
        runTenSeconds();
        slices.stop();
        const double cpu1 = threadCPUms() - slices.ms();
        const int changes = slices.finish();
        // The bare side: every slice's calls, as many as the window's frame changes.
        const double bareCpu = slices.ms();
        // The same calls again in one tight loop, their frames warm in the caches: what the
        // feed was measured against before its baseline ran inside the window.
        const double tight0 = threadCPUms();
        QPainter again(&target);
        for (int c = 0; c < changes; ++c)
            for (int i = 0; i < kGifs; ++i)
                again.drawImage(QPointF(40, 20 + 150 * i), frames[std::size_t(i)][c % kFrames]);
        again.end();
        tightMs.push_back(threadCPUms() - tight0);
        benchmark::DoNotOptimize(target.constBits());

        const double cpu4 = threadCPUms();
        for (int c = 0; c < changes; ++c) {
            bare.frame = frames[std::size_t(c % kGifs)][c % kFrames];
            bare.repaint(bare.tile);
        }
        const double cpu5 = threadCPUms();
        floorMs.push_back(cpu5 - cpu4);

        // The same ten seconds at the deadlines, the bare widget's way, the feed still, and
        // then at the refreshes: each against the same calls sliced into its own window.
        feed.hide();
        QCoreApplication::processEvents();
        const auto floorWindow = [&](auto& tiles, std::vector<double>& ms, std::vector<double>& floorRatios) {
            BareSlices own(target, frames, std::vector<double>(kGifs, options.animationClock()), options.animationClock);
            const double cpu = threadCPUms();
            tiles.play(true);
            own.start();
            runTenSeconds();
            own.stop();
            tiles.play(false);
            const double spent = threadCPUms() - cpu - own.ms();
            own.finish();
            ms.push_back(spent);
            floorRatios.push_back(spent / own.ms());
        };
        floorWindow(deadlines, deadlineMs, deadlineRatios);
        floorWindow(ticks, refreshMs, refreshRatios);
        // The pane's feed for the same ten seconds, the other one hidden.
        pane.show();
        spinUntil([&] { return playingIn(paneFeed); });
        PaintCounter paneCounter;
        paneFeed.viewport()->installEventFilter(&paneCounter);
        std::vector<double> paneStartedAt;
        const double paneNow = options.animationClock();
        for (MacChatAnimation116* cell : paneFeed.findChildren<MacChatAnimation116*>()) {
            const std::optional<double> next = cell->nextChange();
            paneStartedAt.push_back(next ? paneNow + *next : paneNow);
        }
        paneStartedAt.resize(kGifs, paneNow);
        // Against the same calls for the pane's own frame changes, sliced into its window.
        BareSlices paneSlices(target, frames, paneStartedAt, options.animationClock);
        const double cpu8 = threadCPUms();
        paneSlices.start();
        runTenSeconds();
        paneSlices.stop();
        const double paneCpu = threadCPUms() - cpu8 - paneSlices.ms();
        paneSlices.finish();
        paneFeed.viewport()->removeEventFilter(&paneCounter);
        pane.hide();
        paneMs.push_back(paneCpu);
        paneRatios.push_back(paneCpu / paneSlices.ms());
        panePaints.push_back(paneCounter.paints);
        feed.show();
        spinUntil(playing);
        feedMs.push_back(cpu1 - cpu0);
        bareMs.push_back(bareCpu);
        ratios.push_back((cpu1 - cpu0) / bareCpu);
        paintsPerChange.push_back(double(counter.paints) / changes);
        state.counters["frame_changes"] = changes;
        state.counters["paints"] = counter.paints;
    }
    state.counters["ratio"] = bench::median(ratios);
    state.counters["feed_cpu_ms"] = bench::median(feedMs);
    state.counters["bare_cpu_ms"] = bench::median(bareMs);
    state.counters["tight_cpu_ms"] = bench::median(tightMs);
    state.counters["tight_ratio"] = bench::median(feedMs) / std::max(1e-6, bench::median(tightMs));
    // What a bare widget's repaint per change costs against the same drawImage calls.
    state.counters["bare_widget_cpu_ms"] = bench::median(floorMs);
    state.counters["floor_ratio"] = bench::median(floorMs) / std::max(1e-6, bench::median(bareMs));
    // What painting at frame deadlines alone costs against the same calls.
    state.counters["deadline_floor_cpu_ms"] = bench::median(deadlineMs);
    state.counters["deadline_floor_ratio"] = bench::median(deadlineRatios);
    // What painting at the refreshes alone costs against the same calls.
    state.counters["refresh_floor_cpu_ms"] = bench::median(refreshMs);
    state.counters["refresh_floor_ratio"] = bench::median(refreshRatios);
    state.counters["paints_per_change"] = bench::median(paintsPerChange);
    // As a chat pane shows it: over the wallpaper, under the bubbles' layer.
    state.counters["app_feed_cpu_ms"] = bench::median(paneMs);
    state.counters["app_ratio"] = bench::median(paneRatios);
    state.counters["app_paints"] = bench::median(panePaints);
    state.counters["bound"] = 2;
}
BENCHMARK(EightGifsForTenSeconds)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
