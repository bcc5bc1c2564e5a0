// Voice start, from the click to the first sound heard on the private sink's monitor:
// the application's player (a cached 10 s m4a decoded on the voice worker, played at
// the chosen speed) against a bare libav decode of the same file written to a QAudioSink.
// The same listener hears both, so its own delay is in both sides.
// Run through scripts/audio-sink-test.sh; skipped without its PulseAudio. The program's
// main is the video benchmark's.
// Bound: ratio (median of the per-round ratios) at most 2.

#include "../../PairedTimes.h"

#include "Chats/VoiceListeningStore.h"
#include "Media/VoiceEncoder.h"
#include "Media/VoiceOutput.h"
#include "ChatAttachments/VoicePlayer.h"
#include "Settings/UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtMultimedia/QAudioSink>
#include <QtMultimedia/QMediaDevices>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <numbers>

using namespace qelt;
using namespace qelt::bench;

namespace {

constexpr int rate = 24'000;

QString makeVoiceFile(const QString& folder)
{
    const QString path = folder + "/voice_10s.m4a";
    VoiceEncoder encoder(path, rate);
    std::vector<std::int16_t> tone(std::size_t(rate) * 10);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = std::int16_t(std::lround(0.5 * 32767 * std::sin(2 * std::numbers::pi * 330 * double(i) / rate)));
    encoder.write(tone.data(), tone.size());
    encoder.finish();
    return path;
}

// The whole first audio stream as 16-bit mono at 24 kHz: the least a player must do.
QByteArray bareDecode(const QString& path)
{
    QByteArray pcm;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return pcm;
    avformat_find_stream_info(format, nullptr);
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    const AVCodecParameters* par = format->streams[stream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, par);
    avcodec_open2(ctx, codec, nullptr);
    SwrContext* swr = nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_S16, rate, &ctx->ch_layout, ctx->sample_fmt, ctx->sample_rate, 0,
                        nullptr);
    swr_init(swr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const auto drain = [&] {
        while (avcodec_receive_frame(ctx, frame) >= 0) {
            const int room = swr_get_out_samples(swr, frame->nb_samples);
            const qsizetype at = pcm.size();
            pcm.resize(at + room * 2);
            auto* out = reinterpret_cast<uint8_t*>(pcm.data() + at);
            const int got = swr_convert(swr, &out, room, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
            pcm.resize(at + std::max(0, got) * 2);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream)
            avcodec_send_packet(ctx, packet);
        av_packet_unref(packet);
        drain();
    }
    avcodec_send_packet(ctx, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    swr_free(&swr);
    avcodec_free_context(&ctx);
    avformat_close_input(&format);
    return pcm;
}

// Hears the sink's monitor and tells the moment its sound first turns loud.
class Listener {
public:
    bool start(const QString& sink)
    {
        m_parec.start(QStringLiteral("parec"),
                      {QStringLiteral("--device=") + sink + QStringLiteral(".monitor"), QStringLiteral("--raw"),
                       QStringLiteral("--format=s16le"), QStringLiteral("--rate=24000"), QStringLiteral("--channels=1"),
                       QStringLiteral("--latency-msec=5")});
        QObject::connect(&m_parec, &QProcess::readyReadStandardOutput, [this] { take(m_parec.readAllStandardOutput()); });
        return m_parec.waitForStarted(5000);
    }
    ~Listener()
    {
        m_parec.kill();
        m_parec.waitForFinished(2000);
    }
    void arm() { m_loudAt.reset(); }
    // Until sound came, or five seconds went.
    std::optional<Clock::time_point> wait()
    {
        const auto until = Clock::now() + std::chrono::seconds(5);
        while (!m_loudAt && Clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        return m_loudAt;
    }
    // The sink goes quiet again between rounds.
    void settle(int ms)
    {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

private:
    void take(const QByteArray& bytes)
    {
        const auto* s = reinterpret_cast<const qint16*>(bytes.constData());
        for (qsizetype i = 0; i < bytes.size() / 2; ++i)
            if (!m_loudAt && std::abs(int(s[i])) > 3000)
                m_loudAt = Clock::now();
    }
    QProcess m_parec;
    std::optional<Clock::time_point> m_loudAt;
};

void VoiceStartToFirstSound(benchmark::State& state)
{
    const QString sink = qEnvironmentVariable("QELT_AUDIO_SINK");
    if (sink.isEmpty()) {
        state.SkipWithError("no private PulseAudio: run it through scripts/audio-sink-test.sh");
        return;
    }
    QTemporaryDir folder;
    const QString path = makeVoiceFile(folder.path());
    Listener listener;
    if (!listener.start(sink)) {
        state.SkipWithError("parec did not start");
        return;
    }
    listener.settle(300);

    UserDefaults defaults(UserDefaults::inMemory);
    VoiceListeningStore store(defaults);
    Attachment audio;
    audio.kind = QStringLiteral("audio");
    audio.url = QStringLiteral("/uploads/voice_10s.m4a");
    audio.durationMs = 10'000;
    ChatMessage message;
    message.id = QStringLiteral("m1");
    message.chatId = QStringLiteral("c1");
    message.senderId = QStringLiteral("u2");
    message.attachments = {audio};
    const std::vector<ChatMessage> messages{message};
    const ChatRoute route = ChatRoute::make(QStringLiteral("c1"), QStringLiteral("Сергей"), QStringLiteral("u2"),
                                            QStringLiteral("private"));
    const VoiceIdentity identity{QStringLiteral("me"), QStringLiteral("c1"), QStringLiteral("m1"), audio.url};

    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);

    PairedSamples samples;
    for (auto _ : state) {
        // The player, from the click. A new one each round: it decodes the file again
        // rather than replaying what it kept from the round before.
        VoicePlayer player(std::make_unique<SinkVoiceOutput>(), VoicePlaybackSpeed::normal, &store);
        player.setAccount(QStringLiteral("me"));
        // The file is in the cache: its address gives the path at once.
        player.setFileSource([path](QString) -> QCoro::Task<QString> { co_return path; });
        listener.arm();
        const auto a = Clock::now();
        player.toggle(identity, route, messages);
        const auto heardPlayer = listener.wait();
        player.stop();
        listener.settle(400);

        // The baseline: decode, then write into a sink of the same buffer.
        listener.arm();
        const auto b0 = Clock::now();
        const QByteArray pcm = bareDecode(path);
        QAudioSink bare(QMediaDevices::defaultAudioOutput(), format);
        bare.setBufferSize(rate / 5 * 2);
        QIODevice* into = bare.start();
        qsizetype written = 0;
        QTimer feed;
        QObject::connect(&feed, &QTimer::timeout, [&] {
            if (written < pcm.size())
                written += into->write(pcm.constData() + written, std::min<qsizetype>(bare.bytesFree(), pcm.size() - written));
        });
        written += into->write(pcm.constData(), std::min<qsizetype>(bare.bytesFree(), pcm.size()));
        feed.start(10);
        const auto heardBare = listener.wait();
        feed.stop();
        bare.stop();
        listener.settle(400);

        if (!heardPlayer || !heardBare) {
            state.SkipWithError("no sound reached the monitor");
            return;
        }
        // `add` takes the measured side first: a..b the player, b..c the baseline.
        const auto playerTime = *heardPlayer - a;
        const auto bareTime = *heardBare - b0;
        const auto origin = Clock::time_point{};
        samples.add(origin, origin + playerTime, origin + playerTime + bareTime);
    }
    samples.report(state, "player_us", "bare_us", 2.0);
}
BENCHMARK(VoiceStartToFirstSound)->Iterations(9)->Unit(benchmark::kMillisecond);

} // namespace

// Its sound needs the application object and its event loop.
int main(int argc, char** argv) { return qelt::bench::runOffscreen(argc, argv); }
