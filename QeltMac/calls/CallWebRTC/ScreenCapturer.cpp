// Qt's headers come first: the capture library pulls Xlib, whose macros (Bool, Status)
// Qt's headers refuse to follow.
#include "CallWebRTC/ScreenCapturer.h"

#include "CallMedia/MainThreadResult.h"
#include "CallMedia/ScreenCastPortal.h"
#include "CallWebRTC/ScreenCastStream.h"
#include "CallWebRTC/WebRTCError.h"

#include <QtCore/QCoreApplication>
#include <QtDBus/QDBusConnection>

#include "api/video/i420_buffer.h"
#include "modules/desktop_capture/desktop_capture_options.h"
#include "modules/desktop_capture/desktop_capturer.h"
#include "modules/desktop_capture/desktop_frame.h"
#include "rtc_base/time_utils.h"

#include <libyuv/convert.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <mutex>

namespace qelt {

std::pair<int, int> fittedCaptureSize(double width, double height)
{
    if (!(width > 0) || !(height > 0))
        return {1280, 720};
    const double scale = std::min({1.0, 1920.0 / width, 1080.0 / height});
    const auto side = [scale](double value) {
        const double scaled = std::trunc(value * scale);
        if (scaled < 3)
            return 2;
        return int(scaled) & ~1;
    };
    return {side(width), side(height)};
}

std::pair<int, int> displaySize(int64_t sourceId, const std::vector<std::pair<int64_t, std::pair<int, int>>>& monitors,
                                std::pair<int, int> screen)
{
    for (const auto& [name, size] : monitors)
        if (name == sourceId)
            return size;
    return screen;
}

std::vector<ScreenSource> screenSources(const std::vector<std::pair<int64_t, std::pair<int, int>>>& displays,
                                        const std::vector<ScreenWindowFacts>& windows, int64_t ownPid)
{
    std::vector<ScreenSource> sources;
    int n = 0;
    for (const auto& [id, size] : displays) {
        ++n;
        ScreenSource source;
        source.id = "d" + std::to_string(id);
        source.kind = ScreenShareTarget::Kind::display;
        source.title = displays.size() == 1 ? "Весь экран" : "Весь экран " + std::to_string(n);
        source.subtitle = std::to_string(size.first) + "×" + std::to_string(size.second);
        // X11 draws one pixel per point.
        source.target = {ScreenShareTarget::Kind::display, id, double(size.first), double(size.second), "экран", {}};
        sources.push_back(std::move(source));
    }
    for (const ScreenWindowFacts& window : windows) {
        if (!window.mapped || window.title.empty() || window.width < 120 || window.height < 80
            || (window.pid && *window.pid == ownPid))
            continue;
        ScreenSource source;
        source.id = "w" + std::to_string(window.id);
        source.kind = ScreenShareTarget::Kind::window;
        source.title = window.title;
        if (!window.application.empty())
            source.subtitle = window.application;
        source.target = {ScreenShareTarget::Kind::window, window.id, double(window.width), double(window.height),
                         "окно «" + window.application + "»", {}};
        sources.push_back(std::move(source));
    }
    return sources;
}

namespace {

std::optional<int64_t> windowPid(Display* display, Window window)
{
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    if (pidAtom == None)
        return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<int64_t> pid;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data)
            == Success
        && data && count == 1 && format == 32)
        pid = int64_t(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    return pid;
}

std::string windowApplication(Display* display, Window window)
{
    XClassHint hint{};
    std::string name;
    if (XGetClassHint(display, window, &hint)) {
        if (hint.res_class)
            name = hint.res_class;
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    return name;
}

int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

} // namespace

std::vector<ScreenSource> listShareableContent()
{
    // Under Wayland nothing of the screen can be listed or read (an X11 list would show
    // only the XWayland windows): the portal's own picker chooses.
    if (ScreenCastPortal::waylandSession() && ScreenCastStream::available()
        && ScreenCastPortal::answers(QDBusConnection::sessionBus(), ScreenCastPortal::desktopService, 3000))
        return {systemPickerSource()};
    auto options = webrtc::DesktopCaptureOptions::CreateDefault();
    if (!options.x_display())
        return {};
    Display* display = options.x_display()->display();
    // A window may go away while it is asked about, and a window manager without the
    // desktop hints lacks some of the atoms asked for: neither ends the program.
    const auto previous = XSetErrorHandler(&ignoreErrors);
    std::vector<std::pair<int64_t, std::pair<int, int>>> displays;
    if (auto screens = webrtc::DesktopCapturer::CreateScreenCapturer(options)) {
        webrtc::DesktopCapturer::SourceList list;
        if (screens->GetSourceList(&list)) {
            const int screen = DefaultScreen(display);
            // Each monitor of several is a source of its own, with its own size.
            std::vector<std::pair<int64_t, std::pair<int, int>>> monitors;
            int count = 0;
            if (XRRMonitorInfo* info = XRRGetMonitors(display, RootWindow(display, screen), True, &count)) {
                for (int i = 0; i < count; ++i)
                    monitors.push_back({int64_t(info[i].name), {info[i].width, info[i].height}});
                XRRFreeMonitors(info);
            }
            for (const auto& source : list)
                displays.push_back({int64_t(source.id),
                                    displaySize(int64_t(source.id), monitors,
                                                {DisplayWidth(display, screen), DisplayHeight(display, screen)})});
        }
    }
    std::vector<ScreenWindowFacts> windows;
    if (auto capturer = webrtc::DesktopCapturer::CreateWindowCapturer(options)) {
        webrtc::DesktopCapturer::SourceList list;
        if (capturer->GetSourceList(&list)) {
            for (const auto& source : list) {
                const Window window = Window(source.id);
                XWindowAttributes attributes{};
                ScreenWindowFacts facts;
                facts.id = int64_t(source.id);
                facts.title = source.title;
                if (XGetWindowAttributes(display, window, &attributes)) {
                    facts.width = attributes.width;
                    facts.height = attributes.height;
                    facts.mapped = attributes.map_state == IsViewable;
                }
                facts.pid = windowPid(display, window);
                facts.application = windowApplication(display, window);
                windows.push_back(std::move(facts));
            }
        }
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    return screenSources(displays, windows, int64_t(getpid()));
}

// The capture thread's state, shared with the thread itself so that stopping never waits
// for it: after stop() no frame is handed on.
struct ScreenCapturer::Thread final : webrtc::DesktopCapturer::Callback {
    std::mutex mutex;
    bool stopped = false;
    webrtc::DesktopCapturer::Result result = webrtc::DesktopCapturer::Result::ERROR_TEMPORARY;
    std::unique_ptr<webrtc::DesktopFrame> frame;

    void OnCaptureResult(webrtc::DesktopCapturer::Result r, std::unique_ptr<webrtc::DesktopFrame> f) override
    {
        result = r;
        frame = std::move(f);
    }
};

ScreenCapturer::ScreenCapturer(rtc::VideoSinkInterface<webrtc::VideoFrame>* sink)
    : m_sink(sink), m_life(std::make_shared<Life>(Life{this}))
{
}

ScreenCapturer::~ScreenCapturer()
{
    m_life->owner = nullptr;
    stop();
}

QCoro::Task<std::pair<int, int>> ScreenCapturer::start(ScreenShareTarget target, double width, double height)
{
    if (m_thread)
        throw WebRTCError(WebRTCError::Case::noCamera);
    const auto size = fittedCaptureSize(width, height);
    auto state = std::make_shared<Thread>();
    m_thread = state;
    MainThreadResult<bool> started;
    auto* sink = m_sink;
    auto* frames = &m_frames;
    // The capturer outlives the thread's use of the sink and the count: stop() comes first.
    // The end is told on the main thread, to this capturer only while it still runs that share.
    std::function<void()> ended = [life = m_life, weak = std::weak_ptr<Thread>(state)] {
        ScreenCapturer* owner = life->owner;
        const auto running = weak.lock();
        if (owner && running && running == owner->m_thread && owner->onStop)
            owner->onStop();
    };
    std::thread([state, target, size, started, sink, frames, ended]() {
        pthread_setname_np(pthread_self(), "qelt-screen");
        std::unique_ptr<webrtc::DesktopCapturer> capturer;
        if (const auto session = target.portal) {
            // The stream ends with the portal's session; the thread keeps the session open.
            capturer = std::make_unique<ScreenCastStream>(session->duplicateRemote(), session->node(),
                                                          [session] { return !session->closed(); });
        } else {
            auto options = webrtc::DesktopCaptureOptions::CreateDefault();
            if (options.x_display())
                capturer = target.kind == ScreenShareTarget::Kind::display
                    ? webrtc::DesktopCapturer::CreateScreenCapturer(options)
                    : webrtc::DesktopCapturer::CreateWindowCapturer(options);
        }
        if (!capturer || !capturer->SelectSource(webrtc::DesktopCapturer::SourceId(target.sourceId))) {
            started.resolve(false);
            return;
        }
        capturer->Start(state.get());
        const auto period = std::chrono::microseconds(1'000'000 / 15);
        // A cast's compositor may take a moment before its first frame.
        const int firstFrameAttempts = target.portal ? 75 : 30;
        auto next = std::chrono::steady_clock::now();
        bool told = false;
        for (int attempt = 0;; ++attempt) {
            {
                std::lock_guard lock(state->mutex);
                if (state->stopped) {
                    // Stopped while starting: the start fails, nothing keeps running.
                    if (!told)
                        started.resolve(false);
                    break;
                }
            }
            capturer->CaptureFrame();
            if (state->result == webrtc::DesktopCapturer::Result::SUCCESS && state->frame) {
                if (!told) {
                    told = true;
                    started.resolve(true);
                }
                const webrtc::DesktopFrame& f = *state->frame;
                const int w = f.size().width() & ~1, h = f.size().height() & ~1;
                if (w >= 2 && h >= 2) {
                    auto full = webrtc::I420Buffer::Create(w, h);
                    libyuv::ARGBToI420(f.data(), f.stride(), full->MutableDataY(), full->StrideY(), full->MutableDataU(),
                                       full->StrideU(), full->MutableDataV(), full->StrideV(), w, h);
                    rtc::scoped_refptr<webrtc::I420Buffer> out = full;
                    if (w != size.first || h != size.second) {
                        // Within the fitted size, the shape kept.
                        const double s = std::min(double(size.first) / w, double(size.second) / h);
                        const int ow = std::max(2, int(w * std::min(1.0, s)) & ~1);
                        const int oh = std::max(2, int(h * std::min(1.0, s)) & ~1);
                        if (ow != w || oh != h) {
                            out = webrtc::I420Buffer::Create(ow, oh);
                            out->ScaleFrom(*full);
                        }
                    }
                    std::lock_guard lock(state->mutex);
                    if (state->stopped)
                        break;
                    sink->OnFrame(webrtc::VideoFrame::Builder()
                                      .set_video_frame_buffer(out)
                                      .set_timestamp_us(rtc::TimeMicros())
                                      .build());
                    ++*frames;
                }
            } else if (state->result == webrtc::DesktopCapturer::Result::ERROR_PERMANENT || (!told && attempt > firstFrameAttempts)) {
                if (!told) {
                    started.resolve(false);
                } else {
                    QMetaObject::invokeMethod(qApp, ended, Qt::QueuedConnection);
                }
                break;
            }
            next += period;
            std::this_thread::sleep_until(next);
        }
    }).detach();
    const bool ok = co_await started;
    if (!ok) {
        m_thread.reset();
        throw WebRTCError(WebRTCError::Case::noCamera);
    }
    co_return size;
}

void ScreenCapturer::stop()
{
    if (!m_thread)
        return;
    {
        std::lock_guard lock(m_thread->mutex);
        m_thread->stopped = true;
    }
    m_thread.reset();
}

} // namespace qelt
