/*
 * Loads the tail of the local call log for its page: it flushes the log, takes a snapshot and
 * signals only what differs from the state held.
 */
#include "CallHistory/CallDiagnosticsStore.h"

#include "Support/SharedTask.h"

#include <QtCore/QPointer>

namespace qelt {

CallDiagnosticsStore::CallDiagnosticsStore(CallLog& log, QObject* parent)
    : CallDiagnosticsPort(parent)
    , m_log(log)
{
}

QString CallDiagnosticsStore::pathText() const
{
    return m_snapshot.path ? *m_snapshot.path : noFile;
}

QString CallDiagnosticsStore::tailText() const
{
    return m_snapshot.tail.isEmpty() ? empty : m_snapshot.tail;
}

void CallDiagnosticsStore::requestLoad() { SharedTask::run(load()); }

QCoro::Task<void> CallDiagnosticsStore::load()
{
    QPointer<CallDiagnosticsStore> self(this);
    // Loading starts out true, so the first load signals only its end.
    setLoading(true);
    CallLog& log = m_log;
    co_await log.flush();
    // The store may be destroyed while a wait is suspended, so this is checked after each one
    // before members are touched.
    if (!self)
        co_return;
    CallLog::Snapshot snapshot = co_await log.snapshot(CallLog::diagnosticsTailLines);
    if (!self)
        co_return;
    if (!(snapshot == m_snapshot)) {
        m_snapshot = std::move(snapshot);
        Q_EMIT snapshotChanged();
    }
    setLoading(false);
}

void CallDiagnosticsStore::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged(loading);
}

} // namespace qelt
