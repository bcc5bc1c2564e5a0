/*
 * Keeps at most one current run over a state that the coalescer owns and its coroutines hold
 * weakly. schedule() numbers a run and starts run() with that number and a fresh token; run()
 * repeats the work while requests keep coming in, then clears the running flag and signals the
 * end. cancel() and the destructor signal it too, and idle() wakes on that signal.
 */
#include "CommunityKit/Coalescer.h"

#include <QCoro/QCoroSignal>

#include <QtCore/QPointer>

namespace qelt {

struct Coalescer::State {
    Work work;
    Start start = Start::afterThisStep;
    bool running = false;
    bool again = false;
    qint64 generation = 0;
    CancelToken cancel;
    CoalescerEnds ends;
};

Coalescer::Coalescer(Work work, Start start) : m_state(std::make_shared<State>())
{
    m_state->work = std::move(work);
    m_state->start = start;
}

Coalescer::Coalescer(std::function<QCoro::Task<void>()> work, Start start)
    : Coalescer(Work([work = std::move(work)](CancelToken) { return work(); }), start)
{
}

Coalescer::~Coalescer()
{
    m_state->cancel.cancel();
    // Wakes the waiters of idle(): nothing runs any more.
    m_state->running = false;
    Q_EMIT m_state->ends.ended();
}

void Coalescer::schedule()
{
    State& s = *m_state;
    if (s.running) {
        s.again = true;
        return;
    }
    s.running = true;
    // The number tells a stale run from the current one: a run queued as 5 finds 6 after cancel()
    // and returns without doing the work.
    const qint64 generation = ++s.generation;
    s.cancel = CancelToken();
    std::weak_ptr<State> weak = m_state;
    CancelToken cancel = s.cancel;
    if (s.start == Start::atOnce) {
        run(weak, generation, cancel);
        return;
    }
    // Queued on the state's own object: a destroyed coalescer drops the call.
    QMetaObject::invokeMethod(
        &s.ends, [weak, generation, cancel] { run(weak, generation, cancel); }, Qt::QueuedConnection);
}

QCoro::Task<void> Coalescer::run(std::weak_ptr<State> state, qint64 generation, CancelToken cancel)
{
    auto s = state.lock();
    if (!s || s->generation != generation)
        co_return;
    // A request made before this point is served by the run now starting, so it needs no rerun.
    s->again = false;
    {
        // A copy in this frame: the work's closure must outlive the run.
        Work work = s->work;
        // Let go before the wait: held across it, the state would outlive its coalescer, and the
        // lock below could not tell that it is gone.
        s.reset();
        co_await work(cancel);
    }
    for (;;) {
        s = state.lock();
        // Three requests during one run set the same flag and cost one rerun; a request during
        // that rerun earns another.
        if (!s || cancel.isCancelled() || s->generation != generation || !s->again)
            break;
        s->again = false;
        Work work = s->work;
        s.reset();
        co_await work(cancel);
    }
    // After cancel() the number differs, so an old run leaves a newer run's flag alone.
    if (s && s->generation == generation) {
        s->running = false;
        Q_EMIT s->ends.ended();
    }
}

void Coalescer::cancel()
{
    State& s = *m_state;
    if (s.running)
        s.cancel.cancel();
    s.running = false;
    s.again = false;
    ++s.generation;
    Q_EMIT s.ends.ended();
}

bool Coalescer::isRunning() const { return m_state->running; }

bool Coalescer::again() const { return m_state->again; }

qint64 Coalescer::generation() const { return m_state->generation; }

QCoro::Task<void> Coalescer::idle() const
{
    std::weak_ptr<State> weak = m_state;
    for (;;) {
        // Looked up anew after each signal, since another run may have been scheduled by the time
        // the waiter resumes.
        auto s = weak.lock();
        if (!s || !s->running)
            co_return;
        QPointer<CoalescerEnds> ends(&s->ends);
        s.reset();
        co_await qCoro(ends.data(), &CoalescerEnds::ended);
    }
}

} // namespace qelt
