#include "Support/SerialQueue.h"

#include <QtCore/QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace qelt {

Q_LOGGING_CATEGORY(lcQueue, "ru.soluvan.qelt.queue")

namespace {

thread_local std::vector<std::function<void()>> idleReleases;
thread_local SerialQueue::WakeRelay* currentRelay = nullptr;

} // namespace

void SerialQueue::releaseWhenIdle(std::function<void()> release) { idleReleases.push_back(std::move(release)); }

SerialQueue::WakeRelay::WakeRelay()
    : m_outer(currentRelay == nullptr)
{
    if (m_outer)
        currentRelay = this;
}

SerialQueue::WakeRelay::~WakeRelay()
{
    if (!m_outer)
        return;
    currentRelay = nullptr;
    if (m_gathered.empty())
        return;
    {
        const std::lock_guard lock(m_first->mutex);
        // Not yet woken by its tell: it passes the wakes on as it wakes; woken and waiting for
        // its job, as it looks again. At work (or asleep again), it would do so only after
        // its next wake.
        if ((m_first->asleep && m_first->wakes == m_firstWakes) || m_first->awaiting) {
            m_first->relayed.insert(m_first->relayed.end(), m_gathered.begin(), m_gathered.end());
            if (m_first->awaiting)
                m_first->handed.store(true, std::memory_order_release);
            return;
        }
    }
    for (const std::shared_ptr<WakeState>& state : m_gathered)
        state->wake.notify_one();
}

SerialQueue::SerialQueue(QString label, Priority priority)
    : m_label(std::move(label))
    , m_state(std::make_shared<WakeState>())
    , m_mutex(m_state->mutex)
    , m_wake(m_state->wake)
{
    errno = 0;
    const int creator = getpriority(PRIO_PROCESS, id_t(gettid()));
    const int current = creator == -1 && errno != 0 ? 0 : creator;
    m_niceness = priority == Priority::utility ? std::min(current + utilityNiceness, 19) : current;
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_attention.store(true, std::memory_order_release);
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void SerialQueue::startThread()
{
    std::call_once(m_started, [this] {
        // The thread takes its first job once it is stored here.
        std::lock_guard lock(m_mutex);
        m_thread = std::thread([this] { run(); });
        // Thread names are limited to 15 bytes; keep the tail, it is the distinctive part.
        QByteArray name = m_label.toUtf8();
        if (name.size() > 15)
            name = name.right(15);
        pthread_setname_np(m_thread.native_handle(), name.constData());
    });
}

void SerialQueue::submit(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        const bool atWork = m_running || !m_jobs.empty();
        m_jobs.push_back(std::move(job));
        // A tell for after the jobs at work holds through one more handed on meanwhile.
        if (!(m_expectedAfterJobs && atWork)) {
            m_expected = false;
            m_expectedAfterJobs = false;
        }
        m_attention.store(true, std::memory_order_release);
    }
    startThread();
    // Cheap when the worker is awake: nobody waits on the condition.
    m_wake.notify_one();
}

void SerialQueue::expect(std::chrono::microseconds within) { tell(within, false); }

void SerialQueue::expectAfterJobs(std::chrono::microseconds within) { tell(within, true); }

void SerialQueue::tell(std::chrono::microseconds within, bool afterJobs)
{
    bool wake = false;
    quint64 wakes = 0;
    {
        std::lock_guard lock(m_mutex);
        wakes = m_state->wakes;
        const bool atWork = m_running || !m_jobs.empty();
        if (m_stopping || m_expected || !m_thread.joinable() || (atWork && !afterJobs))
            return;
        m_expected = true;
        m_expectedWithin = within;
        m_expectedAfterJobs = atWork;
        // At work, the worker looks at the tell once its jobs are done: nothing to wake.
        wake = !atWork;
    }
    m_tellsTaken.fetch_add(1, std::memory_order_relaxed);
    if (!wake)
        return;
    if (currentRelay && currentRelay->m_first) {
        currentRelay->m_gathered.push_back(m_state);
        return;
    }
    if (currentRelay) {
        currentRelay->m_first = m_state;
        currentRelay->m_firstWakes = wakes;
    }
    m_wake.notify_one();
}

void SerialQueue::passOnWakes(std::unique_lock<std::mutex>& lock)
{
    m_state->handed.store(false, std::memory_order_relaxed);
    if (m_state->relayed.empty())
        return;
    const std::vector<std::shared_ptr<WakeState>> relayed = std::exchange(m_state->relayed, {});
    m_passedOn.fetch_add(relayed.size(), std::memory_order_relaxed);
    lock.unlock();
    for (const std::shared_ptr<WakeState>& state : relayed)
        state->wake.notify_one();
    lock.lock();
}

void SerialQueue::awaitExpected(std::chrono::microseconds within)
{
    const auto until = std::chrono::steady_clock::now() + within;
    while (!m_attention.load(std::memory_order_acquire)) {
        if (m_state->handed.load(std::memory_order_acquire)) {
            std::unique_lock lock(m_mutex);
            passOnWakes(lock);
            continue;
        }
        if (std::chrono::steady_clock::now() >= until) {
            m_lapsed.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        // Given up to any thread that waits for this core: on a busy machine the job's own
        // caller may be one, and a spin that kept the core held it up (a wake woken on a
        // quiet machine comes as soon either way).
        sched_yield();
    }
}

void SerialQueue::drain()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_jobs.empty() && !m_running; });
}

void SerialQueue::run()
{
    m_threadId = std::this_thread::get_id();
    // On Linux a thread's nice value is its own (the id is the thread's), and raising it
    // needs no privilege. Set before any job runs: the thread may have been started by a
    // thread other than the queue's creator, and inherited that one's.
    errno = 0;
    const int inherited = getpriority(PRIO_PROCESS, id_t(gettid()));
    if ((inherited != -1 || errno == 0) && inherited != m_niceness
        && setpriority(PRIO_PROCESS, id_t(gettid()), m_niceness) != 0)
        qCWarning(lcQueue) << m_label << "could not take its priority";
    std::unique_lock lock(m_mutex);
    const auto woken = [this] { return m_stopping || !m_jobs.empty() || m_expected; };
    for (;;) {
        m_state->asleep = true;
        bool slept = true;
        if (idleReleases.empty()) {
            m_wake.wait(lock, woken);
        } else {
            slept = m_wake.wait_for(lock, m_idleTime, woken);
        }
        m_state->asleep = false;
        ++m_state->wakes;
        passOnWakes(lock);
        if (!slept) {
            std::vector<std::function<void()>> releases = std::exchange(idleReleases, {});
            lock.unlock();
            for (auto& release : releases)
                release();
            releases.clear();
#if defined(__GLIBC__)
            // What was freed lies between pages still in use, where the allocator keeps it.
            malloc_trim(0);
#endif
            lock.lock();
            continue;
        }
        if (m_jobs.empty()) {
            if (m_stopping)
                return;
            m_expectedAfterJobs = false;
            if (std::exchange(m_expected, false)) {
                const auto within = m_expectedWithin;
                m_state->awaiting = true;
                lock.unlock();
                awaitExpected(within);
                lock.lock();
                // Handed on just as it stopped waiting: woken here all the same.
                m_state->awaiting = false;
                passOnWakes(lock);
            }
            continue;
        }
        auto job = std::move(m_jobs.front());
        m_jobs.pop_front();
        if (m_jobs.empty() && !m_stopping)
            m_attention.store(false, std::memory_order_relaxed);
        m_running = true;
        lock.unlock();
        try {
            job();
        } catch (const std::exception& e) {
            qCWarning(lcQueue) << m_label << "job failed:" << e.what();
        } catch (...) {
            qCWarning(lcQueue) << m_label << "job failed";
        }
        lock.lock();
        m_running = false;
        if (m_jobs.empty())
            m_idle.notify_all();
    }
}

} // namespace qelt
