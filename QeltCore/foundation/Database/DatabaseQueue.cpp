#include "Database/DatabaseQueue.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtCore/QThread>

namespace qelt {

Q_LOGGING_CATEGORY(lcDatabaseQueue, "ru.soluvan.qelt.database")

Observation::Observation(std::shared_ptr<State> state, std::weak_ptr<DatabaseQueue> queue)
    : m_state(std::move(state))
    , m_queue(std::move(queue))
{
}

Observation& Observation::operator=(Observation&& other) noexcept
{
    if (this != &other) {
        cancel();
        m_state = std::move(other.m_state);
        m_queue = std::move(other.m_queue);
    }
    return *this;
}

Observation::~Observation() { cancel(); }

quint64 Observation::reads() const { return m_state ? m_state->reads.load() : 0; }

void Observation::cancel()
{
    if (!m_state)
        return;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->cancelled = true;
        // Deleting the receiver drops any value already posted to it.
        delete std::exchange(m_state->receiver, nullptr);
    }
    if (auto queue = m_queue.lock())
        queue->removeObservation(m_state);
    m_state.reset();
}

std::shared_ptr<DatabaseQueue> DatabaseQueue::make(QString label)
{
    return std::shared_ptr<DatabaseQueue>(new DatabaseQueue(std::move(label)));
}

DatabaseQueue::DatabaseQueue(QString label)
    : m_worker(std::move(label))
{
}

DatabaseQueue::~DatabaseQueue()
{
    // Close on the worker, after every access already queued.
    m_worker.submit([this] {
        m_observations.clear();
        m_db.reset();
    });
}

void DatabaseQueue::install(std::unique_ptr<Database> db)
{
    Q_ASSERT(m_worker.isCurrentThread());
    m_db = std::move(db);
}

Database& DatabaseQueue::database()
{
    if (!m_db)
        throw DatabaseError(21 /* SQLITE_MISUSE */, 21, QStringLiteral("the database is not open"));
    return *m_db;
}

void DatabaseQueue::afterJob()
{
    if (!m_db)
        return;
    // The pages a start read stay in the connection's cache for the session: a worker
    // that idles hands them back (the worker ends before the connection does).
    if (!std::exchange(m_releaseAsked, true))
        SerialQueue::releaseWhenIdle([this] {
            m_releaseAsked = false;
            if (m_db)
                m_db->releaseCachedPages();
        });
    const QSet<QString> changed = m_db->takeCommittedChanges();
    if (changed.isEmpty())
        return;
    if (!m_observations.empty()) {
        // A copy: a delivery cannot add or remove observations here (those are jobs of their own).
        const auto observations = m_observations;
        for (const auto& state : observations) {
            if (state->tables.intersects(changed))
                state->refresh(*m_db);
        }
        // Reads of observers write nothing, so there is nothing new to report.
        m_db->takeCommittedChanges();
    }
    // After the answer and the observers' reads, not inside the commit that made the log long.
    m_db->checkpointIfDue();
}

void DatabaseQueue::addObservation(std::shared_ptr<Observation::State> state)
{
    m_worker.submit([this, state = std::move(state)] {
        {
            std::lock_guard lock(state->mutex);
            if (state->cancelled)
                return;
        }
        m_observations.push_back(state);
        if (m_db)
            state->refresh(*m_db);
    });
}

void DatabaseQueue::removeObservation(const std::shared_ptr<Observation::State>& state)
{
    m_worker.submit([this, state] { std::erase(m_observations, state); });
}

void DatabaseQueue::assertMayWait()
{
    const QCoreApplication* app = QCoreApplication::instance();
    Q_ASSERT_X(!app || QThread::currentThread() != app->thread(), "DatabaseQueue",
               "the main thread awaits database work, it never waits for it");
    if (app && QThread::currentThread() == app->thread())
        qCWarning(lcDatabaseQueue) << "blocking database access on the main thread";
}

void DatabaseQueue::logObservationFailure(const QString& label, const std::exception& e)
{
    qCWarning(lcDatabaseQueue) << label << "observation read failed, retried at the next change:" << e.what();
}

} // namespace qelt
