#pragma once
// Where the application keeps its files on Linux (the XDG folders).

#include <QtCore/QString>

namespace qelt::AppPaths {

// $XDG_DATA_HOME/qelt: the message database, the outbox and the JSON disk cache.
QString supportDirectory();
// $XDG_CACHE_HOME/qelt: media caches.
QString cachesDirectory();
// $XDG_CONFIG_HOME/qelt: the device preferences.
QString configDirectory();

// Creates the folder and its parents; the folder itself is made private to the
// user (0700). Answers false when it cannot be created.
bool makePrivateDirectory(const QString& path);

} // namespace qelt::AppPaths
