/*
 * Runs pairs of peers in one process and checks what passes between them: connection states,
 * sound, video and statistics, and also what a peer refuses. In the connecting tests the callbacks
 * are set and the streams attached first, then negotiate() exchanges the descriptions, and only
 * after connected() holds is anything measured. Sound is judged by the harness's heardPeak and
 * pictures by their luma, while statistics are fetched anew until they show traffic. The last
 * tests need no connection and check single conversions.
 */
#include "CallMediaHarness.h"

#include "CallWebRTC/WebRTCError.h"
#include "CallWebRTC/WebRTCVideoTrack.h"
#include "CallWebRTC/VideoTrackView.h"
#include "CallWebRTC/WebRTCLocalStream.h"

#include "api/stats/rtc_stats.h"
#include "api/video/i420_buffer.h"

#include <gtest/gtest.h>

#include <limits>

using namespace qelt;
using namespace qelt::test;

namespace {

// Counts remote frames and remembers the luma of the left and right quarter.
struct FrameProbe final : rtc::VideoSinkInterface<webrtc::VideoFrame> {
    // Samples the middle row at one quarter and three quarters of the width: in a 640 by 480
    // frame, row 240 at columns 160 and 480. Rows are found by the stride, not the width, since a
    // buffer may pad its rows.
    void OnFrame(const webrtc::VideoFrame& frame) override
    {
        // A decoder may deliver another buffer kind; the conversion gives a luma plane that can be
        // read directly.
        const auto i420 = frame.video_frame_buffer()->ToI420();
        const int y = i420->height() / 2;
        left = i420->DataY()[y * i420->StrideY() + i420->width() / 4];
        right = i420->DataY()[y * i420->StrideY() + 3 * i420->width() / 4];
        // Counted last, so a reader that sees the new count also finds the luma of that frame or a
        // later one.
        ++frames;
    }
    std::atomic<int> frames{0}, left{0}, right{0};
};

// For calls that throw directly instead of through a task. The value after ADD_FAILURE only
// satisfies the return type, as the test has failed by then.
WebRTCError::Case failure(const std::function<void()>& run)
{
    try {
        run();
    } catch (const WebRTCError& error) {
        return error.which();
    }
    ADD_FAILURE() << "no media error";
    return WebRTCError::Case::closed;
}

} // namespace

TEST(WebRTCPeer, TwoPeersConnectAndCarryTheMicrophone)
{
    Harness harness;
    auto streamA = runTask(harness.media->makeLocalStream(false));
    auto streamB = runTask(harness.media->makeLocalStream(false));
    PeerPair pair(*harness.media);
    QList<CallConnectionState> statesA;
    // Set before the negotiation, since states and gathering reports start to come while it runs.
    pair.a->onConnectionState = [&](CallConnectionState s) { statesA.append(s); };
    QStringList gathering;
    pair.a->onIceGatheringState = [&](const QString& text) { gathering.append(text); };
    // Attached before the offer is made, so that the offer already describes the microphone.
    pair.a->attachLocalStream(*streamA);
    pair.b->attachLocalStream(*streamB);
    runTask(pair.negotiate());

    ASSERT_TRUE(spinUntil([&] { return pair.connected(); })) << "no connection on loopback";
    EXPECT_TRUE(statesA.contains(CallConnectionState::connected));
    EXPECT_TRUE(gathering.contains(QStringLiteral("RTCIceGatheringStateGathering")));
    EXPECT_EQ(pair.a->signalingState(), CallSignalingState::stable);
    // The tone reaches the far side's speaker.
    ASSERT_TRUE(spinUntil([&] { return harness.heardPeak > 2000; })) << "peak " << harness.heardPeak;

    // The statistics carry what the engine reads, byte counts as integers.
    std::optional<qint64> bytes;
    // Right after connecting the report may be absent or count zero bytes, so each round asks for
    // fresh statistics until there is a positive integer.
    ASSERT_TRUE(spinUntil([&] {
        const auto reports = runTask(pair.b->reports());
        for (const auto& report : reports) {
            if (report.type == QLatin1String("inbound-rtp") && report.values.value(QStringLiteral("kind")).stringValue() == QLatin1String("audio"))
                if (const auto v = report.values.value(QStringLiteral("bytesReceived")).intValue(); v && *v > 0)
                    bytes = v;
        }
        return bytes.has_value();
    }));
    EXPECT_GT(*bytes, 0);
    // The engine's reading of the same statistics: received voice, and its level counters.
    ASSERT_TRUE(spinUntil([&] {
        const CallStatsSample sample = runTask(pair.b->stats());
        return sample.link.packetsIn.value_or(0) > 0 && sample.levels.inEnergy.has_value();
    }));
    EXPECT_EQ(pair.failures, 0);
}

TEST(WebRTCPeer, SyntheticCameraFramesReachTheFarPeer)
{
    Harness harness;
    auto streamA = runTask(harness.media->makeLocalStream(true));
    auto streamB = runTask(harness.media->makeLocalStream(false));
    EXPECT_TRUE(streamA->hasVideo());
    EXPECT_EQ(streamA->captureWidth(), 640.0);
    PeerPair pair(*harness.media);
    std::optional<bool> trackHadVideo;
    // Audio and video tracks may arrive in either order. Audio sets false only while nothing is
    // recorded, and video always sets true: audio then video ends as true, and so does video then
    // audio.
    pair.b->onTrack = [&](bool video) {
        if (video)
            trackHadVideo = true;
        else if (!trackHadVideo)
            trackHadVideo = false;
    };
    pair.a->attachLocalStream(*streamA);
    pair.a->attachLocalVideo(*streamA); // already carried: no second sender
    pair.b->attachLocalStream(*streamB);
    runTask(pair.negotiate());
    ASSERT_TRUE(spinUntil([&] { return pair.connected(); }));
    // The remote track is waited for separately from the connection, as the sink below needs it to
    // exist.
    ASSERT_TRUE(spinUntil([&] { return pair.b->remoteVideoTrack() != nullptr; }));
    EXPECT_EQ(trackHadVideo, true);

    FrameProbe probe;
    const auto track = pair.b->remoteVideoTrack();
    harness.engine->signaling().BlockingCall([&] { track->AddOrUpdateSink(&probe, rtc::VideoSinkWants()); });
    EXPECT_TRUE(spinUntil([&] { return probe.frames > 5; })) << "frames " << probe.frames;
    // The tolerance is for the lossy coding on the way; the exact luma is not expected back.
    EXPECT_NEAR(probe.left, SyntheticCamera::darkLuma, 20);
    EXPECT_NEAR(probe.right, SyntheticCamera::brightLuma, 20);
    // Taken off before the probe goes out of scope, because the track keeps only a pointer to it.
    harness.engine->signaling().BlockingCall([&] { track->RemoveSink(&probe); });

    // And into the far side's tile.
    VideoTrackView tile(harness.engine->signaling());
    tile.resize(320, 240);
    tile.setTrack(callVideoTrack(track));
    ASSERT_TRUE(spinUntil([&] { return tile.frameReports() > 0; }));
    const QImage shot = tile.grab().toImage();
    // The tile is 320 wide, so x 60 and 260 lie well to either side of the edge between dark and
    // bright at 160.
    EXPECT_LT(qGray(shot.pixel(60, 120)), 70);
    EXPECT_GT(qGray(shot.pixel(260, 120)), 170);
    tile.setTrack(nullptr);

    // One video sender only, though the video was attached twice.
    const auto reports = runTask(pair.a->reports());
    // Each sender of video has its own outbound-rtp report, so a second sender would make this 2.
    int videoOut = 0;
    for (const auto& report : reports) {
        if (report.type == QLatin1String("outbound-rtp") && report.values.value(QStringLiteral("kind")).stringValue() == QLatin1String("video"))
            ++videoOut;
    }
    EXPECT_EQ(videoOut, 1);
}

TEST(WebRTCPeer, RemoteAudioHeldOffStaysSilentUntilAllowedAgain)
{
    Harness harness;
    auto streamA = runTask(harness.media->makeLocalStream(false));
    auto streamB = runTask(harness.media->makeLocalStream(false));
    PeerPair pair(*harness.media);
    // Held before the tracks arrive: they arrive silenced.
    pair.a->setRemoteAudioEnabled(false);
    pair.b->setRemoteAudioEnabled(false);
    pair.a->attachLocalStream(*streamA);
    pair.b->attachLocalStream(*streamB);
    runTask(pair.negotiate());
    ASSERT_TRUE(spinUntil([&] { return pair.connected(); }));
    // The condition never holds, which turns this into a plain wait of one second, long enough for
    // a leaking tone to be heard.
    spinUntil([] { return false; }, 1000);
    EXPECT_LT(harness.heardPeak, 200) << "heard while held";

    pair.a->setRemoteAudioEnabled(true);
    pair.b->setRemoteAudioEnabled(true);
    // As patient as the first hearing of the tone: on a busy machine the receiver's jitter
    // buffer stretches the resumed sound, and its level climbs back slowly (1264 after 5 s
    // once, under load).
    EXPECT_TRUE(spinUntil([&] { return harness.heardPeak > 2000; })) << "peak " << harness.heardPeak;

    // Held again mid-call: what was already on its way may still play out (longer on a busy
    // machine), then the speaker stays silent.
    pair.a->setRemoteAudioEnabled(false);
    pair.b->setRemoteAudioEnabled(false);
    // heardPeak still holds the loud tone from before, so it is cleared first; the answer is then
    // about this stretch of time alone.
    const auto quietFor = [&](int ms) {
        harness.heardPeak = 0;
        spinUntil([] { return false; }, ms);
        return harness.heardPeak < 200;
    };
    bool quiet = false;
    // At most 15 windows of 400 ms, 6 seconds in all, ending with the first quiet one. Sound
    // already buffered thus spoils only the early windows.
    for (int i = 0; i < 15 && !quiet; ++i)
        quiet = quietFor(400);
    ASSERT_TRUE(quiet) << "still heard while held, peak " << harness.heardPeak;
    // A single quiet window could be a mere gap in the sound, so a second one, twice as long, must
    // be quiet too.
    EXPECT_TRUE(quietFor(800)) << "heard again while held, peak " << harness.heardPeak;
}

TEST(WebRTCPeer, AClosedPeerRefusesEveryCallAndHearsNothing)
{
    Harness harness;
    auto stream = runTask(harness.media->makeLocalStream(false));
    PeerPair pair(*harness.media);
    int events = 0;
    pair.a->onIceCandidate = [&](const CallIceCandidate&) { ++events; };
    pair.a->onConnectionState = [&](CallConnectionState) { ++events; };
    pair.a->attachLocalStream(*stream);
    // Events already on their way when the peer closes are dropped too.
    SharedTask::run([](std::shared_ptr<WebRTCPeer> a) -> QCoro::Task<void> {
        // Closing may make this task throw, and nobody awaits it, so the error ends here. The peer
        // is a parameter because the coroutine keeps its parameters, whereas a capture would go
        // with the temporary lambda.
        try {
            co_await a->setLocalDescription(co_await a->createOffer());
        } catch (...) {
        }
    }(pair.a));
    pair.a->close();
    // Closing twice has to be harmless.
    pair.a->close();
    // True only for the closed case. Success and any other media error both give false, so a call
    // refused for a different reason fails the check.
    const auto closed = [&](QCoro::Task<void> task) {
        try {
            runTask(std::move(task));
        } catch (const WebRTCError& error) {
            return error.which() == WebRTCError::Case::closed;
        }
        return false;
    };
    // The wrapper drops the offer, since closed() takes tasks without a result.
    EXPECT_TRUE(closed([](auto a) -> QCoro::Task<void> { co_await a->createOffer(); }(pair.a)));
    EXPECT_TRUE(closed([](auto a) -> QCoro::Task<void> { co_await a->createAnswer(); }(pair.a)));
    // This text is no complete description, so getting closed here shows that the state is checked
    // before the content.
    EXPECT_TRUE(closed(pair.a->setRemoteDescription({CallSdpType::offer, QStringLiteral("v=0")})));
    EXPECT_TRUE(closed(pair.a->addCandidate({QByteArrayLiteral("candidate:1 1 udp 1 127.0.0.1 9 typ host"), QStringLiteral("0"), 0})));
    EXPECT_TRUE(closed([](auto a) -> QCoro::Task<void> { co_await a->stats(); }(pair.a)));
    // Returns nothing to await; on a closed peer it must neither throw nor bring about an event.
    pair.a->restartIce();
    // Gives late events half a second to show up before they are counted.
    spinUntil([] { return false; }, 500);
    EXPECT_EQ(events, 0);
}

TEST(WebRTCPeer, CandidatesTheEngineCannotTakeAreRefused)
{
    Harness harness;
    PeerPair pair(*harness.media);
    // A well-formed candidate, so that each row using it has a single fault, in the index or the
    // mid.
    const QByteArray text = QByteArrayLiteral("candidate:1 1 udp 2122260223 127.0.0.1 40000 typ host");
    struct Row {
        const char* what;
        CallIceCandidate candidate;
        WebRTCError::Case expected;
    };
    // 1 shifted by 31 is 2147483648, one more than a signed 32-bit integer holds; the cast to
    // qint64 comes first so that the shift itself does not overflow. The mid of 65 characters is
    // refused for its length alone.
    const Row rows[] = {
        {"no text", {std::nullopt, QStringLiteral("0"), 0}, WebRTCError::Case::noCandidate},
        {"index past 32 bits", {text, QStringLiteral("0"), qint64(1) << 31}, WebRTCError::Case::noCandidate},
        {"negative index", {text, QStringLiteral("0"), -1}, WebRTCError::Case::noCandidate},
        {"control byte in mid", {text, QStringLiteral("0\n1"), 0}, WebRTCError::Case::noCandidate},
        {"mid too long", {text, QString(65, QLatin1Char('a')), 0}, WebRTCError::Case::noCandidate},
    };
    for (const Row& row : rows) {
        try {
            runTask(pair.a->addCandidate(row.candidate));
            ADD_FAILURE() << row.what << ": accepted";
        } catch (const WebRTCError& error) {
            EXPECT_EQ(error.which(), row.expected) << row.what;
            // The wording is the same for each of these faults, so the message does not tell which
            // one it was.
            EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("пустой ICE-кандидат")) << row.what;
        }
    }
}

TEST(WebRTCPeer, OnlyOurStreamsAndRealVideoAreAttached)
{
    // Claims both audio and video, so that only its class can be the reason for a refusal.
    struct Foreign final : CallLocalStream {
        bool hasAudio() const override { return true; }
        bool hasVideo() const override { return true; }
        std::optional<double> captureWidth() const override { return std::nullopt; }
        void setAudioEnabled(bool) override {}
        void setVideoEnabled(bool) override {}
        QCoro::Task<void> startVideo() override { co_return; }
        void switchCamera() override {}
        void stop() override {}
    } foreign;
    Harness harness;
    auto audioOnly = runTask(harness.media->makeLocalStream(false));
    PeerPair pair(*harness.media);
    EXPECT_EQ(failure([&] { pair.a->attachLocalStream(foreign); }), WebRTCError::Case::notOurStream);
    // The same stream is refused differently here: for video, a foreign stream counts as having no
    // camera, whatever its hasVideo() says.
    EXPECT_EQ(failure([&] { pair.a->attachLocalVideo(foreign); }), WebRTCError::Case::noCamera);
    EXPECT_EQ(failure([&] { pair.a->attachLocalVideo(*audioOnly); }), WebRTCError::Case::noCamera);
}

TEST(WebRTCPeer, IceStateTextsAreTheSameOnEveryPlatform)
{
    EXPECT_EQ(iceConnectionStateText(0), QStringLiteral("RTCIceConnectionStateNew"));
    EXPECT_EQ(iceConnectionStateText(2), QStringLiteral("RTCIceConnectionStateConnected"));
    EXPECT_EQ(iceConnectionStateText(7), QStringLiteral("RTCIceConnectionStateCount"));
    // A number without a name is shown in brackets rather than dropped; this covers values past
    // the end and, below, negative ones.
    EXPECT_EQ(iceConnectionStateText(9), QStringLiteral("RTCIceConnectionState(9)"));
    EXPECT_EQ(iceGatheringStateText(2), QStringLiteral("RTCIceGatheringStateComplete"));
    EXPECT_EQ(iceGatheringStateText(-1), QStringLiteral("RTCIceGatheringState(-1)"));
}

TEST(WebRTCPeer, StatisticsNumbersStayInRange)
{
    const uint64_t huge = std::numeric_limits<uint64_t>::max();
    webrtc::RTCStatsMember<uint64_t> bytes("bytesReceived", huge);
    // The largest unsigned value, 18446744073709551615, does not fit a qint64. It is held at
    // 9223372036854775807; a bare conversion would make it -1.
    EXPECT_EQ(statsValue(bytes).intValue(), std::numeric_limits<qint64>::max());
    webrtc::RTCStatsMember<uint64_t> small("packetsLost", 42);
    EXPECT_EQ(statsValue(small).intValue(), 42);
    webrtc::RTCStatsMember<std::vector<uint64_t>> list("counts", std::vector<uint64_t>{1, huge});
    const JSONValue array = statsValue(list);
    // Stops the test here on a null, as the next lines go through the pointer.
    ASSERT_NE(array.array(), nullptr);
    ASSERT_EQ(array.array()->size(), 2u);
    // The cap applies to the members of a list as well as to single numbers.
    EXPECT_EQ((*array.array())[1].intValue(), std::numeric_limits<qint64>::max());
    webrtc::RTCStatsMember<double> level("audioLevel", std::nan(""));
    // JSON has no NaN, so such a level becomes null instead of a number.
    EXPECT_TRUE(statsValue(level).isNull());
    webrtc::RTCStatsMember<std::string> kind("kind", "audio");
    EXPECT_EQ(statsValue(kind).stringValue(), QStringLiteral("audio"));
}
