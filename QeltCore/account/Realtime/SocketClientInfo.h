#pragma once
// What the client tells the realtime service about itself when it connects.

#include <QtCore/QString>

namespace qelt {

struct SocketClientInfo {
    QString platform;
    QString version;
    QString build;

    friend bool operator==(const SocketClientInfo&, const SocketClientInfo&) = default;
};

} // namespace qelt
