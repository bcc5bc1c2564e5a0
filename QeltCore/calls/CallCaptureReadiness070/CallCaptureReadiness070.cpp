/*
 * Holds coroutines back until the gate opens, each parked on a one-shot future listed under a
 * fresh id. Opening settles the listed waiters with true; cancellation or the gate's destruction
 * settles them with false, which the coroutine turns into CancellationError. The state is shared,
 * so a coroutine that resumes after the gate is gone still reads valid memory.
 */
#include "CallCaptureReadiness070/CallCaptureReadiness070.h"

#include "Support/Error.h"
#include "Support/OneShot.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFuture>
#include <QtCore/QPromise>
#include <QtCore/QUuid>

#include <QCoro/QCoroFuture>

#include <map>

namespace qelt {

namespace {

// Resumed exactly once: true when released, false when cancelled.
using Waiter = OneShot<bool>;

} // namespace

struct CallCaptureReadiness070::State {
    bool active = false;
    std::map<QUuid, std::shared_ptr<Waiter>> waiters;
};

CallCaptureReadiness070::CallCaptureReadiness070(bool active) : m_state(std::make_shared<State>())
{
    m_state->active = active;
}

CallCaptureReadiness070::~CallCaptureReadiness070()
{
    // Nobody is left to open the gate: the waiters leave as cancelled.
    auto waiters = std::move(m_state->waiters);
    for (auto& [id, waiter] : waiters)
        waiter->settle(false);
}

bool CallCaptureReadiness070::isActive() const { return m_state->active; }
std::size_t CallCaptureReadiness070::waiterCount() const { return m_state->waiters.size(); }

void CallCaptureReadiness070::setActive(bool active)
{
    m_state->active = active;
    if (!active)
        return;
    // Taken out first: a released caller that comes back finds an empty map.
    auto waiters = std::move(m_state->waiters);
    m_state->waiters.clear();
    for (auto& [id, waiter] : waiters)
        waiter->settle(true);
}

QCoro::Task<void> CallCaptureReadiness070::waitUntilActive(CancelToken cancel)
{
    if (cancel.isCancelled())
        throw CancellationError();
    const std::shared_ptr<State> state = m_state;
    // A loop, because the gate may close again between the release and the moment this coroutine
    // runs; it then waits once more under a new id.
    while (!state->active) {
        const QUuid pass = QUuid::createUuid();
        auto waiter = std::make_shared<Waiter>();
        QFuture<bool> released = waiter->future();
        const std::weak_ptr<State> weak = state;
        // May run on any thread: the waiter is taken out on the main thread.
        CancelToken::Registration registration = cancel.onCancel([weak, pass] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak, pass] {
                    const std::shared_ptr<State> s = weak.lock();
                    if (!s)
                        return;
                    const auto it = s->waiters.find(pass);
                    if (it == s->waiters.end())
                        return;
                    const std::shared_ptr<Waiter> w = it->second;
                    s->waiters.erase(it);
                    w->settle(false);
                },
                Qt::QueuedConnection);
        });
        // The token may have been cancelled before the waiter was listed, and the queued handler
        // would then find no entry to settle. Settling here, before the await, keeps the coroutine
        // from waiting on a future nobody completes.
        if (cancel.isCancelled())
            waiter->settle(false);
        else if (state->active)
            waiter->settle(true);
        else
            state->waiters[pass] = waiter;
        const bool ok = co_await released;
        // Dropped before the next pass, which registers its own handler for its own id.
        registration.reset();
        if (!ok || cancel.isCancelled())
            throw CancellationError();
    }
}

} // namespace qelt
