#pragma once
// The serialized access to one database: the connection lives on its own named
// worker, every access runs there one at a time in submission order, and the caller
// awaits the result (resumed on its own thread). Committed writes wake the
// observations of the tables they touched.
//
// Inside a coroutine, make the access before awaiting it:
//     auto job = [id](Database& db) { ... };
//     auto reading = queue.read(std::move(job));
//     const auto rows = co_await std::move(reading);
// GCC 12 destroys a lambda (or braced aggregate) written in place inside a co_await
// expression twice, which corrupts what it captured.

#include "Database/Database.h"
#include "Support/AwaitOnWorker.h"
#include "Support/SerialQueue.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QCoro/QCoroTask>

#include <atomic>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

namespace qelt {

class DatabaseQueue;

// Keeps an observation alive; destroying it stops deliveries at once (a value already
// posted is dropped). Destroy it on the thread that made the observation.
class Observation {
public:
    Observation() = default;
    Observation(Observation&&) noexcept = default;
    Observation& operator=(Observation&&) noexcept;
    ~Observation();
    void cancel();
    bool isActive() const { return m_state != nullptr; }
    // How many times its value has been read so far (the first read included).
    quint64 reads() const;

    struct State; // shared with the worker
private:
    friend class DatabaseQueue;
    Observation(std::shared_ptr<State> state, std::weak_ptr<DatabaseQueue> queue);
    std::shared_ptr<State> m_state;
    std::weak_ptr<DatabaseQueue> m_queue;
};

struct Observation::State {
    std::mutex mutex;
    bool cancelled = false;
    QObject* receiver = nullptr; // lives on the observing thread; deleted under the mutex
    QSet<QString> tables;
    std::atomic<quint64> reads{0};
    // Runs on the worker: reads, and posts the value when it differs from the last one.
    std::function<void(Database&)> refresh;
};

class DatabaseQueue : public std::enable_shared_from_this<DatabaseQueue> {
public:
    // label names the worker thread and the connection in logs.
    static std::shared_ptr<DatabaseQueue> make(QString label);
    ~DatabaseQueue();
    DatabaseQueue(const DatabaseQueue&) = delete;
    DatabaseQueue& operator=(const DatabaseQueue&) = delete;

    const QString& label() const { return m_worker.label(); }

    // Runs a job on the worker that needs no connection (opening one, file work).
    template<typename F>
    auto run(F job) -> QCoro::Task<std::invoke_result_t<F&>>
    {
        return submitAwaitable<std::invoke_result_t<F&>>([job = std::move(job)](DatabaseQueue&) mutable {
            return job();
        });
    }

    // Hands the queue its connection; called from a job on the worker.
    void install(std::unique_ptr<Database> db);
    bool hasDatabase() const { return m_db != nullptr; }

    // One access without a transaction of its own: the job opens what it needs.
    template<typename F>
    auto access(F job) -> QCoro::Task<std::invoke_result_t<F&, Database&>>
    {
        return submitAwaitable<std::invoke_result_t<F&, Database&>>(
            [job = std::move(job)](DatabaseQueue& q) mutable { return job(q.database()); });
    }

    // One read inside a deferred transaction, so that its statements see one state.
    template<typename F>
    auto read(F job) -> QCoro::Task<std::invoke_result_t<F&, Database&>>
    {
        return access([job = std::move(job)](Database& db) mutable { return readIn(db, job); });
    }

    // One write inside one immediate transaction, committed when the job returns and
    // rolled back when it throws (the exception passes on).
    template<typename F>
    auto write(F job) -> QCoro::Task<std::invoke_result_t<F&, Database&>>
    {
        return access([job = std::move(job)](Database& db) mutable { return writeIn(db, job); });
    }

    // The same accesses for threads that may wait (never the main thread). Called on
    // the worker itself, the job runs at once.
    template<typename F>
    auto accessBlocking(F job) -> std::invoke_result_t<F&, Database&>
    {
        using R = std::invoke_result_t<F&, Database&>;
        if (m_worker.isCurrentThread())
            return job(database());
        assertMayWait();
        std::promise<R> promise;
        std::future<R> future = promise.get_future();
        m_worker.submit([this, &job, &promise] {
            try {
                if constexpr (std::is_void_v<R>) {
                    job(database());
                    promise.set_value();
                } else {
                    promise.set_value(job(database()));
                }
            } catch (...) {
                promise.set_exception(std::current_exception());
            }
            afterJob();
        });
        return future.get();
    }
    template<typename F>
    auto writeBlocking(F job) -> std::invoke_result_t<F&, Database&>
    {
        return accessBlocking([&job](Database& db) { return writeIn(db, job); });
    }

    // Reads the value at once and again after every committed write to one of the
    // tables, and delivers it on the calling thread, asynchronously, whenever it differs
    // from the last value delivered. A read that throws is logged and delivers nothing;
    // the next change reads again, so one passing failure does not stop the observation.
    // `follows`, when given, runs first after a change, outside any transaction: true when
    // it took the change from what the write told (its journal) without a read, and then
    // nothing is read or delivered for it.
    template<typename T>
    Observation observe(QSet<QString> tables, std::function<T(Database&)> reader,
                        std::function<void(const T&)> onValue, std::function<bool(Database&)> follows = {})
    {
        auto state = std::make_shared<Observation::State>();
        state->receiver = new QObject;
        state->tables = std::move(tables);
        auto last = std::make_shared<std::optional<T>>();
        std::weak_ptr<Observation::State> weak = state;
        auto deliver = std::make_shared<std::function<void(const T&)>>(std::move(onValue));
        state->refresh = [weak, reader = std::move(reader), last, deliver, follows = std::move(follows),
                          label = label()](Database& db) {
            if (*last && follows && follows(db))
                return;
            std::optional<T> value;
            if (auto s = weak.lock())
                ++s->reads;
            try {
                value.emplace(readIn(db, reader));
            } catch (const std::exception& e) {
                logObservationFailure(label, e);
                return;
            }
            if (*last && **last == *value)
                return;
            *last = *value;
            auto s = weak.lock();
            if (!s)
                return;
            std::lock_guard lock(s->mutex);
            if (s->cancelled)
                return;
            QMetaObject::invokeMethod(
                s->receiver,
                [weak, deliver, v = std::move(*value)] {
                    auto alive = weak.lock();
                    if (!alive || alive->cancelled)
                        return;
                    (*deliver)(v);
                },
                Qt::QueuedConnection);
        };
        addObservation(state);
        return Observation(state, weak_from_this());
    }

    // An access is on its way: the worker, asleep, wakes now to be awake when it comes
    // (SerialQueue::expect). How many such tells it took (tests).
    void expect() { m_worker.expect(); }
    // Another access follows those on their way: the worker stays awake for it once they
    // are done (SerialQueue::expectAfterJobs).
    void expectAfterJobs() { m_worker.expectAfterJobs(); }
    quint64 tellsTaken() const { return m_worker.tellsTaken(); }

    // Waits until every access submitted so far has run (tests and shutdown).
    void drain() { m_worker.drain(); }
    // How long the worker waits with no job before it hands back the connection's unused pages (tests).
    void setIdleTime(std::chrono::milliseconds idle) { m_worker.setIdleTime(idle); }

    // How many awaited accesses were handed to the worker so far: each one is a trip
    // from the caller's thread to the worker and back.
    quint64 roundTrips() const { return m_roundTrips.load(std::memory_order_relaxed); }

private:
    explicit DatabaseQueue(QString label);

    template<typename R, typename J>
    QCoro::Task<R> submitAwaitable(J job)
    {
        m_roundTrips.fetch_add(1, std::memory_order_relaxed);
        // The queue outlives its jobs: its worker runs every job before it stops.
        auto onQueue = [this, job = std::move(job)]() mutable -> R { return job(*this); };
        // The caller goes on while the observations read what the job committed: they
        // deliver after its answer, and the worker's next job still waits for them.
        auto observe = [this] { afterJob(); };
        OnWorker<R, decltype(onQueue), decltype(observe)> trip(m_worker, std::move(onQueue), std::move(observe));
        co_return co_await std::move(trip);
    }

    template<typename F>
    static auto readIn(Database& db, F& job) -> std::invoke_result_t<F&, Database&>
    {
        if (db.inTransaction())
            return job(db);
        return runInTransaction(db, Transaction::Kind::deferred, job);
    }

    template<typename F>
    static auto writeIn(Database& db, F& job) -> std::invoke_result_t<F&, Database&>
    {
        return runInTransaction(db, Transaction::Kind::immediate, job);
    }

    // The job inside one transaction of that kind, committed when it returns.
    template<typename F>
    static auto runInTransaction(Database& db, Transaction::Kind kind, F& job) -> std::invoke_result_t<F&, Database&>
    {
        Transaction transaction(db, kind);
        if constexpr (std::is_void_v<std::invoke_result_t<F&, Database&>>) {
            job(db);
            transaction.commit();
        } else {
            auto result = job(db);
            transaction.commit();
            return result;
        }
    }

    Database& database();
    void afterJob();
    void addObservation(std::shared_ptr<Observation::State> state);
    void removeObservation(const std::shared_ptr<Observation::State>& state);
    static void assertMayWait();
    static void logObservationFailure(const QString& label, const std::exception& e);

    friend class Observation;

    // Touched on the worker only.
    std::unique_ptr<Database> m_db;
    std::vector<std::shared_ptr<Observation::State>> m_observations;
    bool m_releaseAsked = false;
    std::atomic<quint64> m_roundTrips{0};
    // Last, so that it is destroyed first: its destructor runs the jobs still queued
    // while everything above is alive.
    SerialQueue m_worker;
};

} // namespace qelt
