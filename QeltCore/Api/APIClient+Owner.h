#pragma once
// Requests bound to one signed-in owner and one token generation. They go
// straight to the transport with the bearer of that generation, check the owner
// before and after the exchange, and never refresh, remember or end anything.

#include "Api/APIClient.h"
#include "Push/ClientVersion068.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>

namespace qelt {

// The cache's user and generation with the broker's generation, all read
// together; none when signed out or when the owner moved while it was taken.
std::optional<ClientVersionSession068> ownerSessionSnapshot(APIClient& api);
// The cache's user is still `ownerID` (present) at `ownershipRevision`.
bool ownerStillMatches(const APIClient& api, const QString& ownerID, quint64 ownershipRevision);

// POST "/app/client-version". Throws APIError.cancelled when the owner moved or
// the generation has no token, the broker's or transport's failure unchanged,
// APIError.http for a status outside 200-299.
QCoro::Task<void> reportClientVersion(APIClient& api, ClientVersion068 version,
                                      ClientVersionSession068 expectedSession, TaskContext ctx = {});

// A request the runtime client prepared, sent for the current owner; a session
// bound to `ctx` must stay current. Throws as reportClientVersion.
QCoro::Task<void> optionalRuntimeRequest071(APIClient& api, APIRequest request, TaskContext ctx = {});

// What came of retiring a device's push registration. The caller learns of a
// failure, so a computer that signed out does not silently keep its push token.
struct DeviceRetirement {
    enum class Outcome { retired, refused, failed };
    Outcome outcome = Outcome::failed;
    // The answer's status when the server answered.
    std::optional<qint64> status;
    friend bool operator==(const DeviceRetirement&, const DeviceRetirement&) = default;
};

// DELETE "/devices" with {"fcmToken": token} and the given bearer; no session or
// owner check. Never throws: 2xx is `retired`, another status `refused`, no
// answer `failed`.
QCoro::Task<DeviceRetirement> retireDeviceRegistration(APIClient& api, QString fcmToken, QString bearer,
                                                       TaskContext ctx = {});

} // namespace qelt
