/*
 * Passes a single slot from one coroutine to the next: a caller takes the free slot at once or
 * suspends on a one-shot that is settled true when the slot becomes its own and false when it
 * leaves the line. The busy flag stays set across a hand-over, so a newcomer cannot overtake those
 * waiting. A successful acquire must be followed by one handOff, which perform sees to.
 */
#include "StoryMedia/StoryMediaQueue114.h"

#include "Api/APIError.h"

#include <QtCore/QPointer>
#include <QCoro/QCoroFuture>

#include <algorithm>

namespace qelt {

StoryMediaQueue114::~StoryMediaQueue114()
{
    for (const Waiter& waiter : m_waiting)
        waiter.granted->settle(false);
}

QCoro::Task<void> StoryMediaQueue114::acquire(CancelToken cancel)
{
    if (cancel.isCancelled())
        throw CancellationError();
    if (!m_busy) {
        m_busy = true;
        co_return;
    }
    if (int(m_waiting.size()) >= maxWaiting)
        throw APIError::transport(URLErrorCode::resourceUnavailable, QString());
    auto granted = std::make_shared<OneShot<bool>>();
    const quint64 id = ++m_next;
    m_waiting.push_back({id, granted});
    QPointer<StoryMediaQueue114> self(this);
    // The token may be cancelled on any thread: the line is changed here, on a later turn.
    const CancelToken::Registration registration = cancel.onCancel([self, id] {
        QMetaObject::invokeMethod(
            self.data(),
            [self, id] {
                if (self)
                    self->cancelWaiter(id);
            },
            Qt::QueuedConnection);
    });
    QFuture<bool> future = granted->future();
    const bool mine = co_await future;
    if (!mine)
        throw CancellationError();
    // Cancelled between being handed the slot and taking it: the next in line gets it.
    if (cancel.isCancelled()) {
        if (self)
            self->handOff();
        throw CancellationError();
    }
}

void StoryMediaQueue114::handOff()
{
    while (!m_waiting.empty()) {
        const Waiter next = m_waiting.front();
        m_waiting.pop_front();
        // A waiter whose one-shot refuses the value is dropped and the next one tried; the flag
        // below is cleared only with the line empty.
        if (next.granted->settle(true))
            return;
    }
    m_busy = false;
}

void StoryMediaQueue114::cancelWaiter(quint64 id)
{
    const auto found = std::find_if(m_waiting.begin(), m_waiting.end(), [id](const Waiter& w) { return w.id == id; });
    // The slot may have been handed over before this queued call ran; acquire then sees the
    // cancelled token itself and passes the slot on.
    if (found == m_waiting.end())
        return;
    const std::shared_ptr<OneShot<bool>> granted = found->granted;
    m_waiting.erase(found);
    granted->settle(false);
}

} // namespace qelt
