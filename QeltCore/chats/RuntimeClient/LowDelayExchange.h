#pragma once
// One HTTP/1.1 exchange of an in-memory body over a socket of our own with Nagle's
// algorithm off and the request head and body handed over in one write. Qt's HTTP
// stack never switches Nagle off, and then a request that follows a large one waits
// for the peer's delayed acknowledgement: tens of milliseconds per request, which is
// what a chunked upload is made of (the runtime upload's chunk posts go this way).
// Idle connections are kept per origin for the
// next exchange; one that the server closed meanwhile is replaced once, before any
// byte of its answer came.
//
// A request may also go behind the one in flight to the same origin, on its
// connection (HTTP/1.1 pipelining): the server reads the two in order, so a chunked
// upload keeps one chunk travelling while the answer to the one before comes back.
//
// No proxy (the caller asks lowDelayAllowed first and otherwise uses the network
// manager), no redirect (a 3xx answer is returned as it is), TLS with the system's
// default configuration and the peer verified against the host name, as the network
// manager does. Main thread only.

#include "Api/CancelToken.h"

#include <QtCore/QByteArray>
#include <QtCore/QUrl>
#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

class QNetworkAccessManager;

namespace qelt {

struct LowDelayRequest {
    QUrl url;
    QByteArray method;
    // Without Host and Content-Length, which the exchange writes.
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    std::chrono::milliseconds idleTimeout{20000};
    // Zero: no limit.
    std::chrono::milliseconds wholeTimeout{0};
};

struct LowDelayAnswer {
    int status = 0;
    QByteArray body;
    std::optional<QByteArray> retryAfter;
    std::optional<QByteArray> location;
};

// True when no proxy would carry a request to the URL, neither the manager's own
// nor the application's.
bool lowDelayAllowed(const QUrl& url, const QNetworkAccessManager* manager);

// The answer whatever its status. Throws CancellationError when `cancel` fires and
// APIError transport for a time-out (-1001), a failed connection or TLS handshake,
// or an answer that is not HTTP/1.x (-1011).
QCoro::Task<LowDelayAnswer> lowDelayExchange(LowDelayRequest request, CancelToken cancel = CancelToken());

// The request sent right behind the last exchange in flight to its origin, on the
// same connection, its answer read after that one's; when that one fails or its
// answer closes the connection, this one fails with a lost connection (never sent
// again here). With nothing in flight there it is a plain exchange.
QCoro::Task<LowDelayAnswer> lowDelayBehind(LowDelayRequest request, CancelToken cancel = CancelToken());

// Connections kept for reuse (tests).
int lowDelayIdleConnections();

} // namespace qelt
