#pragma once
// Folders and files that only this user may read: the message database holds the
// text of every stored message, and the outbox folder copies of files being sent.
// Modes are set explicitly, whatever the umask.

#include <QtCore/QString>

#include <optional>
#include <sys/types.h>

namespace qelt::PrivateFiles {

// Creates the folder and any missing parents, all private (AppPaths), and answers an
// error text, or empty on success. A folder that is not a directory or belongs to
// another user is an error.
QString makeFolder(const QString& path);

// Creates the file when missing (0600) and makes it 0600; the same checks as above.
QString makeFile(const QString& path);
// Makes an existing file 0600; a missing one is fine.
QString restrictIfPresent(const QString& path);

// A new, empty 0700 folder with a unique name under the user's runtime folder
// ($XDG_RUNTIME_DIR) or, without one, the temporary folder; empty on failure.
// Never a fixed name in a folder that other users can write to.
QString makeUniqueFolder(const QString& prefix);

// The device and inode of a directory, opened without following a final symbolic link.
struct FolderIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const FolderIdentity&, const FolderIdentity&) = default;
};
std::optional<FolderIdentity> identity(const QString& path);

// Removes the folder with everything in it; symbolic links inside are removed, not
// followed. Answers false when something could not be removed.
bool removeTree(const QString& path);

} // namespace qelt::PrivateFiles
