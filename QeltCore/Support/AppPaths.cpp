/*
 * Places the application's folders under the standard locations that Qt reports, and creates
 * folders that are closed to other users.
 */
#include "Support/AppPaths.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>

namespace qelt::AppPaths {

namespace {
QString under(QStandardPaths::StandardLocation location)
{
    // An unknown location stays empty instead of becoming "/qelt" at the root;
    // makePrivateDirectory refuses the empty path.
    const QString base = QStandardPaths::writableLocation(location);
    return base.isEmpty() ? QString() : base + QStringLiteral("/qelt");
}
} // namespace

QString supportDirectory() { return under(QStandardPaths::GenericDataLocation); }
QString cachesDirectory() { return under(QStandardPaths::GenericCacheLocation); }
QString configDirectory() { return under(QStandardPaths::GenericConfigLocation); }

bool makePrivateDirectory(const QString& path)
{
    // mkpath also succeeds for an existing folder, whose permissions are then reset as well.
    if (path.isEmpty() || !QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace qelt::AppPaths
