// The call screen's model rebuilt for one second of a six-person call's level updates
// (100 of them): every update changes the voice levels and who speaks, and the tiles, the
// focus and the grid are made again, without a focused tile (the screen's usual state)
// and with one. BM_CallScreenModelRatio times, in the same
// iterations and in the thread's CPU time, those rebuilds against plainly copying the
// same tile records as often, and reports the ratio.

#include "Harness/ThreadClock.h"

#include "CallScreen/CallScreenModel.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using qelt::test::threadCPUms;

using namespace qelt;
using namespace qelt::CallUI;

std::vector<Peer> sixPeople()
{
    std::vector<Peer> peers;
    for (int i = 0; i < 6; ++i) {
        Peer peer;
        peer.id = QStringLiteral("user-%1").arg(i);
        peer.name = QStringLiteral("Участник звонка %1").arg(i);
        peer.connection = CallConnectionState::connected;
        peer.avatarUrl = QStringLiteral("https://example.invalid/uploads/avatars/%1.jpg").arg(i);
        peer.remoteMuted = i == 4;
        peers.push_back(std::move(peer));
    }
    return peers;
}

constexpr int updatesPerSecond = 100;

// state.range(0): 1 when a tile is focused (the focus layout is made as well).
void BM_CallScreenModelRatio(benchmark::State& state)
{
    const bool focused = state.range(0) == 1;
    std::vector<Peer> peers = sixPeople();
    const std::vector<InvitedPeer> invited = {{QStringLiteral("user-9"), QStringLiteral("Приглашённый"), std::nullopt,
                                               45000, 1, false, false}};
    const std::optional<QString> me = QStringLiteral("https://example.invalid/uploads/avatars/me.jpg");
    const std::optional<QString> focus = focused ? std::optional<QString>(QStringLiteral("user-2")) : std::nullopt;
    const std::vector<ScreenModel::Tile> records =
        ScreenModel::tiles(false, false, false, peers, invited, 0.2, me);
    double model = 0, copy = 0;
    std::size_t cells = 0;
    int tick = 0;
    for (auto _ : state) {
        double start = threadCPUms();
        for (int update = 0; update < updatesPerSecond; ++update, ++tick) {
            for (std::size_t i = 0; i < peers.size(); ++i) {
                peers[i].level = double((tick + int(i) * 7) % 100) / 100;
                peers[i].speaking = peers[i].level > 0.6;
            }
            const auto tiles = ScreenModel::tiles(false, tick % 5 == 0, false, peers, invited, 0.3, me);
            const auto shown = ScreenModel::validFocus(focus, tiles);
            const auto layout = ScreenModel::focusLayout(tiles, shown);
            const auto grid = ScreenModel::gridLayout(int(tiles.size()), 1280, 720);
            benchmark::DoNotOptimize(layout);
            benchmark::DoNotOptimize(grid);
            cells = tiles.size();
        }
        model += threadCPUms() - start;

        start = threadCPUms();
        for (int update = 0; update < updatesPerSecond; ++update) {
            std::vector<ScreenModel::Tile> copied = records;
            benchmark::DoNotOptimize(copied.data());
        }
        copy += threadCPUms() - start;
    }
    const double n = double(state.iterations());
    state.counters["model_ms"] = model / n;
    state.counters["copy_ms"] = copy / n;
    state.counters["tiles"] = double(cells);
    state.counters["ratio"] = model / copy; // bound: at most 2
    state.counters["bound"] = 2;
}
BENCHMARK(BM_CallScreenModelRatio)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
