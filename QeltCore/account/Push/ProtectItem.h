#pragma once
// Owner-only permissions and exclusion from backups for the files and folders of
// the installation binding (identifier, report state, login epoch, push journal).

#include <QtCore/QString>

#include <functional>

namespace qelt {

// Marks the open item as excluded from backups; answers 0 or an errno.
using BackupExclusion = std::function<int(int fd)>;

// The freedesktop "user.xdg.robots.backup" attribute. A file system without user
// attributes cannot record the flag, and that is no failure.
int excludeFromBackups(int fd);

// Excludes the item from backups, then sets 0700 (folder) or 0600 (file). Answers 0,
// or the errno of the failing step. A symbolic link is never followed (ELOOP), and an
// item of the other kind is refused (ENOTDIR for a folder, EISDIR or EINVAL for a file).
int protectItem(const QString& path, bool isDirectory, const BackupExclusion& exclude = excludeFromBackups);

} // namespace qelt
