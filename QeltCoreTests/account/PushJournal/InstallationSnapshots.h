#pragma once
// The metadata snapshot the desktop would report, with the app version given.

#include "Push/InstallationPayload077.h"

namespace qelt::test {

inline InstallationSnapshot077 desktopSnapshot(const QString& version = QStringLiteral("2.4.1"))
{
    InstallationSnapshot077 s;
    s.platform = clientPlatform077;
    s.versionName = version;
    s.versionCode = 310;
    s.channel = InstallationSnapshot077::Channel::site;
    s.osVersion = QStringLiteral("6.8.0");
    s.capabilities = {QStringLiteral("clientVersion.v1"), QStringLiteral("installationMetadata.v1")};
    s.camera = InstallationSnapshot077::MediaPermission::unsupported;
    s.microphone = InstallationSnapshot077::MediaPermission::unsupported;
    return s;
}

} // namespace qelt::test
