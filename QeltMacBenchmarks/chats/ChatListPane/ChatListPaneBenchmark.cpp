// The chat list pane against a bare QListView with a plain text delegate, in the same
// run: 5,000 chats and 200 channels, one new message that moves a chat to the top
// (from the store's change to a repainted viewport), and scrolling (one repainted
// frame per step). Prints the two ratios (CPU time) at the end, and the cost of the
// work a change leaves for the end of its turn. Half the one-to-one chats' peers are
// online, so their avatars glow as they do in the application.

#include "../../BareList.h"

#include "ChatListPane/ChatListModel.h"
#include "ChatListPane/ChatListPane.h"
#include "ChatListPane/ChatRowDelegate.h"
#include "MainState/MainState.h"
#include "ViewKit/AvatarDecoration.h"

#include <QtCore/QStringListModel>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyledItemDelegate>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

using namespace qelt;

namespace {

constexpr int kChats = 5000;
constexpr int kChannels = 200;
constexpr qint64 kStart = 1'750'000'000'000;

class BenchList final : public ChatListSource {
public:
    const std::optional<std::vector<ChatSummary>>& chats() const override { return m_chats; }
    const ChatListChange& chatsChange() const override { return m_change; }
    const QSet<QString>& favorites() const override { return m_favorites; }
    const QHash<QString, ListTyping>& typing() const override { return m_typing; }
    std::optional<QString> myId() const override { return QStringLiteral("me"); }
    QCoro::Task<void> refresh() override { co_return; }
    // The list it replaces is kept, so that its destruction is not counted as the pane's.
    // The change is found the way the store finds it, and counted.
    void publish(std::vector<ChatSummary> chats)
    {
        m_previous = std::move(m_chats);
        m_chats = std::move(chats);
        m_change = ChatListChange::between(m_previous, m_chats);
        Q_EMIT chatsChanged();
    }
    void dropPrevious() { m_previous.reset(); }

private:
    std::optional<std::vector<ChatSummary>> m_chats;
    std::optional<std::vector<ChatSummary>> m_previous;
    ChatListChange m_change;
    QSet<QString> m_favorites;
    QHash<QString, ListTyping> m_typing;
};

class BenchChannels final : public ChatListChannels {
public:
    BenchChannels()
    {
        for (int i = 0; i < kChannels; ++i) {
            ListChannel c;
            c.id = QStringLiteral("ch%1").arg(i);
            c.name = QStringLiteral("Канал %1").arg(i);
            c.slug = c.id;
            c.createdAt = Date::fromMilliseconds(kStart - qint64(i) * 97'000);
            m_mine.push_back(c);
        }
    }
    const std::vector<ListChannel>& mine() const override { return m_mine; }
    const QSet<QString>& rowsInFlight() const override { return m_none; }
    void setVisible(bool) override {}
    void refreshSoon() override {}
    QCoro::Task<std::optional<QString>> perform(ChannelSwipeAction, QString) override { co_return std::nullopt; }

private:
    std::vector<ListChannel> m_mine;
    QSet<QString> m_none;
};

std::vector<ChatSummary> makeChats()
{
    std::vector<ChatSummary> chats;
    chats.reserve(kChats);
    for (int i = 0; i < kChats; ++i) {
        ChatSummary c;
        c.id = QStringLiteral("c%1").arg(i);
        c.type = i % 3 ? QStringLiteral("group") : QStringLiteral("direct");
        c.title = QStringLiteral("Собеседник номер %1").arg(i);
        c.peerId = c.type == u"direct" ? std::optional<QString>(QStringLiteral("u%1").arg(i)) : std::nullopt;
        c.lastAt = Date::fromMilliseconds(kStart - qint64(i) * 60'000);
        c.lastText = QStringLiteral("Последнее сообщение в чате %1, довольно длинное").arg(i);
        c.lastKind = QStringLiteral("text");
        c.unread = i % 7 == 0 ? i % 40 : 0;
        chats.push_back(c);
    }
    return chats;
}

// Every other peer of a one-to-one chat is online (peers "u0", "u3", "u6"...).
class BenchPeople final : public AvatarDecorationSource {
public:
    AvatarDecorationState state(const QString& userID) const override
    {
        return {userID.mid(1).toInt() % 2 == 0, AvatarStoryState115::none};
    }
    void track(QSet<QString>, QUuid) override {}
};

struct PaneRig {
    PaneRig()
    {
        context.list = &list;
        context.state = &state;
        context.channels = &channels;
        context.now = [] { return Date::fromMilliseconds(kStart + 3'600'000); };
        chats = makeChats();
        list.publish(chats);
        pane = std::make_unique<ChatListPane>(context, paneState);
        AvatarDecorationSource::handTo(*pane, &people);
        pane->resize(360, 800);
        pane->show();
        QCoreApplication::processEvents();
    }
    ~PaneRig()
    {
        pane.reset();
    }
    BenchPeople people;
    BenchList list;
    BenchChannels channels;
    MainState state;
    ChatListContext context;
    ChatListPaneState paneState{state};
    std::vector<ChatSummary> chats;
    std::unique_ptr<ChatListPane> pane;
    qint64 clock = kStart;
};

struct BareRig {
    BareRig()
    {
        QStringList rows;
        for (int i = 0; i < kChats + kChannels; ++i)
            rows << QStringLiteral("Собеседник номер %1 — последнее сообщение").arg(i);
        model.setStringList(rows);
        view.setModel(&model);
        view.setItemDelegate(&delegate);
        view.setUniformItemSizes(true);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.resize(360, 800 - 53);
        view.show();
        QCoreApplication::processEvents();
    }
    QStringListModel model;
    bench::PlainDelegate delegate{ChatRowMetrics::rowHeight(1)};
    QListView view;
};

PaneRig* paneRig = nullptr;
BareRig* bareRig = nullptr;

void paneMessage(benchmark::State& state, bool withEndOfTurn)
{
    PaneRig& rig = *paneRig;
    int next = kChats / 2;
    for (auto _ : state) {
        state.PauseTiming();
        // Between two changes the application returns to its event loop, where what
        // waits for the end of the turn (the window's chat order) is done.
        QCoreApplication::processEvents();
        rig.list.dropPrevious();
        // The store's new list: one chat with a new message.
        ChatSummary& chat = rig.chats[size_t(next)];
        rig.clock += 60'000;
        chat.lastAt = Date::fromMilliseconds(rig.clock);
        chat.unread += 1;
        chat.lastText = QStringLiteral("Новое сообщение");
        std::vector<ChatSummary> published = rig.chats;
        next = (next + 7919) % kChats;
        state.ResumeTiming();
        rig.list.publish(std::move(published));
        rig.pane->listView()->viewport()->repaint();
        if (withEndOfTurn)
            rig.pane->syncChatOrderNow();
    }
}

void paneMessageMovesAChatToTheTop(benchmark::State& state) { paneMessage(state, false); }
void paneMessageAndTheEndOfItsTurn(benchmark::State& state) { paneMessage(state, true); }

void paneRepaintOnly(benchmark::State& state)
{
    for (auto _ : state)
        paneRig->pane->listView()->viewport()->repaint();
}
BENCHMARK(paneRepaintOnly)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void bareMessageMovesARowToTheTop(benchmark::State& state)
{
    BareRig& rig = *bareRig;
    int next = kChats / 2;
    for (auto _ : state) {
        rig.model.moveRows({}, next, 1, {}, 0);
        rig.model.setData(rig.model.index(0), QStringLiteral("Новое сообщение"));
        rig.view.viewport()->repaint();
        next = (next + 7919) % kChats;
    }
}

void scroll(benchmark::State& state, QAbstractScrollArea& view)
{
    QScrollBar* bar = view.verticalScrollBar();
    int value = 0;
    for (auto _ : state) {
        value += 3 * ChatRowMetrics::rowHeight(1) + 11;
        if (value > bar->maximum())
            value = 0;
        bar->setValue(value);
        view.viewport()->repaint();
    }
}

void paneScroll(benchmark::State& state) { scroll(state, *paneRig->pane->listView()); }
void bareScroll(benchmark::State& state) { scroll(state, bareRig->view); }

BENCHMARK(bareMessageMovesARowToTheTop)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(paneMessageMovesAChatToTheTop)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(paneMessageAndTheEndOfItsTurn)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(bareScroll)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(paneScroll)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// Keeps each benchmark's CPU time per iteration for the ratios: on a shared machine the
// wall time mostly measures the other processes.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (!run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    PaneRig pane;
    BareRig bare;
    paneRig = &pane;
    bareRig = &bare;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* mine, const char* base) {
        // Names carry the options after a "/".
        auto find = [&](const std::string& name) -> double {
            for (const auto& [key, time] : reporter.times)
                if (key == name || key.rfind(name + "/", 0) == 0)
                    return time;
            return -1;
        };
        const double a = find(mine);
        const double b = find(base);
        return a > 0 && b > 0 ? a / b : -1.0;
    };
    const double move = ratio("paneMessageMovesAChatToTheTop", "bareMessageMovesARowToTheTop");
    const double withTurn = ratio("paneMessageAndTheEndOfItsTurn", "bareMessageMovesARowToTheTop");
    const double frame = ratio("paneScroll", "bareScroll");
    std::printf("message moves a chat to the top: pane / bare list = %.2fx (bound 3x)\n", move);
    std::printf("the same with the window's chat order brought up to date: %.2fx\n", withTurn);
    std::printf("scrolling, one frame: pane / bare list = %.2fx (bound 2x)\n", frame);
    benchmark::Shutdown();
    return 0;
}
