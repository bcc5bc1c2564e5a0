#pragma once
// Requests bound to one signed-in owner and one token generation. They go
// straight to the transport with the bearer of that generation, check the owner
// before and after the exchange, and never refresh, remember or end anything.

#include "Api/APIClient.h"
#include "Api/OwnerSession.h"
#include "Push/ClientVersion068.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>

namespace qelt {

// Requests of the client's own reports and of the device's push registration,
// over the API client. A light handle: a call keeps only the client, never the
// handle, so a temporary handle may be awaited.
class OwnerRequests {
public:
    explicit OwnerRequests(APIClient& api) : m_api(api) {}

    // The owner of the present sign-in as the client version report binds it.
    QCoro::Task<std::optional<ClientVersionSession068>> ownerSessionSnapshot() const;

    // POST "/app/client-version". Throws CancellationError when the owner moved or
    // the generation has no token, the broker's or transport's failure unchanged,
    // APIError.http for a status outside 200-299.
    QCoro::Task<void> reportClientVersion(ClientVersion068 version, ClientVersionSession068 expectedSession,
                                          TaskContext ctx = {}) const;

    // A request the runtime client prepared, sent for the current owner; a session
    // bound to `ctx` must stay current. Throws as reportClientVersion.
    QCoro::Task<void> optionalRuntimeRequest071(APIRequest request, TaskContext ctx = {}) const;
    // The same request with the answer's body as JSON (null when it is none): the
    // runtime client reads its flags from it.
    QCoro::Task<JSONValue> optionalRuntimeAnswer071(APIRequest request, TaskContext ctx = {}) const;

    // DELETE "/devices" with {"fcmToken": token} and the given bearer; no session or
    // owner check. Best effort: the answer and any failure are dropped, and the call
    // always completes.
    QCoro::Task<void> retireDeviceRegistration(QString fcmToken, QString bearer,
                                                           TaskContext ctx = {}) const;

private:
    APIClient& m_api;
};

} // namespace qelt
