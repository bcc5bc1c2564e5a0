#pragma once
// The connectivity verdict of the process, from three kinds of evidence: the
// network path (NetWatch), the realtime socket, and the reachability probe.
//
//   path none                                   -> noInternet
//   socket expected and connected               -> online
//   otherwise, by the latest probe:
//     no probe answer yet                       -> connecting (socket expected) / online
//     an HTTP answer below 500                  -> connecting (socket expected) / online
//     an HTTP answer of 500 or more             -> serviceUnavailable
//     no answer (refused, time-out)             -> vamoUnreachable
//
// A probe runs whenever the verdict needs one and the last is older than the
// tick interval, and at once when the socket drops. In the foreground with
// automatic ticking the verdict is re-evaluated every tick interval.

#include "Realtime/ConnectivityHTTPProbe.h"
#include "Presentation/NetStatus.h"
#include "Values/Date.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace qelt {

class NetWatch;
class SocketService;

class ConnectivityStatus : public QObject {
    Q_OBJECT
public:
    ConnectivityStatus(SocketService* socket, NetWatch* net, std::optional<ConnectivityProbe> probe,
                       std::function<Date()> now, bool automaticallyTicks, std::chrono::milliseconds probeTimeout,
                       std::chrono::milliseconds tickInterval = std::chrono::seconds(20), QObject* parent = nullptr);
    ~ConnectivityStatus() override;

    NetStatus status() const { return m_status; }

    bool socketExpected() const { return m_socketExpected; }
    // On a change: forgets the probe evidence and re-evaluates.
    void setSocketExpected(bool expected);
    // On a change: resets (stores online), forgets the evidence, re-evaluates, and in
    // the foreground with automatic ticking starts the periodic re-evaluation.
    void setForeground(bool foreground);

Q_SIGNALS:
    // Every store, an equal verdict included.
    void statusChanged(qelt::NetStatus status);

private:
    void evaluate();
    void store(NetStatus status);
    void forgetEvidence();
    void startProbe();
    void finishProbe(quint64 revision, ConnectivityProbeResult result);

    QPointer<SocketService> m_socket;
    QPointer<NetWatch> m_net;
    std::optional<ConnectivityProbe> m_probe;
    std::function<Date()> m_now;
    bool m_automaticallyTicks;
    std::chrono::milliseconds m_probeTimeout;
    std::chrono::milliseconds m_tickInterval;

    NetStatus m_status = NetStatus::online;
    bool m_socketExpected = false;
    bool m_foreground = false;
    std::optional<ConnectivityProbeResult> m_evidence;
    Date m_evidenceAt;
    // Bumped whenever evidence is forgotten, so that a probe started before is ignored.
    quint64 m_evidenceRevision = 0;
    std::optional<quint64> m_probeInFlight;
    QTimer m_tick;
};

} // namespace qelt
