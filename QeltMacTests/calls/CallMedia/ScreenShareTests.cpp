#include "CallScreenStateRig.h"
#include "FakeScreenCastPortal.h"
#include "PipeWireProducer.h"

#include "CallMedia/ScreenCastPortal.h"
#include "CallWebRTC/ScreenCapturer.h"
#include "CallWebRTC/WebRTCError.h"
#include "CallWebRTC/WebRTCLocalStream.h"

#include "CallEngine/FakeCallClock.h"
#include "CallWebRTC/ScreenCastStream.h"
#include "CallPorts/CallClock.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>

#include <gtest/gtest.h>

#include <mutex>

// Xlib last: its macros clash with what came before.
#include <algorithm>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// Frames of a source, with the luma in their middle.
struct Probe final : rtc::VideoSinkInterface<webrtc::VideoFrame> {
    void OnFrame(const webrtc::VideoFrame& frame) override
    {
        const auto i420 = frame.video_frame_buffer()->ToI420();
        luma = i420->DataY()[(i420->height() / 2) * i420->StrideY() + i420->width() / 2];
        width = frame.width();
        ++frames;
    }
    std::atomic<int> frames{0}, luma{0}, width{0};
};

// Windows of the private X server, placed so the window manager maps them at once.
class XWindows {
public:
    XWindows() : m_display(XOpenDisplay(nullptr)) {}
    ~XWindows()
    {
        if (!m_display)
            return;
        for (Window w : m_windows)
            XDestroyWindow(m_display, w);
        XCloseDisplay(m_display);
    }
    bool open() const { return m_display != nullptr; }

    Window make(const char* title, int width, int height, long pid, unsigned long colour)
    {
        const Window w = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 40, 40, unsigned(width),
                                             unsigned(height), 0, 0, colour);
        XSizeHints hints{};
        hints.flags = USPosition | USSize;
        hints.x = 40;
        hints.y = 40;
        hints.width = width;
        hints.height = height;
        XClassHint klass{const_cast<char*>("qelt-test"), const_cast<char*>("QeltTest")};
        Xutf8SetWMProperties(m_display, w, title, nullptr, nullptr, 0, &hints, nullptr, &klass);
        const Atom pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
        XChangeProperty(m_display, w, pidAtom, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
        XMapWindow(m_display, w);
        XSync(m_display, False);
        m_windows.push_back(w);
        return w;
    }

private:
    Display* m_display;
    std::vector<Window> m_windows;
};

class X11ScreenShare : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qgetenv("QELT_X11_SCREEN").isEmpty())
            GTEST_SKIP() << "no private X server: run it through scripts/x11-screen-test.sh";
        ASSERT_TRUE(windows.open());
    }
    std::optional<ScreenSource> find(const std::string& title)
    {
        for (const auto& source : listShareableContent())
            if (source.title == title)
                return source;
        return std::nullopt;
    }
    XWindows windows;
};

// A video call whose one outgoing track the probe watches, its camera running.
struct ProbedCall {
    MediaCall call{true};
    Probe probe;
    rtc::scoped_refptr<webrtc::VideoTrackInterface> track;

    bool start()
    {
        if (!call.ready() || !spinUntil([&] { return call.stream()->cameraRunning(); }, 5000))
            return false;
        track = call.stream()->videoTrack();
        call.harness.engine->signaling().BlockingCall([&] { track->AddOrUpdateSink(&probe, rtc::VideoSinkWants()); });
        return true;
    }
    ~ProbedCall()
    {
        if (track)
            call.harness.engine->signaling().BlockingCall([&] { track->RemoveSink(&probe); });
    }
};

} // namespace

TEST(ScreenCaptureSize, IsNeverLargerThanFullHDAndAlwaysEven)
{
    struct Row {
        double w, h;
        std::pair<int, int> expected;
    };
    const Row rows[] = {{3024, 1964, {1662, 1080}}, {1000, 700, {1000, 700}}, {1001, 701, {1000, 700}},
                        {0, 0, {1280, 720}},        {-5, 600, {1280, 720}},   {1, 1, {2, 2}},
                        {3840, 2160, {1920, 1080}}};
    for (const Row& row : rows)
        EXPECT_EQ(fittedCaptureSize(row.w, row.h), row.expected) << row.w << "x" << row.h;
}

TEST(ScreenSources, DisplaysFirstThenTheTitledWindowsOfOthers)
{
    const std::vector<ScreenWindowFacts> windows{
        {11, "Документ", "Редактор", 800, 600, 4242, true},
        {12, "", "Безымянное", 800, 600, 4242, true},
        {13, "Крошка", "Мелочь", 119, 600, 4242, true},
        {14, "Низкое", "Мелочь", 800, 79, 4242, true},
        {15, "Наш звонок", "Qelt", 800, 600, 100, true},
        {16, "Свёрнутое", "Редактор", 800, 600, 4242, false},
        {17, "Без процесса", "", 120, 80, std::nullopt, true},
    };
    const auto one = screenSources({{0, {1512, 982}}}, windows, 100);
    ASSERT_EQ(one.size(), 3u);
    EXPECT_EQ(one[0].id, "d0");
    EXPECT_EQ(one[0].title, "Весь экран");
    EXPECT_EQ(one[0].subtitle, std::optional<std::string>("1512×982"));
    EXPECT_EQ(one[0].target.title, "экран");
    EXPECT_EQ(one[1].id, "w11");
    EXPECT_EQ(one[1].subtitle, std::optional<std::string>("Редактор"));
    EXPECT_EQ(one[1].target.title, "окно «Редактор»");
    EXPECT_EQ(one[1].target.pixelWidth, 800);
    EXPECT_EQ(one[2].id, "w17");
    EXPECT_EQ(one[2].subtitle, std::nullopt);
    EXPECT_EQ(one[2].target.title, "окно «»");

    const auto two = screenSources({{1, {1920, 1080}}, {2, {1280, 1024}}}, {}, 100);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].title, "Весь экран 1");
    EXPECT_EQ(two[1].title, "Весь экран 2");
}

// Each monitor of the screen is listed with its own size, not the whole screen's.
TEST_F(X11ScreenShare, EachMonitorOfTheScreenIsListedWithItsOwnSize)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_TRUE(display);
    const Window root = DefaultRootWindow(display);
    const auto add = [&](const char* name, int x, int width) {
        XRRMonitorInfo* monitor = XRRAllocateMonitor(display, 0);
        monitor->name = XInternAtom(display, name, False);
        monitor->x = x;
        monitor->y = 0;
        monitor->width = width;
        monitor->height = 800;
        monitor->mwidth = width / 4;
        monitor->mheight = 200;
        XRRSetMonitor(display, root, monitor);
        XRRFreeMonitors(monitor);
    };
    add("QELT-LEFT", 0, 768);
    add("QELT-RIGHT", 768, 512);
    XSync(display, False);
    std::vector<std::string> sizes;
    for (const ScreenSource& source : listShareableContent())
        if (source.kind == ScreenShareTarget::Kind::display)
            sizes.push_back(source.subtitle.value_or(""));
    for (const char* name : {"QELT-LEFT", "QELT-RIGHT"})
        XRRDeleteMonitor(display, root, XInternAtom(display, name, False));
    XCloseDisplay(display);
    // The X server's own monitor, the whole screen, stays beside the two.
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<std::string>{"1280×800", "512×800", "768×800"}));
}

TEST_F(X11ScreenShare, ListsTheScreenAndTheWindowsOfOtherProgramsOnly)
{
    windows.make("Окно для показа", 400, 300, 424242, 0xFFFFFF);
    windows.make("Маленькое", 100, 50, 424242, 0xFFFFFF);
    windows.make("Наше окно", 400, 300, long(getpid()), 0xFFFFFF);
    ASSERT_TRUE(spinUntil([&] { return find("Окно для показа").has_value(); }, 5000));
    const auto sources = listShareableContent();
    ASSERT_FALSE(sources.empty());
    EXPECT_EQ(sources.front().kind, ScreenShareTarget::Kind::display);
    EXPECT_EQ(sources.front().title, "Весь экран");
    EXPECT_EQ(sources.front().subtitle, std::optional<std::string>("1280×800"));
    const auto window = find("Окно для показа");
    EXPECT_EQ(window->subtitle, std::optional<std::string>("QeltTest"));
    EXPECT_EQ(window->target.title, "окно «QeltTest»");
    EXPECT_FALSE(find("Маленькое").has_value());
    EXPECT_FALSE(find("Наше окно").has_value());
}

TEST_F(X11ScreenShare, AWindowTakesTheCamerasPlaceAndGivesItBack)
{
    windows.make("Белое окно", 400, 300, 424242, 0xFFFFFF);
    ASSERT_TRUE(spinUntil([&] { return find("Белое окно").has_value(); }, 5000));
    const ScreenSource source = *find("Белое окно");

    Harness harness;
    auto stream = std::static_pointer_cast<WebRTCLocalStream>(runTask(harness.media->makeLocalStream(true)));
    Probe probe;
    const auto track = stream->videoTrack();
    harness.engine->signaling().BlockingCall([&] { track->AddOrUpdateSink(&probe, rtc::VideoSinkWants()); });
    ASSERT_TRUE(spinUntil([&] { return probe.frames > 0; }, 3000));

    runTask(stream->startScreenShare(source.target, source.target.pixelWidth, source.target.pixelHeight));
    EXPECT_TRUE(stream->isScreenSharing());
    EXPECT_TRUE(stream->cameraBeforeShare());
    EXPECT_FALSE(stream->cameraRunning());
    EXPECT_EQ(stream->captureWidth(), 400.0);
    EXPECT_TRUE(spinUntil([&] { return harness.camera->running == 0; }, 3000));
    // The window's white reaches the stream's one video track.
    EXPECT_TRUE(spinUntil([&] { return probe.luma > 230 && probe.width == 400; }, 5000))
        << "luma " << probe.luma << " width " << probe.width;

    EXPECT_TRUE(stream->stopScreenShare(true));
    EXPECT_FALSE(stream->isScreenSharing());
    EXPECT_TRUE(stream->cameraRunning());
    EXPECT_TRUE(spinUntil([&] { return probe.width == 640; }, 3000));
    harness.engine->signaling().BlockingCall([&] { track->RemoveSink(&probe); });
}

TEST_F(X11ScreenShare, AStreamStoppedWhileTheShareStartsLeavesNothingCapturing)
{
    windows.make("Окно гонки", 400, 300, 424242, 0xFFFFFF);
    ASSERT_TRUE(spinUntil([&] { return find("Окно гонки").has_value(); }, 5000));
    const ScreenSource source = *find("Окно гонки");
    Harness harness;
    auto stream = std::static_pointer_cast<WebRTCLocalStream>(runTask(harness.media->makeLocalStream(false)));
    stream->pendingScreen = source.target;
    auto starting = stream->startVideo();
    stream->stop();
    try {
        runTask(std::move(starting));
        ADD_FAILURE() << "a share of a stopped stream counted as started";
    } catch (const WebRTCError& error) {
        EXPECT_EQ(error.which(), WebRTCError::Case::noCamera);
    }
    EXPECT_FALSE(stream->isScreenSharing());
    EXPECT_FALSE(stream->hasVideo());
}

TEST_F(X11ScreenShare, TheCallStateSharesAWindowAndKeepsTheCameraFlagInStep)
{
    windows.make("Окно для звонка", 400, 300, 424242, 0xFFFFFF);
    ASSERT_TRUE(spinUntil([&] { return find("Окно для звонка").has_value(); }, 5000));
    const ScreenSource source = *find("Окно для звонка");
    MediaCall call(true);
    ASSERT_TRUE(call.ready());
    ASSERT_TRUE(spinUntil([&] { return call.stream()->cameraRunning(); }, 5000));
    EngineCallState state(call.engine, call.log.media());

    struct Row {
        const char* name;
        bool cameraBefore;
        bool turnCameraOn;
        bool granted;
        bool cameraAfter;
    };
    const Row rows[] = {
        {"camera off, stopped", false, false, true, false},
        {"camera off, camera asked for", false, true, true, true},
        {"camera on, stopped", true, false, true, true},
        {"camera asked for without access", false, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        call.log.lines.clear();
        call.log.granted = row.granted;
        if (call.engine->cameraOff() == row.cameraBefore)
            call.engine->toggleCamera();
        ASSERT_TRUE(spinUntil([&] { return call.stream()->cameraRunning() == row.cameraBefore; }, 5000));

        ASSERT_TRUE(runTask(state.startScreenShare(source.target)));
        EXPECT_TRUE(state.isScreenSharing());
        EXPECT_FALSE(call.engine->cameraOff()) << "the share is sent as the call's video";
        EXPECT_EQ(call.stream()->cameraBeforeShare(), row.cameraBefore);

        state.stopScreenShare(row.turnCameraOn);
        EXPECT_FALSE(state.isScreenSharing());
        EXPECT_EQ(call.stream()->cameraRunning(), row.cameraAfter);
        EXPECT_EQ(call.engine->cameraOff(), !row.cameraAfter) << "the flag says what is sent";
        EXPECT_EQ(call.log.lines,
                  (QStringList{QStringLiteral("показ экрана: окно «QeltTest»"), QStringLiteral("показ экрана остановлен")}));
    }
}

TEST_F(X11ScreenShare, AShareWhoseCallEndsWhileItStartsLeavesNothingCapturing)
{
    windows.make("Окно ухода", 400, 300, 424242, 0xFFFFFF);
    ASSERT_TRUE(spinUntil([&] { return find("Окно ухода").has_value(); }, 5000));
    const ScreenSource source = *find("Окно ухода");
    MediaCall call(true);
    ASSERT_TRUE(call.ready());
    const auto stream = call.stream();
    EngineCallState state(call.engine, call.log.media());

    auto starting = state.startScreenShare(source.target);
    call.engine->leave();
    EXPECT_FALSE(runTask(std::move(starting)));
    EXPECT_FALSE(stream->isScreenSharing()) << "the capture outlived its call";
}

// Under the private Wayland desktop of scripts/screencast-test.sh wayland: its portal casts the
// headless output, whose background is white.
TEST(WaylandScreenShare, ThePortalsStreamFeedsTheCallAndTheEndOfTheCastEndsTheShare)
{
    if (qgetenv("QELT_WAYLAND_SCREEN").isEmpty())
        GTEST_SKIP() << "no private Wayland desktop: run it through scripts/screencast-test.sh wayland";
    const auto sources = listShareableContent();
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_TRUE(sources.front().systemPicker);

    ScreenCastPortal portal(QDBusConnection::sessionBus(), ScreenCastPortal::desktopService,
                            std::make_shared<SystemCallClock>());
    ScreenCastPick pick = runTask(portal.pick());
    if (pick.outcome == ScreenCastPick::Outcome::refused) {
        // xdg-desktop-portal-wlr 0.7 casts only where the compositor's screen copy offers a
        // DMA-buf format, which takes a DRM render node; without one it refuses every start.
        QFile log(QString::fromLocal8Bit(qgetenv("QELT_PORTAL_BACKEND_LOG")));
        if (log.open(QIODevice::ReadOnly) && log.readAll().contains("unable to receive a valid format"))
            GTEST_SKIP() << "the portal's wlroots backend cannot cast here: the compositor offers no DMA-buf "
                            "format without a DRM render node (/dev/dri)";
    }
    ASSERT_EQ(pick.outcome, ScreenCastPick::Outcome::granted) << pick.detail.toStdString();
    std::optional<ScreenShareTarget> target = pick.target();
    pick = {};
    EXPECT_EQ(target->kind, ScreenShareTarget::Kind::display);
    EXPECT_EQ(target->pixelWidth, 640);
    EXPECT_EQ(target->pixelHeight, 480);

    ProbedCall probed;
    ASSERT_TRUE(probed.start());
    MediaCall& call = probed.call;
    EngineCallState state(call.engine, call.log.media());
    const Probe& probe = probed.probe;

    ASSERT_TRUE(runTask(state.startScreenShare(*std::exchange(target, std::nullopt))));
    EXPECT_TRUE(state.isScreenSharing());
    EXPECT_TRUE(spinUntil([&] { return probe.luma > 230 && probe.width == 640; }, 10000))
        << "luma " << probe.luma << " width " << probe.width;

    // The desktop takes the output away: its cast ends, and the share with it.
    EXPECT_EQ(QProcess::execute(QStringLiteral("swaymsg"),
                                {QStringLiteral("output"), QStringLiteral("HEADLESS-1"), QStringLiteral("disable")}),
              0);
    EXPECT_TRUE(spinUntil([&] { return !state.isScreenSharing(); }, 10000));
    EXPECT_TRUE(call.stream()->cameraRunning()) << "the camera that ran before the share came back";
    EXPECT_EQ(call.log.lines.value(call.log.lines.size() - 1), QStringLiteral("показ экрана остановлен"));
}

// Under the private PipeWire of scripts/screencast-test.sh pipewire: the fake portal grants a
// grey source of our own, through a connection of its own to that PipeWire.
TEST(PipeWireScreenShare, TheGrantedStreamFeedsTheCallUntilItStopsOrItsSessionCloses)
{
    if (qgetenv("QELT_PIPEWIRE_SCREEN").isEmpty())
        GTEST_SKIP() << "no private PipeWire: run it through scripts/screencast-test.sh pipewire";
    ASSERT_TRUE(ScreenCastStream::available());
    enum class End { streamStops, sessionCloses };
    for (const End end : {End::streamStops, End::sessionCloses}) {
        SCOPED_TRACE(end == End::streamStops ? "the stream stops" : "the desktop closes the session");
        PipeWireProducer source(320, 240, 235);
        ASSERT_TRUE(source.start());
        ASSERT_TRUE(spinUntil([&] { return source.node() != SPA_ID_INVALID; }, 5000));

        FakeScreenCastPortal fake;
        ASSERT_TRUE(fake.start());
        fake.node = source.node();
        fake.width = 320;
        fake.height = 240;
        fake.openRemote = &PipeWireProducer::connectRemote;
        ScreenCastPortal portal(QDBusConnection::sessionBus(), fake.service(), std::make_shared<FakeCallClock>());
        ScreenCastPick pick = runTask(portal.pick());
        ASSERT_EQ(pick.outcome, ScreenCastPick::Outcome::granted) << pick.detail.toStdString();
        // Only the share holds the session from here on.
        std::optional<ScreenShareTarget> target = pick.target();
        const QString session = pick.session->handle();
        pick = {};

        ProbedCall probed;
        ASSERT_TRUE(probed.start());
        MediaCall& call = probed.call;
        EngineCallState state(call.engine, call.log.media());
        const Probe& probe = probed.probe;

        ASSERT_TRUE(runTask(state.startScreenShare(*std::exchange(target, std::nullopt))));
        // The source's grey, not the camera's halves, is what the call sends.
        EXPECT_TRUE(spinUntil([&] { return probe.width == 320 && probe.luma > 200; }, 10000))
            << "luma " << probe.luma << " width " << probe.width << " sent " << source.framesSent();

        if (end == End::streamStops)
            source.stop();
        else
            fake.closeSession(session);
        EXPECT_TRUE(spinUntil([&] { return !state.isScreenSharing(); }, 10000)) << "the share outlived its cast";
        EXPECT_TRUE(call.stream()->cameraRunning());
        EXPECT_EQ(call.log.lines.value(call.log.lines.size() - 1), QStringLiteral("показ экрана остановлен"));
        // Nothing keeps the portal's session once the share is over; a session the desktop
        // closed is not closed again.
        const QStringList closedByUs = end == End::streamStops ? QStringList{session} : QStringList{};
        EXPECT_TRUE(spinUntil([&] { return fake.closedSessions == closedByUs; }, 5000)) << fake.closedSessions.join(' ').toStdString();
    }
}
