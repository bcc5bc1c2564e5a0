#pragma once
// One realtime event as the socket service publishes it.

#include "Api/APIRequestSession.h"
#include "Values/JSONFrame.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>

namespace qelt {

struct SocketEvent {
    QString name;
    JSONFrameData data;
    // The API client's request session taken when the connection was opened with
    // SocketService::connect; absent when the service has no API client.
    std::optional<APIRequestSession> originalSession084;

    // Local events of the service itself; these two carry null data.
    static inline const QString connected = QStringLiteral("socket:connected");
    static inline const QString disconnected = QStringLiteral("socket:disconnected");
    // The server refused the token; the data is its reason (null when it gave none).
    static inline const QString refused = QStringLiteral("socket:refused");

    friend bool operator==(const SocketEvent&, const SocketEvent&) = default;
};

// One plain event as it came, still unread: its Socket.IO packet ("2[name, argument]", the
// default namespace, no acknowledgement asked) and the session of its connection. For a
// reader that takes the events off the main thread.
struct SocketFrame {
    QByteArray packet;
    std::optional<APIRequestSession> originalSession084;
};

} // namespace qelt
