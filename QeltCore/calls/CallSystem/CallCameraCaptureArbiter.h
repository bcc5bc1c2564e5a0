#pragma once
// Camera capture during calls, on the main thread. The arbiter lets one holder at a
// time run the camera: requests are served one after another in the order they were
// made, and the previous holder is stopped before the next one starts. The lifecycle
// decides for one holder whether its capture should run now, and starts or stops it
// to match, one operation at a time; requests that arrive meanwhile are folded into
// one re-evaluation after it.

#include <QtCore/QUuid>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class CallCameraCaptureArbiter final {
public:
    using When = std::function<bool()>;
    using Start = std::function<QCoro::Task<bool>()>;
    using Stop = std::function<QCoro::Task<void>()>;

    // Requests run one after another, each with every wait for its start and stop;
    // nothing cancels one once it is made.
    CallCameraCaptureArbiter();
    ~CallCameraCaptureArbiter();

    // Whether the holder owns the camera when its request ends.
    QCoro::Task<bool> acquire(const QUuid& id, When when, Start start, Stop stop);
    QCoro::Task<void> release(const QUuid& id);

    std::optional<QUuid> ownerId() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

class CallCameraCaptureLifecycle final {
public:
    using Start = std::function<QCoro::Task<bool>()>; // true when capture is running
    using PlainStart = std::function<void()>;
    using Stop = std::function<QCoro::Task<void>()>;

    CallCameraCaptureLifecycle(bool running, Start start, Stop stop);
    // The second form: a plain start that always counts as successful.
    static CallCameraCaptureLifecycle withPlainStart(bool running, PlainStart start, Stop stop);
    CallCameraCaptureLifecycle(CallCameraCaptureLifecycle&&) noexcept = default;
    CallCameraCaptureLifecycle& operator=(CallCameraCaptureLifecycle&&) noexcept = default;

    bool isRunning() const;
    bool wantsCapture() const;

    // These return at once; the pass runs on.
    void setAppActive(bool active);
    void setEnabled(bool enabled);
    void dispose();
    // These return when the pass has ended.
    QCoro::Task<void> setSuspended(bool suspended);
    QCoro::Task<void> setSharing(bool sharing);
    QCoro::Task<void> restart();
    QCoro::Task<bool> activate(); // isRunning after the pass
    QCoro::Task<void> waitForStop();

    struct State;

private:
    explicit CallCameraCaptureLifecycle(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    std::shared_ptr<State> m_state;
};

} // namespace qelt
