/*
 * Suspends the awaiting coroutine on a future that either a single-shot timer or the token's
 * callback finishes, whichever comes first.
 */
#include "Api/CancellableSleep.h"

#include <QtCore/QFuture>
#include <QtCore/QPromise>
#include <QtCore/QTimer>
#include <QCoro/QCoroFuture>

#include <atomic>
#include <memory>

namespace qelt {

QCoro::Task<void> cancellableSleep(std::chrono::milliseconds duration, CancelToken cancel)
{
    struct Wake {
        QPromise<void> promise;
        std::atomic<bool> woken{false};
        // From the timer, or from a cancellation on any thread; the first one counts.
        void wake()
        {
            // The timer and a cancelling thread may race here; the exchange lets one through, so
            // finish() runs once.
            if (!woken.exchange(true))
                promise.finish();
        }
    };
    auto wake = std::make_shared<Wake>();
    wake->promise.start();
    QFuture<void> future = wake->promise.future();
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [wake] { wake->wake(); });
    timer.start(duration);
    // An already cancelled token calls wake() right here, so co_await finds a finished future.
    CancelToken::Registration registration = cancel.onCancel([wake] { wake->wake(); });
    co_await future;
}

} // namespace qelt
