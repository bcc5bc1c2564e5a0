#pragma once
// The application's import of share jobs: every job the signed-in user's share program
// left becomes pending messages of the local database, with copies of its files in the
// outbox folder, and is removed; the outbox then sends them like typed messages.

#include "Account/User.h"
#include "Share/ShareJobStore.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace qelt {

class ChatStore;
class SerialQueue;

class ShareInbox {
public:
    // The store is read again after every wait; a store that went away ends the import.
    ShareInbox(ShareJobStore jobs, std::function<ChatStore*()> store, SerialQueue& worker)
        : m_jobs(std::move(jobs)), m_store(std::move(store)), m_worker(&worker)
    {
    }

    const ShareJobStore& jobs() const { return m_jobs; }

    // Purges, then imports the user's jobs that no sender holds; the number of messages
    // written. Main thread; the file work runs on the worker, the database work on the
    // store's own. Jobs of another user are kept for that user's next sign-in; a job
    // whose file could not be copied into the outbox keeps what is left for the next call.
    QCoro::Task<int> importPending(std::optional<User> me, Date now) const;

private:
    ShareJobStore m_jobs;
    std::function<ChatStore*()> m_store;
    SerialQueue* m_worker;
};

} // namespace qelt
