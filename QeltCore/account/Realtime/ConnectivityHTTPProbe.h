#pragma once
// The reachability probe: one GET of the service's version address.

#include <QtCore/QUrl>
#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace qelt {

struct ConnectivityProbeResult {
    // The HTTP status of the answer; none when no answer came (refused, time-out, DNS).
    std::optional<int> httpStatus;
    friend bool operator==(const ConnectivityProbeResult&, const ConnectivityProbeResult&) = default;
};

// Runs on the main thread; never throws.
using ConnectivityProbe = std::function<QCoro::Task<ConnectivityProbeResult>()>;

struct ConnectivityHTTPProbe {
    // Fetches the URL without following redirects; gives up after `timeout` and stops
    // reading after `maxBodyBytes` (the status still counts).
    static ConnectivityProbe make(QUrl url, std::chrono::milliseconds timeout, qint64 maxBodyBytes);
};

} // namespace qelt
