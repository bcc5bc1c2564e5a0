#include "CallMedia/CallMediaModule.h"

#include "CallMedia/CallVideoView.h"

#include "Shell/ProgramModule.h"
#include "Support/Error.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>
#include <vector>

namespace qelt {

Q_LOGGING_CATEGORY(lcCallMediaModule, "ru.soluvan.qelt.callmedia.module")

namespace {

// What a call that has no media tells.
class CallMediaMissing final : public Error {
public:
    explicit CallMediaMissing(QString text) : m_text(std::move(text)) {}
    QString description() const override { return m_text; }

private:
    QString m_text;
};

// A video view asked for while the module loads on its worker. It keeps what the window
// asks of it and, once the load ends, hands it to the module's view it takes as its child.
class StandInVideoView final : public CallVideoView {
public:
    explicit StandInVideoView(QWidget* parent) : CallVideoView(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setProperty(CallMediaModule::standInProperty, true);
    }

    void setTrack(const CallVideoTrack& track) override
    {
        m_track = track;
        if (m_real)
            m_real->setTrack(track);
    }
    void setFill(bool fill) override
    {
        m_fill = fill;
        if (m_real)
            m_real->setFill(fill);
    }
    void setMirror(bool mirror) override
    {
        m_mirror = mirror;
        if (m_real)
            m_real->setMirror(mirror);
    }
    void setCornerRadius(double radius) override
    {
        m_radius = radius;
        if (m_real)
            m_real->setCornerRadius(radius);
    }

    void take(CallVideoViews& views)
    {
        m_real = views.makeView(this);
        if (!m_real)
            return;
        m_real->setGeometry(rect());
        if (m_fill)
            m_real->setFill(*m_fill);
        if (m_mirror)
            m_real->setMirror(*m_mirror);
        if (m_radius)
            m_real->setCornerRadius(*m_radius);
        m_real->setTrack(m_track);
        m_real->show();
        setProperty(CallMediaModule::standInProperty, false);
        // The placeholder under it goes.
        if (QWidget* window = parentWidget())
            window->update();
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        if (m_real)
            m_real->setGeometry(rect());
    }

private:
    CallVideoView* m_real = nullptr;
    CallVideoTrack m_track;
    std::optional<bool> m_fill;
    std::optional<bool> m_mirror;
    std::optional<double> m_radius;
};

class StandInVideoViews final : public CallVideoViews {
public:
    CallVideoView* makeView(QWidget* parent) override
    {
        auto* view = new StandInVideoView(parent);
        m_views.emplace_back(view);
        return view;
    }
    bool waiting() const { return !m_views.empty(); }
    // The load ended: each view still shown takes the module's, when there is one.
    void settle(CallVideoViews* real)
    {
        const std::vector<QPointer<StandInVideoView>> views = std::exchange(m_views, {});
        if (!real)
            return;
        for (const QPointer<StandInVideoView>& view : views)
            if (view)
                view->take(*real);
    }

private:
    std::vector<QPointer<StandInVideoView>> m_views;
};

// The media over the module's media, made when a call first needs it. Until then it
// answers what it can without the module; without a module, a call's start fails with the
// reason and the rest reads as no devices.
class ModuleCallMedia final : public CallDesktopMedia {
public:
    explicit ModuleCallMedia(CallMediaModule::Loader load) : m_load(std::move(load)) {}

    QCoro::Task<bool> requestMediaAccess(bool video) override
    {
        co_await loadedOffThread();
        // Without the module the stream's start tells why.
        if (!real())
            co_return true;
        co_return co_await m_real->requestMediaAccess(video);
    }

    QCoro::Task<CallCameraAccess> requestCameraAccess() override
    {
        co_await loadedOffThread();
        if (!real())
            co_return CallCameraAccess::blocked;
        co_return co_await m_real->requestCameraAccess();
    }

    void openAccessSettings() override
    {
        if (real())
            m_real->openAccessSettings();
    }

    bool isApplicationActive070() const override
    {
        if (applicationActive)
            return applicationActive();
        return QGuiApplication::applicationState() == Qt::ApplicationActive;
    }

    bool isCameraAvailable070() const override
    {
        if (cameraAvailable)
            return cameraAvailable();
        return cameraAccess() == CallCameraAccess::granted;
    }

    QCoro::Task<std::shared_ptr<CallLocalStream>> makeLocalStream(bool video) override
    {
        co_await loadedOffThread();
        if (!real())
            throw CallMediaMissing(m_error);
        co_return co_await m_real->makeLocalStream(video);
    }

    std::shared_ptr<CallPeerConnection> makePeerConnection(const QList<CallIceServer>& iceServers) override
    {
        if (!real())
            throw CallMediaMissing(m_error);
        return m_real->makePeerConnection(iceServers);
    }

    CallCameraAccess cameraAccess() const override
    {
        return real() ? m_real->cameraAccess() : CallCameraAccess::blocked;
    }

    std::shared_ptr<CallDesktopStream> current() const override { return m_real ? m_real->current() : nullptr; }
    CallMediaDevices* devices() override { return real() ? m_real->devices() : nullptr; }
    CallVideoViews* videoViews() override
    {
        // The module's views only once the worker's load ended: the window does not wait for it.
        if (!m_tried && m_loading > 0)
            return &m_standIns;
        return real() ? m_real->videoViews() : nullptr;
    }

private:
    // The module on its worker: it maps and relocates a large library, longer than a frame.
    QCoro::Task<void> loadedOffThread()
    {
        if (m_tried)
            co_return;
        ++m_loading;
        QCoro::Task<const CallMediaModule::Loaded*> loading = CallMediaModule::module().loaded(m_load);
        co_await std::move(loading);
        if (--m_loading == 0 && m_standIns.waiting())
            m_standIns.settle(real() ? m_real->videoViews() : nullptr);
    }

    // Made once, on the main thread; the hooks the program set on this media reach the
    // module's through it.
    const std::shared_ptr<CallDesktopMedia>& real() const
    {
        if (!m_tried) {
            m_tried = true;
            const CallMediaModule::Loaded& loaded = CallMediaModule::module().get(m_load);
            if (loaded.entry)
                m_real = loaded.entry->makeMedia();
            if (!m_real) {
                m_error = loaded.error;
                qCWarning(lcCallMediaModule) << "calls have no media:" << m_error;
            } else {
                auto* self = const_cast<ModuleCallMedia*>(this);
                m_real->engineTaken = [self] {
                    if (self->engineTaken)
                        self->engineTaken();
                };
                m_real->cameraChoice = [self]() -> std::optional<std::string> {
                    return self->cameraChoice ? self->cameraChoice() : std::nullopt;
                };
                m_real->cameraChosen = [self](const std::string& id) {
                    if (self->cameraChosen)
                        self->cameraChosen(id);
                };
            }
        }
        return m_real;
    }

    const CallMediaModule::Loader m_load;
    mutable bool m_tried = false;
    mutable std::shared_ptr<CallDesktopMedia> m_real;
    mutable QString m_error;
    // Loads running on the worker, and the views that stand in meanwhile.
    int m_loading = 0;
    StandInVideoViews m_standIns;
};

} // namespace

namespace CallMediaModule {

Loaded load(const char* file)
{
    CallMediaModuleEntry* made = nullptr;
    QString error = ProgramModule::loadVersioned<CallMediaModuleSymbol>(
        file, symbolName, version, QStringLiteral("модуль звонков"), "the call media", lcCallMediaModule(), made);
    return {made, std::move(error)};
}

SharedModule<Loaded>& module()
{
    static SharedModule<Loaded> shared(QStringLiteral("call media module"), [] { return load(); });
    return shared;
}

std::shared_ptr<CallDesktopMedia> mediaAtFirstUse(Loader load)
{
    return std::make_shared<ModuleCallMedia>(std::move(load));
}

} // namespace CallMediaModule

std::vector<ScreenSource> loadShareableContent()
{
    const CallMediaModule::Loaded& module = CallMediaModule::module().shared();
    return module.entry ? module.entry->shareableContent() : std::vector<ScreenSource>();
}

} // namespace qelt
