// The call screen under voice levels against a bare baseline of the same run (median of
// per-iteration ratios, as the machine's load drifts): a group of six whose levels and
// speaking marks change 100 times a second, each change read by the frame, the stage
// area and the control bar and painted where it shows, against painting the same
// screen whole once per change with nothing changed (target: at most 2x). Twice: with the
// plain stand-ins for the header and the participants, and with the call window's own
// header and participant stage.

#include "CallScreen/CallControlsView.h"
#include "CallScreen/CallScreenView.h"
#include "CallScreen/FixedCallScreenControls.h"
#include "CallScreen/PlainCallHeader.h"
#include "CallScreen/PlainParticipants.h"
#include "CallScreen/CallScreenHeader.h"
#include "CallScreen/ParticipantStage.h"
#include "CallWindows/CallWindow.h"
#include "ViewKit/ViewTheme.h"

#include "../../PairedTimes.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QVBoxLayout>

namespace {

using namespace qelt;
using bench::Clock;
using bench::median;
using bench::seconds;

struct PaintCounter final : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

void levelUpdates(benchmark::State& state, bool realViews)
{
    FixedCallScreenControls controls;
    auto& values = controls.state.values;
    values.direct = false;
    values.talkStartedAt = Date::fromMilliseconds(1797427519000);
    values.statusText = QStringLiteral("12:03");
    for (int i = 2; i <= 6; ++i) {
        CallUI::Peer peer;
        peer.id = QStringLiteral("u%1").arg(i);
        peer.name = QStringLiteral("Участник %1").arg(i);
        values.peers.append(peer);
    }
    const auto tilesNow = [&] {
        std::vector<CallUI::Peer> peers(values.peers.cbegin(), values.peers.cend());
        return CallUI::ScreenModel::tiles(values.muted, values.localSpeaking, values.cameraOff, peers, {},
                                          values.localLevel, std::nullopt);
    };
    controls.tileList = tilesNow();
    controls.title = QStringLiteral("Семья");
    CallScreenView::Makers makers;
    if (realViews) {
        // As the call window makes them; no video in this call.
        makers.header = [&](CallScreenView&) -> QWidget* { return new CallScreenHeader(controls); };
        makers.stage.participants = [&](StageArea& area) -> QWidget* {
            return ParticipantStage::inArea(controls, nullptr, area);
        };
    } else {
        makers.header = [&](CallScreenView&) {
            return new PlainCallHeader(controls.state, [] { return QStringLiteral("Семья"); });
        };
        makers.stage.participants = [&](StageArea& area) { return new PlainParticipants(controls, area); };
    }
    CallWindow window;
    window.resize(1100, 720);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* screen = new CallScreenView(controls, std::move(makers));
    layout->addWidget(new CallWindowRoot(screen, ViewTheme::current()));
    window.show();
    QCoreApplication::processEvents();
    PaintCounter bar;
    CallControlsView* controlsBar = screen->stage()->controlBar();
    for (int i = 0; i < CallControlsView::buttonCount; ++i)
        controlsBar->button(CallControlsView::Button(i))->installEventFilter(&bar);

    std::vector<double> ratios;
    int step = 0;
    for (auto _ : state) {
        const auto a = Clock::now();
        // One tick of voice levels: every level moves, one speaker changes.
        ++step;
        values.localLevel = (step % 10) / 10.0;
        for (int i = 0; i < values.peers.size(); ++i) {
            values.peers[i].level = ((step + i) % 10) / 10.0;
            values.peers[i].speaking = (step / 5 + i) % 6 == 0;
        }
        controls.tileList = tilesNow();
        controls.state.changed();
        QCoreApplication::processEvents();
        const auto b = Clock::now();
        screen->repaint();
        const auto c = Clock::now();
        ratios.push_back(seconds(a, b) / seconds(b, c));
    }
    state.counters["ratio"] = median(ratios);
    state.counters["bound"] = 2;
    // The control bar shows nothing of the levels: its buttons repaint only for the
    // baseline's whole-screen paints.
    state.counters["bar_paints_per_update"] = double(bar.paints) / double(state.iterations()) / 6.0;
}

void LevelUpdatesAgainstAStaticScreen(benchmark::State& state)
{
    levelUpdates(state, false);
}
BENCHMARK(LevelUpdatesAgainstAStaticScreen)->Iterations(500)->Unit(benchmark::kMicrosecond);

void LevelUpdatesOnTheRealHeaderAndStage(benchmark::State& state)
{
    levelUpdates(state, true);
}
BENCHMARK(LevelUpdatesOnTheRealHeaderAndStage)->Iterations(500)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return qelt::bench::runOffscreen(argc, argv);
}
