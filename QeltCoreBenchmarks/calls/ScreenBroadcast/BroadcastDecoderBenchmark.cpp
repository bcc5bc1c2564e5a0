// The broadcast decoder over frames of 2 MiB fed in 64 KiB chunks, as the socket
// reads them, against a memcpy of the same chunks into a frame buffer, in the same
// run, each the fastest of its runs. Reported: the ratio to memcpy at 100 frames, and the time per frame at 100
// frames over that at 10 (linear: about 1).

#include "ScreenBroadcast/BroadcastBase64.h"
#include "ScreenBroadcast/BroadcastWire.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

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

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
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

// The fastest of the runs of each, so that a run slowed by the rest of the machine
// does not decide the ratio.
void BM_BroadcastDecoder(benchmark::State& state)
{
    const QByteArray hundred = stream(100);
    const QByteArray ten = hundred.left(hundred.size() / 10);
    double copy = 1e9, decode100 = 1e9, decode10 = 1e9, faults = 0;
    for (auto _ : state) {
        size_t got100 = 0, got10 = 0;
        copy = std::min(copy, memcpySeconds(hundred));
        const long faultsBefore = minorFaults();
        decode100 = std::min(decode100, decodeSeconds(hundred, got100));
        faults = double(minorFaults() - faultsBefore) / 100;
        decode10 = std::min(decode10, decodeSeconds(ten, got10));
        if (got100 != 100 || got10 != 10)
            state.SkipWithError("lost frames");
    }
    state.counters["decodeMs"] = decode100 * 1000;
    state.counters["memcpyMs"] = copy * 1000;
    state.counters["ratioToMemcpy"] = decode100 / copy;
    state.counters["perFrame100over10"] = (decode100 / 100) / (decode10 / 10);
    state.counters["pageFaultsPerFrame"] = faults;
}
BENCHMARK(BM_BroadcastDecoder)->Unit(benchmark::kMillisecond)->Iterations(15);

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

// Each form of the Base64 block decoder over one frame's text, against a memcpy of the
// same text; per frame, the text warm in the cache for both.
void BM_BroadcastBase64Forms(benchmark::State& state)
{
    const BroadcastBase64::Form form = BroadcastBase64::forms().at(size_t(state.range(0)));
    state.SetLabel(form.name);
    QByteArray picture(1572000, Qt::Uninitialized);
    for (qsizetype i = 0; i < picture.size(); ++i)
        picture[i] = char((i * 7) & 0xFF);
    const QByteArray text = picture.toBase64();
    QByteArray out(picture.size(), Qt::Uninitialized), copy(text.size(), Qt::Uninitialized);
    double decodeUs = 0, copyUs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const qsizetype read = form.blocks(text.constData(), text.size(), out.data());
        benchmark::DoNotOptimize(read);
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        std::memcpy(copy.data(), text.constData(), size_t(text.size()));
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        if (read != text.size())
            state.SkipWithError("not all read");
        decodeUs += std::chrono::duration<double, std::micro>(t1 - t0).count();
        copyUs += std::chrono::duration<double, std::micro>(t2 - t1).count();
    }
    state.counters["decodeUs"] = decodeUs / double(state.iterations());
    state.counters["memcpyUs"] = copyUs / double(state.iterations());
    state.counters["ratioToMemcpy"] = decodeUs / copyUs;
}
BENCHMARK(BM_BroadcastBase64Forms)->DenseRange(0, int(BroadcastBase64::forms().size()) - 1)->Iterations(50);
