#include "Shell/DefaultsWatcher.h"

#include "Support/AppPaths.h"

#include <QtCore/QFileInfo>

namespace qelt {

DefaultsWatcher::DefaultsWatcher(const QString& filePath, QObject* parent)
    : QObject(parent)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    // The store makes its folder on its own queue; the watch cannot wait for that.
    if (!filePath.isEmpty() && AppPaths::makePrivateDirectory(folder))
        m_watcher.addPath(folder);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &DefaultsWatcher::changed);
}

} // namespace qelt
