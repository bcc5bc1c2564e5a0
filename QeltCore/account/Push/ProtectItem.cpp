/*
 * Opens the item once and makes every check and change through that descriptor, so the item
 * inspected is the one marked and restricted even if the path is renamed meanwhile.
 */
#include "Push/ProtectItem.h"

#include <QtCore/QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace qelt {

int excludeFromBackups(int fd)
{
    static constexpr char name[] = "user.xdg.robots.backup";
    static constexpr char value[] = "false";
    // Stores the 5 bytes of the text, without the terminating NUL that sizeof counts.
    if (::fsetxattr(fd, name, value, sizeof(value) - 1, 0) == 0)
        return 0;
    const int error = errno;
    return (error == ENOTSUP || error == EOPNOTSUPP) ? 0 : error;
}

int protectItem(const QString& path, bool isDirectory, const BackupExclusion& exclude)
{
    // O_NONBLOCK: opening a FIFO planted in place of a file must not hang.
    const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (isDirectory ? O_DIRECTORY : O_NONBLOCK);
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0)
        return errno;
    struct stat status {};
    int error = 0;
    // The chain stops at the first failure: an item whose exclusion fails keeps its old mode.
    // Errno is copied before close can overwrite it.
    if (::fstat(fd, &status) != 0)
        error = errno;
    else if (isDirectory ? !S_ISDIR(status.st_mode) : !S_ISREG(status.st_mode))
        error = isDirectory ? ENOTDIR : (S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
    else if (const int excluded = exclude(fd); excluded != 0)
        error = excluded;
    else if (::fchmod(fd, isDirectory ? 0700 : 0600) != 0)
        error = errno;
    ::close(fd);
    return error;
}

} // namespace qelt
