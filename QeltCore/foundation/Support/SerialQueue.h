#pragma once
// A named serial worker thread: jobs run one at a time, in the order submitted,
// off the main thread. Used for blocking file and database work that must stay ordered.

#include <QtCore/QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qelt {

// A worker's sleep, as a relay sees it.
struct WakeState {
    std::mutex mutex;
    std::condition_variable wake;
    // Under the mutex: waiting on `wake`, how often it woke, and the workers it wakes as it
    // wakes.
    bool asleep = false;
    quint64 wakes = 0;
    std::vector<std::shared_ptr<WakeState>> relayed;
    // Under the mutex: awake and waiting for the job it was told of, when it wakes the
    // workers handed to it at once.
    bool awaiting = false;
    // Workers were handed to it while it awaited: what it looks at instead of the mutex.
    std::atomic<bool> handed = false;
};

class SerialQueue {
public:
    // utility: the thread runs below ordinary threads (a higher nice value), for
    // background work that must never compete with the GUI thread.
    enum class Priority { normal, utility };
    // How much nicer than its creator a utility thread runs.
    static constexpr int utilityNiceness = 5;

    // The thread starts with the first job: a queue made at start and used later costs
    // the start no thread. It runs at its creator's priority (utility: below it) all the same.
    explicit SerialQueue(QString label, Priority priority = Priority::normal);
    // Runs every job already submitted, then stops the thread.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& label() const { return m_label; }

    // A job that throws is logged and dropped; the queue goes on.
    void submit(std::function<void()> job);

    // A job is on its way: a worker asleep wakes now and stays awake for it, for at most
    // `within` from its wake, so that the job does not wait for the thread's wake (on a
    // virtual machine longer than a short job itself). Nothing while the worker has jobs,
    // is told already or has not started; the next job submitted is the one told of.
    static constexpr std::chrono::microseconds expectedWithin{500};
    void expect(std::chrono::microseconds within = expectedWithin);
    // A job follows the ones the worker has (running or waiting): once they have run, it
    // stays awake for that job, for at most `within`, instead of falling asleep, so that
    // the job's hand-off wakes no thread. With no job it wakes now, as expect() wakes it.
    // Nothing once told already; jobs handed on while those run are run before it, and the
    // first job handed on after them is the one told of.
    void expectAfterJobs(std::chrono::microseconds within = expectedWithin);
    // While one lives on a thread, the first worker its tells wake is woken at once and the
    // others through it: at the relay's end they are handed to that worker, which wakes
    // them as it wakes, or at once when it is awake already and waiting for the job it was
    // told of (this thread wakes them, when it is at work or asleep again). A thread that
    // tells several sleeping workers at once then pays for one wake, which on a virtual
    // machine costs it tens of microseconds each. Tell the most pressing worker first.
    // Only the wakes of tells are passed on, never jobs. Inside another relay on the same
    // thread, one does nothing of its own.
    class WakeRelay {
    public:
        WakeRelay();
        ~WakeRelay();
        WakeRelay(const WakeRelay&) = delete;
        WakeRelay& operator=(const WakeRelay&) = delete;

    private:
        friend class SerialQueue;
        bool m_outer = false;
        std::shared_ptr<WakeState> m_first;
        quint64 m_firstWakes = 0; // the first's count at its tell
        std::vector<std::shared_ptr<WakeState>> m_gathered;
    };

    // How many tells the worker took, and how many of those ended with no job (tests).
    quint64 tellsTaken() const { return m_tellsTaken.load(std::memory_order_relaxed); }
    quint64 expectationsLapsed() const { return m_lapsed.load(std::memory_order_relaxed); }
    // How many wakes of other workers a relay handed to this one it passed on (tests).
    quint64 wakesPassedOn() const { return m_passedOn.load(std::memory_order_relaxed); }
    // How often the worker woke from its sleep (tests): counted with the tell it took.
    quint64 wakesTaken() const
    {
        const std::lock_guard lock(m_state->mutex);
        return m_state->wakes;
    }

    // Blocks until every job submitted before this call has run. Must not be
    // called from a job of this queue.
    void drain();

    bool isCurrentThread() const { return std::this_thread::get_id() == m_threadId.load(); }

    // A cache the calling thread keeps for its later jobs (a reader's tables and buffers):
    // on a queue's worker, `release` runs there once the worker has had no job for its idle
    // time, and is then forgotten (a cache made again registers again), and the allocator
    // hands the freed pages back. Elsewhere it never runs. A start's workers would otherwise
    // hold what their first jobs made for the whole session.
    static void releaseWhenIdle(std::function<void()> release);
    static constexpr std::chrono::milliseconds defaultIdleTime{3000};
    // The worker's next wait takes it (tests).
    void setIdleTime(std::chrono::milliseconds idle)
    {
        std::lock_guard lock(m_mutex);
        m_idleTime = idle;
    }

private:
    void startThread();
    void run();
    // Tells the worker of a job on its way; `afterJobs`: also while it has jobs, for after them.
    void tell(std::chrono::microseconds within, bool afterJobs);
    // Awake, without the mutex, until a job comes, the queue stops or the time is up.
    void awaitExpected(std::chrono::microseconds within);

    // Wakes the workers handed to this one by a relay.
    void passOnWakes(std::unique_lock<std::mutex>& lock);

    QString m_label;
    // Shared with relays, which may wake a worker after its queue has gone.
    std::shared_ptr<WakeState> m_state;
    std::mutex& m_mutex;
    std::condition_variable& m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_jobs;
    bool m_running = false;
    bool m_stopping = false;
    // Told of a job that has not come yet.
    bool m_expected = false;
    // Told of it for after the jobs at work at the tell.
    bool m_expectedAfterJobs = false;
    std::chrono::microseconds m_expectedWithin{};
    // Jobs wait or the queue stops: what an awake worker looks at instead of the mutex.
    std::atomic<bool> m_attention = false;
    std::atomic<quint64> m_tellsTaken = 0;
    std::atomic<quint64> m_lapsed = 0;
    std::atomic<quint64> m_passedOn = 0;
    std::chrono::milliseconds m_idleTime = defaultIdleTime;
    // The nice value the thread takes: its creator's, raised for utility queues.
    int m_niceness = 0;
    std::once_flag m_started;
    std::atomic<std::thread::id> m_threadId;
    std::thread m_thread;
};

} // namespace qelt
