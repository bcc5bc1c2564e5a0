#include "MessageSounds/MessageSoundRegistrationQueue.h"

#include <QCoro/QCoroFuture>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPromise>

#include <memory>

namespace qelt {

Q_LOGGING_CATEGORY(lcSoundQueue, "ru.soluvan.qelt.messagesounds")

namespace {

QCoro::Task<void> runAfter(QFuture<void> previous, MessageSoundRegistrationQueue::Operation operation,
                           std::shared_ptr<QPromise<void>> done)
{
    if (!previous.isFinished())
        co_await previous;
    try {
        co_await operation();
    } catch (...) {
        qCWarning(lcSoundQueue) << "a queued sound registration failed";
    }
    done->finish();
}

} // namespace

QFuture<void> MessageSoundRegistrationQueue::enqueue(Operation operation)
{
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> previous = m_tail;
    m_tail = done->future();
    // Runs on by itself: a task let go before its end finishes all the same.
    runAfter(std::move(previous), std::move(operation), std::move(done));
    return m_tail;
}

QCoro::Task<void> MessageSoundRegistrationQueue::run(Operation operation)
{
    QFuture<void> mine = enqueue(std::move(operation));
    if (!mine.isFinished())
        co_await mine;
}

QCoro::Task<void> MessageSoundRegistrationQueue::wait()
{
    QFuture<void> tail = m_tail;
    if (!tail.isFinished())
        co_await tail;
}

} // namespace qelt
