// A burst of 10,000 received "call:signal" payloads (ICE candidates, media and link
// states, offers and answers with full SDP texts), read into their typed values: the
// event, then the peer signal inside it. BM_CallSignalBurstRatio times, in the same
// iterations and in the thread's CPU time, that typed read (JSON included) against
// reading the same JSON texts into JSONValue alone, and reports the ratio.

#include "Harness/ThreadClock.h"

#include "CallModel/CallServerEvent.h"
#include "CallModel/CallSignal.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using qelt::test::threadCPUms;

using namespace qelt;

QString sdpText(std::mt19937& random)
{
    QString sdp = QStringLiteral("v=0\r\no=- %1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\na=group:BUNDLE 0 1\r\n").arg(random());
    for (int m = 0; m < 2; ++m) {
        sdp += QStringLiteral("m=%1 9 UDP/TLS/RTP/SAVPF 111 63 9 0 8\r\nc=IN IP4 0.0.0.0\r\na=mid:%2\r\n")
                   .arg(m ? QStringLiteral("video") : QStringLiteral("audio"))
                   .arg(m);
        for (int line = 0; line < 30; ++line)
            sdp += QStringLiteral("a=rtpmap:%1 opus/48000/2\r\na=fmtp:%1 minptime=10;useinbandfec=1\r\n").arg(96 + line);
    }
    return sdp;
}

const std::vector<QByteArray>& burst()
{
    static const std::vector<QByteArray> payloads = [] {
        std::mt19937 random(12);
        std::vector<QByteArray> out;
        out.reserve(10'000);
        for (int i = 0; i < 10'000; ++i) {
            JSONValue data;
            switch (random() % 10) {
            case 0: data = CallSignal::offerData(sdpText(random)); break;
            case 1: data = CallSignal::answerData(sdpText(random)); break;
            case 2: data = CallSignal::mediaData(random() % 2, random() % 2, false); break;
            case 3: data = CallSignal::netstateData(random() % 2); break;
            default:
                data = CallSignal::candidateData(CallIceCandidate{
                    QStringLiteral("candidate:%1 1 udp 2122260223 192.168.%2.%3 %4 typ host generation 0 ufrag abcd network-id 1")
                        .arg(random())
                        .arg(random() % 256)
                        .arg(random() % 256)
                        .arg(40000 + random() % 20000)
                        .toUtf8(),
                    QString::number(random() % 2), qint64(random() % 2)});
            }
            // As the server relays it: the sender in "from", no "to".
            out.push_back(JSONValue::object({{QStringLiteral("room"), QStringLiteral("room-%1").arg(i % 3)},
                                             {QStringLiteral("from"), QStringLiteral("u%1").arg(i % 5)},
                                             {QStringLiteral("data"), data}})
                              .encoded());
        }
        return out;
    }();
    return payloads;
}

int readTyped(const QByteArray& payload)
{
    const CallServerEvent event = CallServerEvent::parse(u"call:signal", JSONValue::fromData(payload));
    const auto* signal = std::get_if<CallServerEvent::Signal>(&event.value);
    if (!signal || !signal->data)
        return -1;
    return int(CallSignal::parse(*signal->data).value.index());
}

void BM_CallSignalBurstRatio(benchmark::State& state)
{
    const std::vector<QByteArray>& payloads = burst();
    double typed = 0, json = 0;
    for (auto _ : state) {
        double start = threadCPUms();
        for (const QByteArray& payload : payloads)
            benchmark::DoNotOptimize(readTyped(payload));
        typed += threadCPUms() - start;

        start = threadCPUms();
        for (const QByteArray& payload : payloads) {
            JSONValue value = JSONValue::fromData(payload);
            benchmark::DoNotOptimize(value);
        }
        json += threadCPUms() - start;
    }
    const double n = double(state.iterations());
    state.counters["typed_ms"] = typed / n;
    state.counters["jsonvalue_ms"] = json / n;
    state.counters["ratio"] = typed / json; // bound: at most 2
    state.counters["bound"] = 2;
}
BENCHMARK(BM_CallSignalBurstRatio)->Unit(benchmark::kMillisecond);

} // namespace
