// The call engine's steady work in a group call of six, in virtual time.
//
// BM_GroupCallMinuteRatio: one minute of a running call with five connected peers:
// every second each peer sends two candidates, its media state and a network report,
// and the clock ticks (phase check, one statistics sample per connection through the
// weak-network monitors). Timed in the thread's CPU time against reading the same
// event texts into JSONValue alone, in the same iterations. The engine takes events the
// socket has made and decoded, and the socket frees them after: `ratio` (bound 2) times
// the engine alone, handed each event of a minute made before it; `with_decode_ratio`
// (bound 2) times a minute read as the socket reads each event as it comes, decode and
// engine together: the event's text parsed into its frame, the call's steady events typed
// from there, a value made of the data only where a handler asks for it. The loops start with the event texts read once, as a socket hands
// over a frame it has just received; the fake connections count candidates without
// keeping them, and the log port keeps no lines.
//
// BM_PhaseRefreshRatio: the once-a-second phase check with six peers against a plain
// loop over the same peer records asking each whether it is connected; bound 3. The
// check reads the peers again only after one of their records changed: changed_ratio
// reports a check after every such change (a state report, a restart, a remote flag)
// against the same loop, with no bound.

#include "Harness/ThreadClock.h"

#include "CallEngine/CallEngine.h"

#include "CallEngine/CallEngineRig.h"
#include "CallPorts/CallTiming.h"

#include <benchmark/benchmark.h>

namespace qelt {
// Reaches the engine's phase check, which only its own timer calls.
class CallEngineProbe {
public:
    static void phaseTick(CallEngine& engine) { engine.phaseTick(); }
    static void refreshPhase(CallEngine& engine) { engine.refreshPhase(); }
    static void touchPeers(CallEngine& engine) { engine.m_peers.touch(); }
};
} // namespace qelt

namespace {

using namespace qelt;
using namespace qelt::test;

const QString kRoom = QStringLiteral("group-1");

QList<CallStatsReport> statsBatch(int second)
{
    auto report = [](const char* id, const char* type, QHash<QString, JSONValue> values) {
        return CallStatsReport{QString::fromLatin1(id), QString::fromLatin1(type), std::move(values)};
    };
    return {report("ri", "remote-inbound-rtp",
                   {{QStringLiteral("kind"), JSONValue("audio")}, {QStringLiteral("fractionLost"), JSONValue(0.01)},
                    {QStringLiteral("roundTripTime"), JSONValue(0.08)}}),
            report("in", "inbound-rtp",
                   {{QStringLiteral("kind"), JSONValue("audio")},
                    {QStringLiteral("packetsReceived"), JSONValue(qint64(second) * 50)},
                    {QStringLiteral("totalAudioEnergy"), JSONValue(second * 0.01)},
                    {QStringLiteral("totalSamplesDuration"), JSONValue(double(second))}}),
            report("t", "transport", {{QStringLiteral("selectedCandidatePairId"), JSONValue("cp")}}),
            report("cp", "candidate-pair",
                   {{QStringLiteral("localCandidateId"), JSONValue("lc")},
                    {QStringLiteral("remoteCandidateId"), JSONValue("rc")},
                    {QStringLiteral("currentRoundTripTime"), JSONValue(0.08)}}),
            report("lc", "local-candidate", {{QStringLiteral("candidateType"), JSONValue("host")}}),
            report("rc", "remote-candidate", {{QStringLiteral("candidateType"), JSONValue("srflx")}})};
}

// One minute of socket events, as the server sends them, one second after another.
const std::vector<std::vector<std::pair<QString, QByteArray>>>& minute()
{
    static const auto seconds = [] {
        std::vector<std::vector<std::pair<QString, QByteArray>>> out(60);
        for (int s = 0; s < 60; ++s) {
            for (int p = 2; p <= 6; ++p) {
                const QString from = QStringLiteral("u%1").arg(p);
                auto signal = [&](JSONValue data) {
                    return JSONValue::object({{"room", kRoom}, {"from", from}, {"data", std::move(data)}}).encoded();
                };
                for (int c = 0; c < 2; ++c)
                    out[s].emplace_back(
                        QStringLiteral("call:signal"),
                        signal(CallSignal::candidateData(CallIceCandidate{
                            QStringLiteral("candidate:%1 1 udp 2122260223 192.168.1.%2 %3 typ host generation 0")
                                .arg(s * 10 + c)
                                .arg(p)
                                .arg(40000 + s)
                                .toUtf8(),
                            QStringLiteral("0"), 0})));
                out[s].emplace_back(QStringLiteral("call:signal"), signal(CallSignal::mediaData(s % 7 == 0, false, false)));
                out[s].emplace_back(QStringLiteral("call:peer-net"),
                                    JSONValue::object({{"room", kRoom}, {"userId", from}, {"online", true}}).encoded());
            }
        }
        return out;
    }();
    return seconds;
}

// An engine in a group room with five connected peers, its statistics answers queued.
std::unique_ptr<EngineRig> groupCall()
{
    auto rig = std::make_unique<EngineRig>(QStringLiteral("u1"));
    rig->voip->quiet = true;
    rig->engine->join(kRoom, false, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
    rig->roster(kRoom);
    for (int p = 2; p <= 6; ++p)
        rig->push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", kRoom}, {"userId", QStringLiteral("u%1").arg(p)}}));
    // Each peer answers the offer, so later candidates go straight to the connection.
    for (int p = 2; p <= 6; ++p)
        rig->push(QStringLiteral("call:signal"),
                  JSONValue::object({{"room", kRoom}, {"from", QStringLiteral("u%1").arg(p)},
                                     {"data", CallSignal::answerData(QStringLiteral("v=0\r\n"))}}));
    // The batches are made once and shared, as the media layer hands out its own.
    static const std::vector<QList<CallStatsReport>> batches = [] {
        std::vector<QList<CallStatsReport>> out;
        for (int s = 1; s <= 61; ++s)
            out.push_back(statsBatch(s));
        return out;
    }();
    for (const auto& pc : rig->media->made) {
        for (const auto& batch : batches)
            pc->statsAnswers.push_back(batch);
        pc->reportState(CallConnectionState::connected);
        pc->keepsCandidates = false;
    }
    // The call shows its talking phase once its first second is over.
    rig->clock->advance(CallTiming::phaseMinInterval);
    rig->lines->clear();
    *rig->keepsLines = false;
    return rig;
}

using Minute = std::vector<std::vector<std::pair<QString, QByteArray>>>;

// Reads every event text once, so that neither timed loop meets them colder than the other.
void warm(const Minute& seconds)
{
    std::size_t sum = 0;
    for (const auto& events : seconds)
        for (const auto& [name, text] : events)
            for (const char c : text)
                sum += std::size_t(c);
    benchmark::DoNotOptimize(sum);
}

using DecodedMinute = std::vector<std::vector<SocketEvent>>;

// The minute's events as the socket hands them to a rig's engine: decoded, with its sign-in.
DecodedMinute decoded(const Minute& seconds, const EngineRig& rig)
{
    DecodedMinute out(seconds.size());
    for (std::size_t s = 0; s < seconds.size(); ++s)
        for (const auto& [name, text] : seconds[s])
            out[s].push_back(SocketEvent{name, JSONValue::fromData(text), *rig.session});
    return out;
}

void BM_GroupCallMinuteRatio(benchmark::State& state)
{
    const auto& seconds = minute();
    double engine = 0, withDecode = 0, json = 0, ticks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto rig = groupCall();
        auto decodingRig = groupCall();
        auto tickRig = groupCall();
        DecodedMinute events = decoded(seconds, *rig);
        warm(seconds);
        state.ResumeTiming();

        double start = threadCPUms();
        for (const auto& second : events) {
            for (const SocketEvent& event : second)
                rig->socket->deliver(event);
            rig->clock->advance(1);
        }
        engine += threadCPUms() - start;
        // A path that stopped reaching the connections would only look fast.
        int candidates = 0;
        for (const auto& pc : rig->media->made)
            candidates += pc->candidateCount;
        if (candidates != 600) {
            state.SkipWithError("the minute's candidates did not all reach their connections");
            break;
        }

        warm(seconds);
        start = threadCPUms();
        for (const auto& events : seconds) {
            for (const auto& [name, text] : events)
                decodingRig->pushFrame(name, text);
            decodingRig->clock->advance(1);
        }
        withDecode += threadCPUms() - start;
        int read = 0;
        for (const auto& pc : decodingRig->media->made)
            read += pc->candidateCount;
        if (read != 600) {
            state.SkipWithError("the candidates read from their frames did not all reach their connections");
            break;
        }

        // The ticks' share, on a call of its own: a clock read costs about a microsecond,
        // and two around every tick would weigh on the engine's time.
        for (const auto& events : seconds) {
            for (const auto& [name, text] : events)
                tickRig->push(name, JSONValue::fromData(text));
            const double tick = threadCPUms();
            tickRig->clock->advance(1);
            ticks += threadCPUms() - tick;
        }

        warm(seconds);
        start = threadCPUms();
        for (const auto& events : seconds) {
            for (const auto& [name, text] : events) {
                JSONValue value = JSONValue::fromData(text);
                benchmark::DoNotOptimize(value);
            }
        }
        json += threadCPUms() - start;

        state.PauseTiming();
        rig->engine->leave();
        decodingRig->engine->leave();
        tickRig->engine->leave();
        rig.reset();
        decodingRig.reset();
        tickRig.reset();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["engine_ms"] = engine / n;
    state.counters["with_decode_ms"] = withDecode / n;
    state.counters["ticks_ms"] = ticks / n;
    state.counters["jsonvalue_ms"] = json / n;
    state.counters["ratio"] = engine / json; // bound: at most 2
    state.counters["with_decode_ratio"] = withDecode / json; // bound: at most 2
    state.counters["ratio_bound"] = 2;
    state.counters["with_decode_bound"] = 2;
}
BENCHMARK(BM_GroupCallMinuteRatio)->Unit(benchmark::kMillisecond);

void BM_PhaseRefreshRatio(benchmark::State& state)
{
    auto rig = groupCall();
    // A sixth peer that is still connecting, so the check cannot stop at the first.
    rig->push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", kRoom}, {"userId", "u7"}}));
    const std::vector<std::shared_ptr<PeerConn>> peers = rig->engine->peers().ordered();
    constexpr int rounds = 100'000;
    double engine = 0, plain = 0, changed = 0;
    for (auto _ : state) {
        double start = threadCPUms();
        for (int i = 0; i < rounds; ++i)
            CallEngineProbe::phaseTick(*rig->engine);
        engine += threadCPUms() - start;

        start = threadCPUms();
        for (int i = 0; i < rounds; ++i) {
            CallEngineProbe::touchPeers(*rig->engine);
            CallEngineProbe::phaseTick(*rig->engine);
        }
        changed += threadCPUms() - start;

        start = threadCPUms();
        for (int i = 0; i < rounds; ++i) {
            bool any = false;
            for (const auto& peer : peers)
                any = peer->isConnected() || any;
            benchmark::DoNotOptimize(any);
        }
        plain += threadCPUms() - start;
    }
    const double n = double(state.iterations());
    state.counters["phase_ms"] = engine / n;
    state.counters["plain_ms"] = plain / n;
    state.counters["changed_ms"] = changed / n;
    state.counters["ratio"] = engine / plain; // bound: at most 3
    state.counters["changed_ratio"] = changed / plain;
    state.counters["ratio_bound"] = 3;
    rig->engine->leave();
}
BENCHMARK(BM_PhaseRefreshRatio)->Unit(benchmark::kMillisecond);

} // namespace
