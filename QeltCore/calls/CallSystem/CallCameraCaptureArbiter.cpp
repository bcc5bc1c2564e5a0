/*
 * Orders camera work with futures that are completed from the event loop. Each arbiter request
 * takes the current tail as its predecessor and installs its own future as the new tail, which
 * makes a chain that runs in call order. The lifecycle keeps a single pass and a revision counter
 * instead: a setter changes a flag, raises the counter and either starts a pass or makes the
 * running one go round again. Both keep their state behind a shared pointer held by the
 * coroutines, so a request or pass can outlive the object that began it.
 */
#include "CallSystem/CallCameraCaptureArbiter.h"


#include <QtCore/QFuture>
#include <QtCore/QPromise>
#include <QtCore/QTimer>

#include <QCoro/QCoroFuture>

namespace qelt {

namespace {

// A stop that fails has still ended the holder's use of the camera.
QCoro::Task<void> stopQuietly(CallCameraCaptureArbiter::Stop stop)
{
    try {
        co_await stop();
    } catch (...) {
    }
}

// A request or a pass is a task of its own: it begins on a later turn of the event loop,
// so that what the caller changes in the same turn is already seen by it.
void later(std::function<void()> work)
{
    QTimer::singleShot(0, std::move(work));
}

// Gives the caller both ends: the promise through the reference, to be finished when the work has
// ended, and the future to wait on.
QFuture<void> startedFuture(std::shared_ptr<QPromise<void>>& promise)
{
    promise = std::make_shared<QPromise<void>>();
    promise->start();
    return promise->future();
}

} // namespace

struct CallCameraCaptureArbiter::State {
    struct Owner {
        QUuid id;
        Stop stop;
    };
    std::optional<Owner> owner;
    std::optional<QFuture<void>> tail; // ends when the latest request has ended
};

namespace {

QCoro::Task<bool> acquireSteps(std::shared_ptr<CallCameraCaptureArbiter::State> s, QUuid id,
                               CallCameraCaptureArbiter::When when, CallCameraCaptureArbiter::Start start,
                               CallCameraCaptureArbiter::Stop stop)
{
    if (!when())
        co_return false;
    // A holder that already owns the camera is not started twice; the stop stored with its first
    // request stays in use.
    if (s->owner && s->owner->id == id)
        co_return true;
    if (s->owner) {
        const CallCameraCaptureArbiter::Stop previous = s->owner->stop;
        // Ownership is given up before the wait, so ownerId reports none while the old holder is
        // stopping.
        s->owner.reset();
        co_await stopQuietly(previous);
    }
    // The wish may have lapsed during the stop. The previous holder is not started again in that
    // case, and the camera is left without an owner.
    if (!when())
        co_return false;
    bool started = false;
    try {
        started = co_await start();
    } catch (...) {
        started = false;
    }
    if (started && when()) {
        s->owner = CallCameraCaptureArbiter::State::Owner{id, stop};
        co_return true;
    }
    // Reached when the start failed, threw, or succeeded after the condition had turned false. The
    // stop runs in each case, so it must cope with a capture that never started.
    co_await stopQuietly(stop);
    co_return false;
}

QCoro::Task<void> acquireRequest(std::shared_ptr<CallCameraCaptureArbiter::State> s,
                                 std::optional<QFuture<void>> previous, std::shared_ptr<QPromise<void>> done,
                                 std::shared_ptr<QPromise<bool>> result, QUuid id, CallCameraCaptureArbiter::When when,
                                 CallCameraCaptureArbiter::Start start, CallCameraCaptureArbiter::Stop stop)
{
    if (previous) {
        QFuture<void> before = *previous;
        co_await before;
    }
    bool owns = false;
    try {
        owns = co_await acquireSteps(s, id, std::move(when), std::move(start), std::move(stop));
    } catch (...) {
        // An exception from when() ends up here and counts as not owning, so both promises are
        // still finished and the next request in the chain can begin.
        owns = false;
    }
    result->addResult(owns);
    result->finish();
    done->finish();
}

QCoro::Task<void> releaseRequest(std::shared_ptr<CallCameraCaptureArbiter::State> s,
                                 std::optional<QFuture<void>> previous, std::shared_ptr<QPromise<void>> done, QUuid id)
{
    if (previous) {
        QFuture<void> before = *previous;
        co_await before;
    }
    // A late release from a holder that has since been replaced does nothing, and the new owner's
    // capture goes on.
    if (s->owner && s->owner->id == id) {
        const CallCameraCaptureArbiter::Stop stop = s->owner->stop;
        s->owner.reset();
        co_await stopQuietly(stop);
    }
    done->finish();
}

} // namespace

CallCameraCaptureArbiter::CallCameraCaptureArbiter() : m_state(std::make_shared<State>()) {}

CallCameraCaptureArbiter::~CallCameraCaptureArbiter() = default;

std::optional<QUuid> CallCameraCaptureArbiter::ownerId() const
{
    if (!m_state->owner)
        return std::nullopt;
    return m_state->owner->id;
}

QCoro::Task<bool> CallCameraCaptureArbiter::acquire(const QUuid& id, When when, Start start, Stop stop)
{
    // No suspension lies between reading the old tail and setting the new one, so two requests
    // cannot share a predecessor. For acquire A, acquire B, release A in one turn, B waits for A
    // and the release waits for B; if B got the camera, the release finds another id and leaves it
    // alone.
    std::optional<QFuture<void>> previous = m_state->tail;
    std::shared_ptr<QPromise<void>> done;
    m_state->tail = startedFuture(done);
    auto result = std::make_shared<QPromise<bool>>();
    result->start();
    QFuture<bool> owns = result->future();
    later([s = m_state, previous = std::move(previous), done, result, id, when = std::move(when),
           start = std::move(start), stop = std::move(stop)]() mutable {
        // The coroutine takes its arguments by value into its own frame, because the captures of
        // this callback are gone soon after it returns at the first suspension.
        acquireRequest(s, std::move(previous), done, result, id, std::move(when), std::move(start), std::move(stop));
    });
    co_return co_await owns;
}

QCoro::Task<void> CallCameraCaptureArbiter::release(const QUuid& id)
{
    std::optional<QFuture<void>> previous = m_state->tail;
    std::shared_ptr<QPromise<void>> done;
    QFuture<void> finished = startedFuture(done);
    m_state->tail = finished;
    later([s = m_state, previous = std::move(previous), done, id]() mutable {
        releaseRequest(s, std::move(previous), done, id);
    });
    co_await finished;
}

// The lifecycle.

struct CallCameraCaptureLifecycle::State {
    bool isRunning = false;
    bool appActive = true;
    bool suspended = false;
    bool sharing = false;
    bool disposed = false;
    bool enabled = true;
    bool restartRequested = false;
    // Raised by each schedule call; the pass compares it to learn whether anything was asked for
    // while it waited.
    qint64 revision = 0;
    std::optional<QFuture<void>> operation; // the pass that is running
    Start startCapture;
    Stop stopCapture;

    // Nothing sets disposed back to false, so after dispose this stays false whatever the other
    // flags say.
    bool wantsCapture() const { return appActive && enabled && !suspended && !sharing && !disposed; }
};

namespace {

QCoro::Task<bool> startSafely(std::shared_ptr<CallCameraCaptureLifecycle::State> s)
{
    try {
        co_return co_await s->startCapture();
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<void> stopSafely(std::shared_ptr<CallCameraCaptureLifecycle::State> s)
{
    try {
        co_await s->stopCapture();
    } catch (...) {
    }
}

// One pass at a time; it holds the state while it runs.
QCoro::Task<void> runPass(std::shared_ptr<CallCameraCaptureLifecycle::State> s, std::shared_ptr<QPromise<void>> done)
{
    qint64 seen = s->revision;
    for (;;) {
        // A restart only stops here; the start comes from the ordinary branch below. If capture is
        // not wanted by then, the restart ends stopped.
        if (s->restartRequested && s->isRunning) {
            co_await stopSafely(s);
            s->isRunning = false;
        }
        // A request made during the stop above is cleared as well, since the start still to come
        // covers it.
        s->restartRequested = false;
        if (s->wantsCapture() && !s->isRunning) {
            // A failed start leaves isRunning false and is not repeated unless the revision has
            // moved.
            s->isRunning = co_await startSafely(s);
        } else if (!s->wantsCapture() && s->isRunning) {
            co_await stopSafely(s);
            s->isRunning = false;
        }
        // If the revision was 3 and two setters ran during the start, it is now 5: one more round
        // sees both changes, and then the pass ends.
        if (s->revision == seen)
            break;
        seen = s->revision;
    }
    // Nothing suspends between the comparison and this reset, so a change cannot slip in unseen:
    // it either moves the revision in time or starts a new pass.
    s->operation.reset();
    done->finish();
}

void schedule(const std::shared_ptr<CallCameraCaptureLifecycle::State>& s)
{
    ++s->revision;
    if (s->operation)
        return;
    std::shared_ptr<QPromise<void>> done;
    s->operation = startedFuture(done);
    later([s, done] { runPass(s, done); });
}

QCoro::Task<void> awaitPass(std::shared_ptr<CallCameraCaptureLifecycle::State> s)
{
    if (!s->operation)
        co_return;
    // Waits on a copy, because the pass resets operation before it finishes the promise.
    QFuture<void> pass = *s->operation;
    co_await pass;
}

QCoro::Task<bool> plainStart(CallCameraCaptureLifecycle::PlainStart start)
{
    start();
    co_return true;
}

} // namespace

CallCameraCaptureLifecycle::CallCameraCaptureLifecycle(bool running, Start start, Stop stop)
    : m_state(std::make_shared<State>())
{
    m_state->isRunning = running;
    m_state->startCapture = std::move(start);
    m_state->stopCapture = std::move(stop);
}

CallCameraCaptureLifecycle CallCameraCaptureLifecycle::withPlainStart(bool running, PlainStart start, Stop stop)
{
    return CallCameraCaptureLifecycle(running, Start([start = std::move(start)] { return plainStart(start); }),
                                      std::move(stop));
}

bool CallCameraCaptureLifecycle::isRunning() const { return m_state->isRunning; }
bool CallCameraCaptureLifecycle::wantsCapture() const { return m_state->wantsCapture(); }

void CallCameraCaptureLifecycle::setAppActive(bool active)
{
    m_state->appActive = active;
    schedule(m_state);
}

void CallCameraCaptureLifecycle::setEnabled(bool enabled)
{
    m_state->enabled = enabled;
    schedule(m_state);
}

void CallCameraCaptureLifecycle::dispose()
{
    m_state->disposed = true;
    schedule(m_state);
}

QCoro::Task<void> CallCameraCaptureLifecycle::setSuspended(bool suspended)
{
    m_state->suspended = suspended;
    schedule(m_state);
    co_await awaitPass(m_state);
}

QCoro::Task<void> CallCameraCaptureLifecycle::setSharing(bool sharing)
{
    m_state->sharing = sharing;
    schedule(m_state);
    co_await awaitPass(m_state);
}

QCoro::Task<void> CallCameraCaptureLifecycle::restart()
{
    m_state->restartRequested = true;
    schedule(m_state);
    co_await awaitPass(m_state);
}

QCoro::Task<bool> CallCameraCaptureLifecycle::activate()
{
    // No flag changes, but the new pass tries again if an earlier start failed.
    schedule(m_state);
    co_await awaitPass(m_state);
    co_return m_state->isRunning;
}

// Schedules nothing: it waits for a pass already under way, such as the one dispose began, and
// returns at once if there is none.
QCoro::Task<void> CallCameraCaptureLifecycle::waitForStop() { co_await awaitPass(m_state); }

} // namespace qelt
