#pragma once
// Sending the screen in a call, on the stream's side: the capture session asked for, whether
// the stream said the share runs, the camera state the share ends with, the stream's reports
// (of the session asked for last only), and the camera put back when a share ends. The
// engine owns it, decides what a running share changes in the call and tells the peers.

#include "CallModel/CallScreenShareState.h"
#include "CallPorts/CallMediaPorts.h"
#include "Support/SharedTask.h"

#include <QtCore/QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class CallScreenShare {
public:
    struct Hooks {
        // A report of the capture asked for last, from the stream it was asked of.
        std::function<void(const std::shared_ptr<CallLocalStream>& stream, const CallScreenShareEvent& event)> report;
        // Runs the camera's return as the owner's work in flight, until it ends.
        std::function<SharedTask(QCoro::Task<void>)> counted;
    };

    explicit CallScreenShare(Hooks hooks);
    CallScreenShare(const CallScreenShare&) = delete;
    CallScreenShare& operator=(const CallScreenShare&) = delete;

    // The stream's screen side, none for a stream that cannot send the screen.
    static CallScreenShareStream* screenOf(const std::shared_ptr<CallLocalStream>& stream);

    // The stream said the share runs.
    bool sharing() const { return m_sharing; }
    // A capture was asked for and has not ended.
    const std::optional<QUuid>& session() const { return m_session; }
    bool isCurrent(const QUuid& session) const { return m_session == session; }

    // Asks the stream's screen side for a capture. `cameraOff`: the camera state to come back
    // to. False when the stream refused; nothing stays asked then.
    bool ask(const std::shared_ptr<CallLocalStream>& stream, CallScreenShareStream& screen, bool cameraOff);
    void started() { m_sharing = true; }
    // The share is over, however it ended: no more reports, and the camera state it began
    // with, when it began.
    std::optional<bool> end(const std::shared_ptr<CallLocalStream>& stream);
    // The user's stop: the capture stopped; false when none was asked.
    bool stopCapture(const std::shared_ptr<CallLocalStream>& stream);
    // A hold ends a share: the capture stopped, the share over and the camera back, paused.
    // The camera state to show: as the stream says it was, else as the share began; none when
    // no capture was asked.
    std::optional<bool> endForHold(const std::shared_ptr<CallLocalStream>& stream);
    // The call's end: the capture stopped and the camera back, paused, whether a share ran or not.
    void tearDown(const std::shared_ptr<CallLocalStream>& stream);
    // The camera put back, resumed or paused; the task ends when the stream has it back.
    SharedTask restoreCamera(std::shared_ptr<CallLocalStream> stream, bool resume);
    // The same, resumed as `resume` answers once it is done.
    SharedTask restoreCamera(std::shared_ptr<CallLocalStream> stream, QCoro::Task<bool> resume);

private:
    const Hooks m_hooks;
    // Held by the stream's report handler weakly: a stream that outlives this part reports to nobody.
    const std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_sharing = false;
    std::optional<QUuid> m_session;
    std::optional<bool> m_cameraOffBefore;
};

} // namespace qelt
