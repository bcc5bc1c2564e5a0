#include "Secrets/KeychainQueue.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <deque>
#include <mutex>

namespace qelt {

namespace {

// The thread and its queue. Jobs are kept here rather than as posted events, so a
// job that spins a local event loop (a QtKeychain job does) cannot start the next
// job inside itself: the queue stays strictly one job at a time.
class KeychainThread {
public:
    static bool submit(std::function<void()> job)
    {
        std::lock_guard guard(s_mutex);
        if (!start())
            return false;
        s_jobs.push_back(std::move(job));
        QMetaObject::invokeMethod(s_context, &KeychainThread::drain, Qt::QueuedConnection);
        return true;
    }

    // Whether jobs can be queued now: there is an application and it has not ended.
    static bool canRun()
    {
        std::lock_guard guard(s_mutex);
        return s_context || (!s_stopped && QCoreApplication::instance());
    }

    static bool isCurrent()
    {
        std::lock_guard guard(s_mutex);
        return s_thread && QThread::currentThread() == s_thread;
    }

private:
    // Caller holds s_mutex.
    static bool start()
    {
        if (s_context)
            return true;
        if (s_stopped || !QCoreApplication::instance())
            return false;
        s_thread = new QThread;
        s_thread->setObjectName(QStringLiteral("qelt.keychain"));
        s_context = new QObject;
        s_context->moveToThread(s_thread);
        QObject::connect(s_thread, &QThread::finished, s_context, &QObject::deleteLater);
        s_thread->start();
        qAddPostRoutine(&KeychainThread::stop);
        return true;
    }

    // On the keychain thread.
    static void drain()
    {
        if (s_draining)
            return; // a job's local event loop: the running drain takes the next job
        s_draining = true;
        for (;;) {
            std::function<void()> job;
            {
                std::lock_guard guard(s_mutex);
                if (s_jobs.empty())
                    break;
                job = std::move(s_jobs.front());
                s_jobs.pop_front();
            }
            try {
                job();
            } catch (...) {
                // Jobs report through their callers; nothing may leave the thread.
            }
        }
        s_draining = false;
    }

    static void stop()
    {
        QThread* thread = nullptr;
        {
            std::lock_guard guard(s_mutex);
            s_stopped = true;
            s_context = nullptr;
            s_jobs.clear();
            thread = std::exchange(s_thread, nullptr);
        }
        if (thread) {
            thread->quit();
            thread->wait();
            delete thread;
        }
    }

    static inline std::mutex s_mutex;
    static inline QThread* s_thread = nullptr;
    static inline QObject* s_context = nullptr;
    static inline std::deque<std::function<void()>> s_jobs;
    static inline bool s_stopped = false;
    static inline bool s_draining = false; // keychain thread only
};

// The clock of the job running on the keychain thread; none between jobs.
thread_local std::shared_ptr<void> t_clock;

} // namespace

void KeychainQueue::timed(const std::shared_ptr<Clock>& clock, const std::function<void()>& work)
{
    // A job started by a job runs at once, inside it: it keeps the outer job's clock.
    if (t_clock) {
        work();
        return;
    }
    t_clock = clock;
    struct Reset {
        ~Reset() { t_clock.reset(); }
    } reset;
    work();
}

KeychainQueue::PromptShown::PromptShown()
{
    auto* clock = static_cast<Clock*>(t_clock.get());
    if (!clock)
        return;
    if (clock->prompts.fetch_add(1) == 0 && clock->pause)
        clock->pause(true);
    clock->shown.fetch_add(1);
}

KeychainQueue::PromptShown::~PromptShown()
{
    auto* clock = static_cast<Clock*>(t_clock.get());
    if (!clock)
        return;
    clock->shown.fetch_add(1);
    if (clock->prompts.fetch_sub(1) == 1 && clock->pause)
        clock->pause(false);
}

bool KeychainQueue::isCurrentThread()
{
    return KeychainThread::isCurrent();
}

bool KeychainQueue::submit(std::function<void()> work)
{
    return KeychainThread::submit(std::move(work));
}

bool KeychainQueue::dispatch(std::function<void()> work, std::shared_ptr<std::atomic<bool>> settled,
                             std::function<void()> delivered, std::function<void()> timedOut,
                             std::function<void()> refused, Options options,
                             const std::function<void(Enqueue)>& schedule)
{
    if (!KeychainThread::canRun())
        return false;

    // Lives on the calling thread; answers and the time-out arrive through it. The
    // keychain side holds it until its answer is posted, so it is never posted to
    // after deletion; whoever lets it go last deletes it on its own thread.
    // A job still queued when the application goes is freed while Qt holds the lock
    // of its posted events and walks them: deleteLater would wait on that lock for
    // ever, and deleting would leave the walk a dead receiver. The process is ending,
    // so the anchor is left to it.
    std::shared_ptr<QObject> anchor(new QObject, [](QObject* object) {
        if (QCoreApplication::instance())
            object->deleteLater();
    });

    // A child of the anchor, so it goes with it. Started when the job is queued: a job
    // held back by its caller has not begun to keep anybody waiting.
    auto* timer = new QTimer(anchor.get());
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, anchor.get(),
                     [settled, timedOut = std::move(timedOut), timer] {
                         timer->deleteLater();
                         if (!settled->exchange(true))
                             timedOut();
                     });

    auto post = [anchor](auto call) {
        QMetaObject::invokeMethod(anchor.get(), std::move(call), Qt::QueuedConnection);
    };
    // The job tells the caller's thread when a prompt stops and restarts its timer.
    auto clock = std::make_shared<Clock>();
    clock->pause = [post, settled, timer = QPointer<QTimer>(timer), timeout = options.timeout](bool stop) {
        post([settled, timer, stop, timeout] {
            // A timer that has fired is gone, and an answered job keeps nobody waiting.
            if (!timer || settled->load())
                return;
            if (stop)
                timer->stop();
            else
                timer->start(timeout);
        });
    };
    Enqueue enqueue = [work = std::move(work), settled, delivered = std::move(delivered), refused = std::move(refused),
                       anchor, timer, options, post, clock, here = QThread::currentThread()]() mutable {
        // On the anchor's thread the timer starts now; from another thread it is posted
        // ahead of the job, so it is running before any answer arrives.
        if (QThread::currentThread() == here)
            timer->start(options.timeout);
        else
            post([timer, timeout = options.timeout] { timer->start(timeout); });
        const bool queued = submit([work = std::move(work), settled, delivered = std::move(delivered), anchor,
                                    clock, options]() mutable {
            if (options.whenAbandoned == WhenAbandoned::skip && settled->load())
                return;
            timed(clock, work);
            QMetaObject::invokeMethod(
                anchor.get(),
                [settled, delivered = std::move(delivered), anchor] {
                    if (!settled->exchange(true))
                        delivered();
                },
                Qt::QueuedConnection);
        });
        if (!queued) {
            post([settled, refused = std::move(refused)] {
                if (!settled->exchange(true))
                    refused();
            });
        }
    };
    if (schedule)
        schedule(std::move(enqueue));
    else
        enqueue();
    return true;
}

} // namespace qelt
