/*
 * Makes, checks and removes paths meant for the effective user alone, passing them to the system
 * in the file system's own encoding. Folders are examined by path once made, files through the
 * descriptor that opened them, and a failure comes back in the return value.
 */
#include "ChatStore/PrivateFiles.h"

#include "Support/AppPaths.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace qelt::PrivateFiles {

namespace {

// Reads errno, so it must run before any other call that could change it, such as close().
QString errnoText(const QString& what, const QString& path)
{
    return what + QStringLiteral(" ") + path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

QByteArray native(const QString& path) { return QFile::encodeName(path); }

} // namespace

QString makeFolder(const QString& path)
{
    if (path.isEmpty())
        return QStringLiteral("no folder given");
    const QString clean = QDir::cleanPath(path);
    if (!AppPaths::makePrivateDirectory(clean))
        return errnoText(QStringLiteral("cannot make private"), clean);
    struct stat st {};
    if (::stat(native(clean).constData(), &st) != 0)
        return errnoText(QStringLiteral("cannot examine"), clean);
    if (!S_ISDIR(st.st_mode))
        return clean + QStringLiteral(" is not a folder");
    if (st.st_uid != ::geteuid())
        return clean + QStringLiteral(" belongs to another user");
    return {};
}

QString makeFile(const QString& path)
{
    // Without O_EXCL a file already there is opened too, while O_NOFOLLOW makes a symbolic link as
    // the last part fail. The 0600 applies only to a new file and is cut by the umask, hence the
    // fchmod below.
    const int fd = ::open(native(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errnoText(QStringLiteral("cannot create"), path);
    struct stat st {};
    QString error;
    // fstat judges the file that was opened, even if the path has come to name another one since.
    if (::fstat(fd, &st) != 0)
        error = errnoText(QStringLiteral("cannot examine"), path);
    else if (!S_ISREG(st.st_mode))
        error = path + QStringLiteral(" is not a regular file");
    else if (st.st_uid != ::geteuid())
        error = path + QStringLiteral(" belongs to another user");
    else if ((st.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0)
        error = errnoText(QStringLiteral("cannot make private"), path);
    ::close(fd);
    return error;
}

QString restrictIfPresent(const QString& path)
{
    struct stat st {};
    // lstat finds a dangling link present, so it goes on to makeFile and is refused there instead
    // of passing as missing.
    if (::lstat(native(path).constData(), &st) != 0)
        return errno == ENOENT ? QString() : errnoText(QStringLiteral("cannot examine"), path);
    return makeFile(path);
}

QString makeUniqueFolder(const QString& prefix)
{
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    struct stat st {};
    // The runtime folder must be ours and private; otherwise fall back to the
    // temporary folder, where mkdtemp's unique name and 0700 mode keep others out.
    if (base.isEmpty() || ::stat(native(base).constData(), &st) != 0 || !S_ISDIR(st.st_mode)
        || st.st_uid != ::geteuid() || (st.st_mode & 0077) != 0)
        base = QDir::tempPath();
    // mkdtemp writes the final name over the six X, so it needs a writable buffer of our own.
    QByteArray name = native(base + u'/' + prefix + QStringLiteral("-XXXXXX"));
    if (!::mkdtemp(name.data()))
        return {};
    return QFile::decodeName(name);
}

std::optional<FolderIdentity> identity(const QString& path)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!ok)
        return std::nullopt;
    return FolderIdentity{st.st_dev, st.st_ino};
}

bool removeTree(const QString& path)
{
    std::error_code error;
    // The error_code form reports a failure instead of throwing it; a path that does not exist
    // counts as removed.
    std::filesystem::remove_all(std::filesystem::path(native(path).toStdString()), error);
    return !error;
}

} // namespace qelt::PrivateFiles
