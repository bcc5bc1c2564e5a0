/*
 * Reads, replaces and removes whole files through POSIX calls, turning a failed call into a
 * PrivateFileError with the step and its error code. Both public reads share one size-limited
 * reader and differ in how they answer a missing file. A write fills a temporary beside the target
 * and renames it into place, so whoever opens the path finds the old content or the new, never a
 * part.
 */
#include "Support/PrivateFile.h"

#include "Support/AppPaths.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qelt {

QString PrivateFileError::description() const
{
    return QStringLiteral("%1: %2").arg(m_step, QString::fromLocal8Bit(std::strerror(m_code)));
}

namespace PrivateFile {

namespace {

[[noreturn]] void fail(const char* step, int code)
{
    throw PrivateFileError(QString::fromLatin1(step), code);
}

// Closes the descriptor on every way out, including the throws of fail(), which has its error code
// by value before the close can change errno.
struct FD {
    int fd = -1;
    ~FD()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// A rename changes the folder's entries, so it is sure to survive a power loss only once the
// folder itself is synced.
void syncFolder(const QByteArray& folder)
{
    FD dir{::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd < 0 || ::fsync(dir.fd) != 0)
        fail("sync folder", errno);
}

} // namespace

std::optional<Status> status(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        if (errno == ENOENT)
            return std::nullopt;
        fail("stat", errno);
    }
    return Status{S_ISREG(st.st_mode), S_ISLNK(st.st_mode), qint64(st.st_size)};
}

namespace {

std::optional<QByteArray> readFile(const QString& path, qint64 maxBytes, bool missingIsNone)
{
    // O_NONBLOCK: a FIFO planted in place of the file must not hang the worker.
    FD file{::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0) {
        if (missingIsNone && errno == ENOENT)
            return std::nullopt;
        fail("open", errno);
    }
    struct stat st {};
    // Asked of the open descriptor, not the path, so the item checked is the one read.
    if (::fstat(file.fd, &st) != 0)
        fail("stat", errno);
    if (!S_ISREG(st.st_mode))
        fail("open", EINVAL);
    if (st.st_size > maxBytes)
        fail("read", EFBIG);
    // Read straight into a buffer of the file's size (a chunk body in one call, not
    // sixteen and their copies); a file that grows meanwhile is read on in steps, and
    // never held beyond maxBytes and one step.
    constexpr qsizetype step = 16384;
    // The spare byte lets an unchanged file reach its end without growing the buffer: for 100
    // bytes, a read fills 100 of 101, and the next, asking for 1, returns 0.
    QByteArray bytes(qsizetype(st.st_size) + 1, Qt::Uninitialized);
    qsizetype done = 0;
    for (;;) {
        if (done == bytes.size())
            bytes.resize(done + step);
        const ssize_t got = ::read(file.fd, bytes.data() + done, size_t(bytes.size() - done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail("read", errno);
        }
        if (got == 0)
            break;
        done += got;
        if (done > maxBytes)
            fail("read", EFBIG);
    }
    bytes.truncate(done);
    return bytes;
}

} // namespace

QByteArray read(const QString& path, qint64 maxBytes)
{
    // With false an absent file throws, so the optional holds a value here.
    return *readFile(path, maxBytes, false);
}

std::optional<QByteArray> readIfPresent(const QString& path, qint64 maxBytes)
{
    return readFile(path, maxBytes, true);
}

void write(const QString& path, const QByteArray& bytes, Sync sync)
{
    const QByteArray target = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    // mkostemp creates with O_EXCL and mode 0600: never an existing item, never through a link.
    QByteArray temporary = target + ".XXXXXX";
    FD file{::mkostemp(temporary.data(), O_CLOEXEC)};
    if (file.fd < 0)
        fail("create", errno);
    // The code is passed in because unlink may overwrite errno before the throw.
    auto abandon = [&](const char* step, int code) {
        ::unlink(temporary.constData());
        fail(step, code);
    };
    if (::fchmod(file.fd, 0600) != 0)
        abandon("chmod", errno);
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t put = ::write(file.fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            abandon("write", errno);
        }
        done += put;
    }
    // Synced before the rename, so that the final name does not reach the disk ahead of the
    // content.
    if (sync == Sync::durable && ::fsync(file.fd) != 0)
        abandon("sync", errno);
    if (::rename(temporary.constData(), target.constData()) != 0)
        abandon("rename", errno);
    // A failure here throws although the new content already stands under the final name.
    if (sync == Sync::durable)
        syncFolder(folder);
}

void remove(const QString& path)
{
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        fail("remove", errno);
}

void makeFolder(const QString& path)
{
    if (!AppPaths::makePrivateDirectory(path))
        fail("make folder", errno != 0 ? errno : EACCES);
}

} // namespace PrivateFile
} // namespace qelt
