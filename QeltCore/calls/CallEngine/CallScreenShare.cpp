/*
 * Tracks the screen capture asked for last under a fresh session id, and uses that id to drop
 * reports of a capture that was replaced or has ended. Asking installs the report handler and
 * starts the capture; ending clears the state and hands back, once, the camera state saved at the
 * start. Hold and teardown stop the capture first, then end the share, then put the camera back
 * paused through the owner's counted hook.
 */
#include "CallEngine/CallScreenShare.h"

namespace qelt {

CallScreenShare::CallScreenShare(Hooks hooks) : m_hooks(std::move(hooks)) {}

CallScreenShareStream* CallScreenShare::screenOf(const std::shared_ptr<CallLocalStream>& stream)
{
    return dynamic_cast<CallScreenShareStream*>(stream.get());
}

bool CallScreenShare::ask(const std::shared_ptr<CallLocalStream>& stream, CallScreenShareStream& screen,
                          bool cameraOff)
{
    // Set before startCapture, so a report made while the capture is still starting already counts
    // as current.
    m_session = QUuid::createUuid();
    m_cameraOffBefore = cameraOff;
    const QUuid session = *m_session;
    std::weak_ptr<CallLocalStream> weakStream = stream;
    // The stream may outlive this part, or report after another capture was asked for: its
    // report reaches the owner only while both hold.
    std::weak_ptr<bool> alive = m_alive;
    screen.onScreenShareEvent = [this, alive, weakStream, session](const CallScreenShareEvent& event) {
        const auto stream = weakStream.lock();
        if (!alive.lock() || !stream || !isCurrent(session))
            return;
        m_hooks.report(stream, event);
    };
    try {
        screen.startCapture(session);
    } catch (...) {
        screen.onScreenShareEvent = nullptr;
        // With no stream given, this just clears the session and the saved camera state; the
        // handler is already gone.
        end(nullptr);
        return false;
    }
    return true;
}

std::optional<bool> CallScreenShare::end(const std::shared_ptr<CallLocalStream>& stream)
{
    m_sharing = false;
    m_session.reset();
    if (CallScreenShareStream* screen = screenOf(stream))
        screen->onScreenShareEvent = nullptr;
    return std::exchange(m_cameraOffBefore, std::nullopt);
}

bool CallScreenShare::stopCapture(const std::shared_ptr<CallLocalStream>& stream)
{
    CallScreenShareStream* screen = screenOf(stream);
    if (!m_session || !screen)
        return false;
    screen->stopCapture();
    return true;
}

std::optional<bool> CallScreenShare::endForHold(const std::shared_ptr<CallLocalStream>& stream)
{
    CallScreenShareStream* screen = screenOf(stream);
    if (!m_session || !screen)
        return std::nullopt;
    const std::optional<CallScreenShareState::Camera> prior = screen->stopCapture();
    const std::optional<bool> cameraOffBefore = end(stream);
    restoreCamera(stream, false);
    // The stream's own answer wins over the saved one: a camera that existed but was disabled
    // gives true (off), one that existed and was enabled gives false.
    if (prior)
        return !(prior->existed && prior->enabled);
    return cameraOffBefore;
}

void CallScreenShare::tearDown(const std::shared_ptr<CallLocalStream>& stream)
{
    CallScreenShareStream* screen = screenOf(stream);
    if (!screen)
        return;
    screen->stopCapture();
    end(stream);
    restoreCamera(stream, false);
}

SharedTask CallScreenShare::restoreCamera(std::shared_ptr<CallLocalStream> stream, bool resume)
{
    // The lambda takes its values as parameters, which live in the coroutine frame; captures would
    // die with the temporary lambda while the coroutine is still suspended. An error from the
    // stream is swallowed, so the counted work ends normally.
    return m_hooks.counted([](std::shared_ptr<CallLocalStream> stream, bool resume) -> QCoro::Task<void> {
        if (CallScreenShareStream* screen = screenOf(stream)) {
            try {
                co_await screen->restoreCamera(resume);
            } catch (...) {
            }
        }
    }(std::move(stream), resume));
}

SharedTask CallScreenShare::restoreCamera(std::shared_ptr<CallLocalStream> stream, QCoro::Task<bool> resume)
{
    return m_hooks.counted([](std::shared_ptr<CallLocalStream> stream, QCoro::Task<bool> resume) -> QCoro::Task<void> {
        // Awaited before the stream is looked at, so the answer is waited for even when there is
        // no screen side to restore.
        const bool resumes = co_await std::move(resume);
        if (CallScreenShareStream* screen = screenOf(stream)) {
            try {
                co_await screen->restoreCamera(resumes);
            } catch (...) {
            }
        }
    }(std::move(stream), std::move(resume)));
}

} // namespace qelt
