#pragma once
// Turns any burst of refresh requests into one running piece of work at a time plus at
// most one further run: a request while the work runs only marks a rerun. There is no
// timer; the first request starts the work once the caller's current main-thread step has
// finished, or, for an owner whose state shows the load as it is asked, inside the request
// itself (up to the work's first wait). cancel() makes every run started before it harmless (it neither reruns nor
// clears a newer run) and cancels the token handed to the work. Destroying the coalescer
// ends a pending run without running the work. Main thread only.

#include "Api/CancelToken.h"

#include <QtCore/QObject>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace qelt {

class CoalescerEnds final : public QObject {
    Q_OBJECT
Q_SIGNALS:
    // A run ended or was cancelled.
    void ended();
};

class Coalescer {
public:
    // The work gets the run's cancellation, cancelled by cancel() and by the destruction.
    using Work = std::function<QCoro::Task<void>(CancelToken cancel)>;
    enum class Start { afterThisStep, atOnce };

    explicit Coalescer(Work work, Start start = Start::afterThisStep);
    explicit Coalescer(std::function<QCoro::Task<void>()> work, Start start = Start::afterThisStep);
    ~Coalescer();
    Coalescer(const Coalescer&) = delete;
    Coalescer& operator=(const Coalescer&) = delete;

    void schedule();
    void cancel();

    // A run is in progress (or about to start).
    bool isRunning() const;
    // A rerun is marked.
    bool again() const;
    qint64 generation() const;
    // Ends when no run is in progress any more, a rerun included.
    QCoro::Task<void> idle() const;

private:
    struct State;
    static QCoro::Task<void> run(std::weak_ptr<State> state, qint64 generation, CancelToken cancel);

    std::shared_ptr<State> m_state;
};

} // namespace qelt
