/*
 * Runs work at once, or queues it while the gate is held and runs it in order when the gate opens.
 * The functions made by deferring() all pass through enqueue(), and opened() is built on the same
 * path.
 */
#include "Shell/FirstFrameGate.h"

#include <QtCore/QPromise>

namespace qelt {

void FirstFrameGate::hold()
{
    if (!m_opened)
        m_held = true;
}

void FirstFrameGate::open()
{
    m_opened = true;
    if (!std::exchange(m_held, false))
        return;
    // A run may ask for more; that runs at once, the gate being open.
    std::vector<Waiting> waiting = std::exchange(m_waiting, {});
    // The list was moved out first, so a run that calls back into the gate cannot disturb this
    // loop.
    for (Waiting& w : waiting) {
        *w.queued = false;
        if (w.context)
            w.run();
    }
}

std::function<void()> FirstFrameGate::deferring(QObject* context, std::function<void()> run)
{
    QPointer<FirstFrameGate> self(this);
    QPointer<QObject> guard(context);
    auto queued = std::make_shared<bool>(false);
    return [self, guard, run = std::move(run), queued] {
        if (!guard)
            return;
        // With the gate gone nothing is left to wait for, so the work runs directly.
        if (!self) {
            run();
            return;
        }
        self->enqueue(guard.data(), run, queued);
    };
}

QFuture<void> FirstFrameGate::opened()
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    // The promise goes unfinished with the gate, which cancels the future.
    deferring(this, [promise] { promise->finish(); })();
    return future;
}

void FirstFrameGate::enqueue(QObject* context, std::function<void()> run, std::shared_ptr<bool> queued)
{
    if (!m_held) {
        if (context)
            run();
        return;
    }
    // Three calls of one listener while held leave one entry, at the place of the first.
    if (std::exchange(*queued, true))
        return;
    m_waiting.push_back({QPointer<QObject>(context), std::move(run), std::move(queued)});
}

} // namespace qelt
