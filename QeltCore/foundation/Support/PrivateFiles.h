#pragma once
// Files of the user's that nobody else may read or replace: new files of mode 0600
// created exclusively, never written through an existing file or a symbolic link.
// Blocking: call from a worker.

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace qelt {

// A real folder (not a link) of this user's that nobody else can enter.
bool isPrivateFolder(const QString& path);
// Writes a new file with mode 0600 atomically (PrivateFile::write without its syncs);
// false when anything, a symbolic link included, is already at the path.
bool writePrivateFile(const QString& path, const QByteArray& bytes);
// Copies a regular file into a new file of mode 0600; a partial copy is removed.
bool copyPrivateFile(const QString& source, const QString& target);
// Writes every byte to the descriptor, retrying interrupted writes.
bool writeAll(int fd, const char* data, qint64 size);

} // namespace qelt
