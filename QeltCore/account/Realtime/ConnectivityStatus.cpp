/*
 * Turns path, socket and probe news into one stored verdict and announces it. Triggers lead to
 * evaluate, which takes the first source that decides and may start a probe; an accepted result is
 * kept as evidence and leads back to evaluate. A revision number ties a probe to the evidence
 * period it began in.
 */
#include "Realtime/ConnectivityStatus.h"

#include "Realtime/NetWatch.h"
#include "Realtime/SocketService.h"

namespace qelt {

ConnectivityStatus::ConnectivityStatus(SocketService* socket, NetWatch* net, std::optional<ConnectivityProbe> probe,
                                       std::function<Date()> now, bool automaticallyTicks,
                                       std::chrono::milliseconds probeTimeout,
                                       std::chrono::milliseconds tickInterval, QObject* parent)
    : QObject(parent), m_socket(socket), m_net(net), m_probe(std::move(probe)), m_now(std::move(now)),
      m_automaticallyTicks(automaticallyTicks), m_probeTimeout(probeTimeout), m_tickInterval(tickInterval)
{
    m_tick.setInterval(m_tickInterval);
    QObject::connect(&m_tick, &QTimer::timeout, this, &ConnectivityStatus::evaluate);
    if (m_socket) {
        QObject::connect(m_socket, &SocketService::isConnectedChanged, this, [this](bool connected) {
            // A drop is news about the service: ask again at once.
            if (!connected)
                forgetEvidence();
            evaluate();
        });
    }
    if (m_net)
        QObject::connect(m_net, &NetWatch::kindChanged, this, [this] { evaluate(); });
}

ConnectivityStatus::~ConnectivityStatus() = default;

void ConnectivityStatus::setSocketExpected(bool expected)
{
    if (m_socketExpected == expected)
        return;
    m_socketExpected = expected;
    forgetEvidence();
    evaluate();
}

void ConnectivityStatus::setForeground(bool foreground)
{
    if (m_foreground == foreground)
        return;
    m_foreground = foreground;
    forgetEvidence();
    // Clears the verdict of the previous phase; evaluate then stores again, so listeners get two
    // signals.
    store(NetStatus::online);
    evaluate();
    if (m_foreground && m_automaticallyTicks)
        m_tick.start();
    else
        m_tick.stop();
}

void ConnectivityStatus::forgetEvidence()
{
    m_evidence.reset();
    // A running probe keeps the old number, so startProbe can begin a new one without waiting for
    // it.
    ++m_evidenceRevision;
}

void ConnectivityStatus::store(NetStatus status)
{
    m_status = status;
    Q_EMIT statusChanged(status);
}

void ConnectivityStatus::evaluate()
{
    if (m_net && m_net->kind() == NetKind::none) {
        store(NetStatus::noInternet);
        return;
    }
    if (m_socketExpected && m_socket && m_socket->isConnected()) {
        store(NetStatus::online);
        return;
    }
    // With a 20 s interval, evidence from 100 s is fresh at 119 s and stale at 120 s. Stale
    // evidence still decides below until the new answer arrives.
    const bool stale = !m_evidence
        || m_now().microsecondsSinceEpoch - m_evidenceAt.microsecondsSinceEpoch
            >= std::chrono::duration_cast<std::chrono::microseconds>(m_tickInterval).count();
    if (stale)
        startProbe();
    const NetStatus unsure = m_socketExpected ? NetStatus::connecting : NetStatus::online;
    if (!m_evidence) {
        store(unsure);
        return;
    }
    if (!m_evidence->httpStatus)
        store(NetStatus::vamoUnreachable);
    else if (*m_evidence->httpStatus >= 500)
        store(NetStatus::serviceUnavailable);
    else
        store(unsure);
}

void ConnectivityStatus::startProbe()
{
    // An empty m_probeInFlight equals no revision, so this holds back only a second probe of the
    // same revision.
    if (!m_probe || m_probeInFlight == m_evidenceRevision)
        return;
    const quint64 revision = m_evidenceRevision;
    m_probeInFlight = revision;
    // The probe's own time-out may be longer than ours; whichever ends first counts.
    QTimer::singleShot(m_probeTimeout, this, [this, revision] {
        if (m_probeInFlight == revision)
            finishProbe(revision, ConnectivityProbeResult{});
    });
    QCoro::connect((*m_probe)(), this, [this, revision](ConnectivityProbeResult result) {
        if (m_probeInFlight == revision)
            finishProbe(revision, result);
    });
}

void ConnectivityStatus::finishProbe(quint64 revision, ConnectivityProbeResult result)
{
    m_probeInFlight.reset();
    // Reached when evidence was forgotten during the probe and no newer probe has started; the
    // late result is dropped.
    if (revision != m_evidenceRevision)
        return;
    m_evidence = result;
    // Stamped before evaluate, so that the new evidence counts as fresh there and does not set off
    // another probe.
    m_evidenceAt = m_now();
    evaluate();
}

} // namespace qelt
