// The broadcast decoder over frames of 2 MiB fed in 64 KiB chunks, as the socket
// reads them, against a memcpy of the same chunks into a frame buffer, in the same
// run. Reported: the ratio to memcpy at 100 frames, and the time per frame at 100
// frames over that at 10 (linear: about 1).

#include "ScreenBroadcast/BroadcastWire.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

namespace {

using namespace qelt;
using Clock = std::chrono::steady_clock;
using Message = BroadcastWire::Message;

constexpr qsizetype kChunk = 65536;

QByteArray stream(int frames)
{
    const QUuid token = QUuid::fromString(QStringLiteral("0f8e3a52-1c2d-4e5f-9a7b-6c5d4e3f2a1b"));
    QByteArray out;
    for (int f = 0; f < frames; ++f) {
        QByteArray jpeg(1572000, Qt::Uninitialized);
        for (qsizetype i = 0; i < jpeg.size(); ++i)
            jpeg[i] = char((i * 7 + f) & 0xFF);
        out += BroadcastWire::packet(Message{Message::Kind::video, token, jpeg});
    }
    return out;
}

double decodeSeconds(const QByteArray& bytes, size_t& messages)
{
    const auto t0 = Clock::now();
    BroadcastWire::Decoder decoder;
    messages = 0;
    for (qsizetype at = 0; at < bytes.size(); at += kChunk)
        messages += decoder.append(QByteArray::fromRawData(bytes.constData() + at, std::min(kChunk, bytes.size() - at))).size();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double memcpySeconds(const QByteArray& bytes)
{
    QByteArray frame(BroadcastWire::maxBuffered, Qt::Uninitialized);
    const auto t0 = Clock::now();
    qsizetype filled = 0;
    for (qsizetype at = 0; at < bytes.size(); at += kChunk) {
        const qsizetype n = std::min(kChunk, bytes.size() - at);
        if (filled + n > frame.size())
            filled = 0;
        std::memcpy(frame.data() + filled, bytes.constData() + at, size_t(n));
        filled += n;
    }
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_BroadcastDecoder(benchmark::State& state)
{
    const QByteArray hundred = stream(100);
    const QByteArray ten = hundred.left(hundred.size() / 10);
    double ratio = 0, linear = 0, decodeMs = 0, copyMs = 0;
    for (auto _ : state) {
        size_t got100 = 0, got10 = 0;
        const double copy = memcpySeconds(hundred);
        const double decode100 = decodeSeconds(hundred, got100);
        const double decode10 = decodeSeconds(ten, got10);
        if (got100 != 100 || got10 != 10)
            state.SkipWithError("lost frames");
        ratio = decode100 / copy;
        linear = (decode100 / 100) / (decode10 / 10);
        decodeMs = decode100 * 1000;
        copyMs = copy * 1000;
    }
    state.counters["decodeMs"] = decodeMs;
    state.counters["memcpyMs"] = copyMs;
    state.counters["ratioToMemcpy"] = ratio;
    state.counters["perFrame100over10"] = linear;
}
BENCHMARK(BM_BroadcastDecoder)->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor under the decoder: the project's JSON value reading one frame's body
// alone, against a memcpy of the same body; per frame.
void BM_BroadcastFrameJSONFloor(benchmark::State& state)
{
    const QByteArray body = stream(1).mid(4);
    QByteArray copy(body.size(), Qt::Uninitialized);
    double parseMs = 0, copyMs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const JSONValue json = JSONValue::fromData(body);
        const auto t1 = Clock::now();
        std::memcpy(copy.data(), body.constData(), size_t(body.size()));
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(json.find(u"jpeg"));
        parseMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
        copyMs = std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    state.counters["jsonParseMs"] = parseMs;
    state.counters["memcpyMs"] = copyMs;
    state.counters["ratioToMemcpy"] = parseMs / copyMs;
}
BENCHMARK(BM_BroadcastFrameJSONFloor)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
