#pragma once
// The version of this client as the server is told it, and the owner session
// the report belongs to.

#include "Push/InstallationPayload077.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>

namespace qelt {

struct ClientVersion068 {
    QString versionName;
    qint64 versionCode = 0;

    // {"platform", "versionName", "versionCode", "channel"}: this desktop client
    // reports its own platform "macos" and the channel "site" it is distributed on.
    JSONValue payload() const
    {
        return JSONValue::object({{QStringLiteral("platform"), rawValue(clientPlatform077)},
                                  {QStringLiteral("versionName"), versionName},
                                  {QStringLiteral("versionCode"), versionCode},
                                  {QStringLiteral("channel"), QStringLiteral("site")}});
    }

    friend bool operator==(const ClientVersion068&, const ClientVersion068&) = default;
};

// An owner session: the disk cache's user, the broker's generation and the
// cache's generation, captured together.
struct ClientVersionSession068 {
    QString ownerID;
    quint64 authenticationRevision = 0;
    quint64 ownershipRevision = 0;

    friend bool operator==(const ClientVersionSession068&, const ClientVersionSession068&) = default;
};

} // namespace qelt
