#pragma once
// Bookkeeping of the reports that show an incoming call, on the main thread. Several
// paths may try to show the same call; the concurrent reports of one call form one
// flight, whose outcome is whether any of them showed it. Calls that ended up shown
// are remembered, and other code can wait for the outcome of a flight still open.

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

namespace qelt {

class CallIncomingReports final {
public:
    struct Ticket {
        QString id;  // the call identifier
        QUuid token; // this one report
        friend bool operator==(const Ticket&, const Ticket&) = default;
    };

    // Every begun report must be finished: a waiter waits for the flight's last one.
    CallIncomingReports() = default;
    ~CallIncomingReports();
    CallIncomingReports(const CallIncomingReports&) = delete;
    CallIncomingReports& operator=(const CallIncomingReports&) = delete;

    Ticket begin(const QString& id);
    // The flight's outcome when this was its last pending report, else none.
    std::optional<bool> finish(const Ticket& ticket, bool shown);
    bool isPending(const QString& id) const { return m_flights.contains(id); }
    bool wasShown(const QString& id) const { return m_confirmed.contains(id); }
    // The open flight still ends and tells its waiters, but is not remembered as shown.
    void forget(const QString& id);
    // None when no flight is open, else the open flight's
    // outcome once it ends. Waiters are told in the order they began to wait.
    QCoro::Task<std::optional<bool>> waitForPending(const QString& id);

    struct Waiter;

private:
    struct Flight {
        QSet<QUuid> pending;
        bool shown = false;
        bool forgotten = false;
        std::vector<std::shared_ptr<Waiter>> waiters;
    };

    QHash<QString, Flight> m_flights;
    QSet<QString> m_confirmed;
};

} // namespace qelt
