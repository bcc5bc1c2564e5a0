#pragma once
// Registrations asked for by quick successive sound changes run one after another, in
// the order asked, each to its end (awaits included) before the next starts. Main
// thread; nothing cancels a queued operation.

#include <QCoro/QCoroTask>
#include <QtCore/QFuture>

#include <functional>

namespace qelt {

class MessageSoundRegistrationQueue {
public:
    // Must not throw: an escaping error is logged and the queue goes on.
    using Operation = std::function<QCoro::Task<void>()>;

    // Starts the operation behind the current tail; the future finishes with it.
    QFuture<void> enqueue(Operation operation);
    QCoro::Task<void> run(Operation operation);
    // Until the current tail has finished; at once for an empty queue.
    QCoro::Task<void> wait();

private:
    QFuture<void> m_tail; // a default future counts as finished
};

} // namespace qelt
