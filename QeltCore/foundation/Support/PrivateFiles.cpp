/*
 * Creates and copies files that only their owner can read, and checks that a folder is equally
 * closed. System-call failures come back as false. Bytes from memory go through PrivateFile, whose
 * errors are caught here, while a copy works on descriptors, in the kernel or through a buffer
 * emptied by writeAll.
 */
#include "Support/PrivateFiles.h"

#include "Support/PrivateFile.h"

#include <QtCore/QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qelt {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

bool writeAll(int fd, const char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        // A write may take fewer bytes: if 4 of 10 go, the next asks for 6 from data + 4.
        const ssize_t wrote = ::write(fd, data + done, size_t(size - done));
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += wrote;
    }
    return true;
}

bool isPrivateFolder(const QString& path)
{
    struct stat info {};
    if (::lstat(native(path).constData(), &info) != 0)
        return false;
    // Mode 0700 passes; 0750 leaves 050 under the mask and fails.
    return S_ISDIR(info.st_mode) && !S_ISLNK(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

bool writePrivateFile(const QString& path, const QByteArray& bytes)
{
    try {
        // A new file is wanted: whatever is there, a link included, stays as it is.
        if (PrivateFile::status(path))
            return false;
        PrivateFile::write(path, bytes, PrivateFile::Sync::atomicOnly);
        return true;
    } catch (const PrivateFileError&) {
        return false;
    }
}

bool copyPrivateFile(const QString& source, const QString& target)
{
    Descriptor in;
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before fstat could refuse it.
    in.fd = ::open(native(source).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in.fd < 0)
        return false;
    struct stat info {};
    if (::fstat(in.fd, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    Descriptor out;
    out.fd = ::open(native(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out.fd < 0)
        return false;
    // The umask can strip bits from the mode given to open, but not from fchmod's.
    bool ok = ::fchmod(out.fd, 0600) == 0;
    // The kernel copies without the data passing through here where it can.
    bool kernel = true;
    while (ok) {
        ssize_t moved = -1;
        if (kernel) {
            moved = ::copy_file_range(in.fd, nullptr, out.fd, nullptr, size_t(1) << 30, 0);
            if (moved < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                // Null offsets make the kernel advance both file positions, so the buffered loop
                // continues where it stopped.
                kernel = false;
                continue;
            }
        } else {
            static constexpr size_t chunk = 1 << 20;
            QByteArray buffer(chunk, Qt::Uninitialized);
            moved = ::read(in.fd, buffer.data(), chunk);
            if (moved > 0 && !writeAll(out.fd, buffer.constData(), moved))
                moved = -1;
        }
        if (moved < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
        } else if (moved == 0) {
            break;
        }
    }
    // Close comes first so that it runs after a failure too; it can itself report a write error.
    ok = ::close(out.fd) == 0 && ok;
    // Keeps the destructor from closing a number that may already be reused.
    out.fd = -1;
    if (!ok)
        ::unlink(native(target).constData());
    return ok;
}

} // namespace qelt
