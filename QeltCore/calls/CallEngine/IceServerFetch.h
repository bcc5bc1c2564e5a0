#pragma once
// The STUN and TURN servers the server hands out, fetched in the background so that a call
// starting later has them: each attempt races a 4 s limit on the call clock, and a failure,
// a late or an unusable answer is tried again after the next delay, until a usable list
// comes or the delays run out. Until then connections take the configured fallback.

#include "CallEngine/IceConfig.h"
#include "CallPorts/CallClock.h"
#include "Values/JSONValue.h"

#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <QtCore/QObject>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class IceServerFetch : public std::enable_shared_from_this<IceServerFetch> {
public:
    struct Ports {
        std::shared_ptr<CallClock> clock;
        // GET "/calls/ice".
        std::function<QCoro::Task<JSONValue>()> fetch;
        std::function<void(const QString&)> log;
        // Runs one attempt, which the owner counts as its work in flight.
        std::function<void(std::function<QCoro::Task<void>()>)> track;
        // The waits between attempts end with it.
        QObject* context = nullptr;
    };
    explicit IceServerFetch(Ports ports) : m_ports(std::move(ports)) {}

    // The first attempt at once, the next ones after their delays; nothing without a fetch.
    void start() { schedule(0); }
    const std::optional<QList<CallIceServer>>& servers() const { return m_servers; }
    // What a new connection is made with.
    QList<CallIceServer> forConnections() const { return m_servers ? *m_servers : IceConfig::fallback(); }

private:
    void schedule(int attempt);
    static QCoro::Task<void> attempt(std::weak_ptr<IceServerFetch> weak, int attempt);

    const Ports m_ports;
    std::optional<QList<CallIceServer>> m_servers;
};

} // namespace qelt
