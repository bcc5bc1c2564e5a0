// The call's media hot paths against bare baselines of the same run (medians of
// per-iteration ratios, as the machine's load drifts):
// - a remote 1280x720 frame into a 640x360 tile (scale, then convert into the canvas as it
//   paints) against a bare I420-to-ARGB conversion of a 640x360 frame (target: at most 2x),
//   and the same work done bare, the floor the tile can reach; tiles of other sizes, without
//   a bound;
// - the device module's per-frame handover, both ways, against a bare copy of the frame
//   plus the transport call (target: at most 1.5x);
// - under scripts/audio-sink-test.sh, the capture frame interval on the null devices
//   (target: p99 within 15 ms, 1.5x the 10 ms frame).

#include "CallWebRTC/PulseAudioDeviceModule.h"
#include "CallWebRTC/VideoTrackView.h"

#include "../../PairedTimes.h"

#include "api/video/i420_buffer.h"
#include "api/video/video_frame.h"
#include "rtc_base/thread.h"

#include <libyuv/convert_argb.h>
#include <libyuv/scale.h>

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>

#include <cstring>
#include <mutex>
#include <thread>

namespace {

using namespace qelt;
using bench::Clock;
using bench::median;
using bench::seconds;

rtc::scoped_refptr<webrtc::I420Buffer> pattern(int width, int height)
{
    auto buffer = webrtc::I420Buffer::Create(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            buffer->MutableDataY()[y * buffer->StrideY() + x] = uint8_t((x + y) & 0xFF);
    std::memset(buffer->MutableDataU(), 100, size_t(buffer->StrideU() * buffer->ChromaHeight()));
    std::memset(buffer->MutableDataV(), 160, size_t(buffer->StrideV() * buffer->ChromaHeight()));
    return buffer;
}

// A remote frame of `source` size into a tile of `tile` size, against the same bare conversion.
void intoTile(benchmark::State& state, QSize source, QSize tile, double cornerRadius = 0)
{
    auto thread = rtc::Thread::Create();
    thread->Start();
    VideoTrackView view(*thread);
    view.resize(tile);
    view.setCornerRadius(cornerRadius);
    // Not shown: render() below is its one paint per frame, as on screen (a shown view
    // would also repaint itself for some frames and count two paints).
    QCoreApplication::processEvents();
    const auto frame =
        webrtc::VideoFrame::Builder().set_video_frame_buffer(pattern(source.width(), source.height())).build();
    const auto small = pattern(640, 360);
    QImage canvas(tile, QImage::Format_RGB32);
    QImage bare(640, 360, QImage::Format_RGB32);
    std::vector<double> ratios, handed, told, painted, converted;
    for (auto _ : state) {
        const auto a = Clock::now();
        view.sink().OnFrame(frame);
        const auto a1 = Clock::now();
        QCoreApplication::processEvents();
        const auto a2 = Clock::now();
        view.render(&canvas);
        const auto b = Clock::now();
        handed.push_back(seconds(a, a1));
        told.push_back(seconds(a1, a2));
        painted.push_back(seconds(a2, b));
        libyuv::I420ToARGB(small->DataY(), small->StrideY(), small->DataU(), small->StrideU(), small->DataV(),
                           small->StrideV(), bare.bits(), int(bare.bytesPerLine()), 640, 360);
        benchmark::DoNotOptimize(bare.bits());
        const auto c = Clock::now();
        ratios.push_back(seconds(a, b) / seconds(b, c));
        converted.push_back(seconds(b, c));
    }
    state.counters["ratio"] = median(ratios);
    // Where the time goes, each against the bare conversion: the renderer (the scale), the
    // view being told, its paint (the conversion into the canvas, where `in_place` counts it).
    state.counters["frame_ratio"] = median(handed) / median(converted);
    state.counters["told_ratio"] = median(told) / median(converted);
    state.counters["paint_ratio"] = median(painted) / median(converted);
    state.counters["picture_w"] = view.lastPictureSize().width();
    state.counters["paints"] = view.paintedFrames();
    state.counters["in_place"] = view.framesInPlace();
    thread->Stop();
}

void RemoteVideoIntoTile(benchmark::State& state)
{
    intoTile(state, {1280, 720}, {640, 360});
    state.counters["bound"] = 2;
}
BENCHMARK(RemoteVideoIntoTile)->Iterations(300)->Unit(benchmark::kMicrosecond);

// The same tile with the call grid's rounded corners, drawn through their shape; no bound.
void RemoteVideoIntoRoundedTile(benchmark::State& state)
{
    intoTile(state, {1280, 720}, {640, 360}, 14);
}
BENCHMARK(RemoteVideoIntoRoundedTile)->Iterations(300)->Unit(benchmark::kMicrosecond);

// Tiles of other sizes than half the frame (the smaller tiles of a grid): the frame's width
// and height, then the tile's. No bound; the ratio shows what each costs.
void RemoteVideoIntoOtherTiles(benchmark::State& state)
{
    intoTile(state, QSize(int(state.range(0)), int(state.range(1))), QSize(int(state.range(2)), int(state.range(3))));
}
BENCHMARK(RemoteVideoIntoOtherTiles)
    ->Args({1280, 720, 427, 240})
    ->Args({1280, 720, 480, 270})
    ->Args({1280, 720, 600, 338})
    ->Args({640, 480, 427, 320})
    ->Args({1280, 720, 853, 480})
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

// The least the tile's work can cost, done bare in the same shape: the luma halved, then
// converted with the frame's own chroma straight into the canvas (the tile converts into
// the window's store where it paints), against the same bare conversion. The tile's ratio
// above comes near this, not below. `with_copy_ratio` is the same work through a picture
// of its own copied into the canvas, as a tile that converts before it paints would do.
void RemoteVideoIntoTileFloor(benchmark::State& state)
{
    const auto frame = pattern(1280, 720);
    const auto small = pattern(640, 360);
    std::vector<uint8_t> luma(640 * 360);
    QImage picture(640, 360, QImage::Format_RGB32);
    QImage canvas(640, 360, QImage::Format_RGB32);
    QImage bare(640, 360, QImage::Format_RGB32);
    std::vector<double> ratios, withCopy;
    for (auto _ : state) {
        const auto a = Clock::now();
        libyuv::ScalePlane(frame->DataY(), frame->StrideY(), 1280, 720, luma.data(), 640, 640, 360,
                           libyuv::kFilterBox);
        libyuv::I444ToARGB(luma.data(), 640, frame->DataU(), frame->StrideU(), frame->DataV(), frame->StrideV(),
                           canvas.bits(), int(canvas.bytesPerLine()), 640, 360);
        benchmark::DoNotOptimize(canvas.bits());
        const auto a1 = Clock::now();
        libyuv::ScalePlane(frame->DataY(), frame->StrideY(), 1280, 720, luma.data(), 640, 640, 360,
                           libyuv::kFilterBox);
        libyuv::I444ToARGB(luma.data(), 640, frame->DataU(), frame->StrideU(), frame->DataV(), frame->StrideV(),
                           picture.bits(), int(picture.bytesPerLine()), 640, 360);
        std::memcpy(canvas.bits(), picture.constBits(), size_t(picture.sizeInBytes()));
        benchmark::DoNotOptimize(canvas.bits());
        const auto b = Clock::now();
        libyuv::I420ToARGB(small->DataY(), small->StrideY(), small->DataU(), small->StrideU(), small->DataV(),
                           small->StrideV(), bare.bits(), int(bare.bytesPerLine()), 640, 360);
        benchmark::DoNotOptimize(bare.bits());
        const auto c = Clock::now();
        ratios.push_back(seconds(a, a1) / seconds(b, c));
        withCopy.push_back(seconds(a1, b) / seconds(b, c));
    }
    state.counters["ratio"] = median(ratios);
    state.counters["with_copy_ratio"] = median(withCopy);
}
BENCHMARK(RemoteVideoIntoTileFloor)->Iterations(300)->Unit(benchmark::kMicrosecond);

// Counts what it is handed, as an engine would take it.
struct CountingTransport final : webrtc::AudioTransport {
    int32_t RecordedDataIsAvailable(const void* audio, size_t samples, size_t, size_t, uint32_t, uint32_t, int32_t,
                                    uint32_t, bool, uint32_t& newMicLevel) override
    {
        newMicLevel = 0;
        sum += static_cast<const int16_t*>(audio)[samples - 1];
        ++frames;
        const auto now = Clock::now();
        if (stamps)
            stamps->push_back(now);
        return 0;
    }
    int32_t NeedMorePlayData(size_t samples, size_t, size_t, uint32_t, void* audio, size_t& out, int64_t*,
                             int64_t*) override
    {
        std::memcpy(audio, source, samples * 2);
        out = samples;
        ++frames;
        return 0;
    }
    void PullRenderData(int, int, size_t, size_t, void*, int64_t*, int64_t*) override {}
    int16_t source[480] = {};
    int64_t sum = 0;
    uint64_t frames = 0;
    std::vector<Clock::time_point>* stamps = nullptr;
};

void DeviceModuleFrameHandover(benchmark::State& state)
{
    auto adm = rtc::make_ref_counted<PulseAudioDeviceModule>();
    CountingTransport transport;
    adm->RegisterAudioCallback(&transport);
    int16_t frame[480] = {};
    int16_t copy[480];
    bench::PairedSamples samples;
    for (auto _ : state) {
        const auto a = Clock::now();
        for (int i = 0; i < 10000; ++i) {
            adm->deliverCaptured(frame, 20);
            adm->pullPlayout(frame);
        }
        const auto b = Clock::now();
        for (int i = 0; i < 10000; ++i) {
            std::memcpy(copy, frame, sizeof copy);
            uint32_t level = 0;
            transport.RecordedDataIsAvailable(copy, 480, 2, 1, 48000, 20, 0, 0, false, level);
            size_t out = 0;
            transport.NeedMorePlayData(480, 2, 1, 48000, copy, out, nullptr, nullptr);
            benchmark::DoNotOptimize(copy);
        }
        const auto c = Clock::now();
        samples.add(a, b, c);
    }
    // Each side's time beside the ratio: which of them moved when the ratio does.
    samples.report(state, "module_us", "bare_us", 1.5);
    adm->RegisterAudioCallback(nullptr);
}
BENCHMARK(DeviceModuleFrameHandover)->Iterations(30)->Unit(benchmark::kMillisecond);

void CaptureFrameIntervalOnNullDevices(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("QELT_AUDIO_SINK")) {
        state.SkipWithError("no private PulseAudio: run it through scripts/audio-sink-test.sh");
        return;
    }
    for (auto _ : state) {
        auto adm = rtc::make_ref_counted<PulseAudioDeviceModule>();
        std::vector<Clock::time_point> stamps;
        stamps.reserve(1000);
        CountingTransport transport;
        transport.stamps = &stamps;
        adm->Init();
        adm->RegisterAudioCallback(&transport);
        adm->StartPlayout();
        adm->StartRecording();
        std::this_thread::sleep_for(std::chrono::seconds(6));
        adm->StopRecording();
        adm->StopPlayout();
        // The stream's start is not the call: from the second second on.
        std::vector<double> gaps;
        for (size_t i = 101; i < stamps.size(); ++i)
            gaps.push_back(seconds(stamps[i - 1], stamps[i]) * 1000);
        std::sort(gaps.begin(), gaps.end());
        state.counters["frames"] = double(stamps.size());
        state.counters["p99_ms"] = gaps.empty() ? 0 : gaps[gaps.size() * 99 / 100];
        state.counters["p99_ms_bound"] = 15;
        state.counters["median_ms"] = gaps.empty() ? 0 : gaps[gaps.size() / 2];
    }
}
BENCHMARK(CaptureFrameIntervalOnNullDevices)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return qelt::bench::runOffscreen(argc, argv);
}
