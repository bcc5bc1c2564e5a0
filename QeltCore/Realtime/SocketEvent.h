#pragma once
// One realtime event as the socket service publishes it.

#include "Api/APIRequestSession.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>

#include <optional>

namespace qelt {

struct SocketEvent {
    QString name;
    JSONValue data;
    // The API client's request session taken when the connection was opened with
    // SocketService::connect; absent when the service has no API client.
    std::optional<APIRequestSession> originalSession084;

    // Local events of the service itself; both carry null data.
    static inline const QString connected = QStringLiteral("socket:connected");
    static inline const QString disconnected = QStringLiteral("socket:disconnected");

    friend bool operator==(const SocketEvent&, const SocketEvent&) = default;
};

} // namespace qelt
