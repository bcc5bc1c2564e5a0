#pragma once
// The diagnostics screen's model: the path and the last lines of the local call log,
// for the user to copy and send to the developers.

#include "CallHistory/CallDiagnosticsPort.h"

#include <QCoro/QCoroTask>

namespace qelt {

class CallDiagnosticsStore final : public CallDiagnosticsPort {
    Q_OBJECT

public:
    explicit CallDiagnosticsStore(CallLog& log, QObject* parent = nullptr);

    const CallLog::Snapshot& snapshot() const override { return m_snapshot; }
    bool loading() const override { return m_loading; }
    QString pathText() const override;
    QString tailText() const override;
    void requestLoad() override;

    // Flushes the log, then takes its last lines. Never fails: no file gives no path,
    // an unreadable one an empty tail.
    QCoro::Task<void> load();

private:
    void setLoading(bool loading);

    CallLog& m_log;
    CallLog::Snapshot m_snapshot;
    bool m_loading = true;
};

} // namespace qelt
