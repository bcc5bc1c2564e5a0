#pragma once
// Tells when the device preferences file changed on disk, whoever wrote it: the
// stand-in for the preferences' change notification.

#include <QtCore/QFileSystemWatcher>
#include <QtCore/QObject>
#include <QtCore/QString>

namespace qelt {

class DefaultsWatcher : public QObject {
    Q_OBJECT
public:
    // The file is replaced atomically on every write, so its folder is watched.
    explicit DefaultsWatcher(const QString& filePath, QObject* parent = nullptr);

Q_SIGNALS:
    void changed();

private:
    QFileSystemWatcher m_watcher;
};

} // namespace qelt
