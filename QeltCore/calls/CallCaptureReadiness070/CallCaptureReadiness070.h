#pragma once
// A gate for call media capture, on the main thread: code that wants to capture
// awaits waitUntilActive(); the owner opens and closes the gate. Opening releases
// every waiter; a waiter whose token is cancelled leaves with a cancellation error.

#include "Api/CancelToken.h"

#include <QCoro/QCoroTask>

#include <cstddef>
#include <memory>

namespace qelt {

class CallCaptureReadiness070 final {
public:
    explicit CallCaptureReadiness070(bool active);
    ~CallCaptureReadiness070();
    CallCaptureReadiness070(const CallCaptureReadiness070&) = delete;
    CallCaptureReadiness070& operator=(const CallCaptureReadiness070&) = delete;

    bool isActive() const;
    // Closing leaves the waiters waiting.
    void setActive(bool active);
    // Returns once the gate is open; throws CancellationError when the token is
    // cancelled before or while it waits, or before it runs again after the release.
    QCoro::Task<void> waitUntilActive(CancelToken cancel = CancelToken());

    std::size_t waiterCount() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// What a media port may also say about capturing now: whether the application is in
// front of the user, and whether a camera can be opened. A video call starts its camera
// only when both hold, and a camera refused for being blocked is retried only then.
class CallForegroundMediaPort070 {
public:
    virtual ~CallForegroundMediaPort070() = default;
    virtual bool isApplicationActive070() const = 0;
    virtual bool isCameraAvailable070() const = 0;
};

} // namespace qelt
