/*
 * Keeps temporary media in one private folder under the caches directory: it names files, copies
 * or writes them in, and removes them singly or by age. tempMediaDirectory() is the gate that
 * creates and checks the folder, while tempMediaPath() and tempMediaURL() only build names and
 * touch no disk. stageCopy() chains stagingURL(), which makes a folder per file, with
 * copyPrivateFile(). Removal compares canonical paths, so links and ".." cannot lead it outside
 * the folder.
 */
#include "Media/TempMedia.h"

#include "Support/AppPaths.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUuid>

#include <cerrno>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qelt {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

// The folder must be a real folder of ours that nobody else can enter.
bool isPrivateFolder(const QString& path)
{
    struct stat info {};
    if (::lstat(native(path).constData(), &info) != 0)
        return false;
    // Any group or other permission bit fails the test: 0750 & 077 leaves 050 and is refused, 0700
    // leaves 0 and passes.
    return S_ISDIR(info.st_mode) && !S_ISLNK(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// A plain text comparison, so both paths must already be canonical. The added slash keeps
// "/c/tmp-media2" from counting as inside "/c/tmp-media", and the folder is not within itself.
bool within(const QString& path, const QString& folder)
{
    return !folder.isEmpty() && path.startsWith(folder + QLatin1Char('/'));
}

// Closes the descriptor on every way out. Code that closes it earlier must set `fd` to -1, or the
// destructor would close a number that may by then belong to another file.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool writeAll(int fd, const char* data, qint64 size)
{
    qint64 done = 0;
    // write() may take fewer bytes than asked, so the loop goes on from `done` until all are out;
    // an interrupted call is simply repeated.
    while (done < size) {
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

} // namespace

QString tempMediaPath()
{
    const QString caches = AppPaths::cachesDirectory();
    return caches.isEmpty() ? QString() : caches + QStringLiteral("/tmp-media");
}

QString tempMediaDirectory()
{
    static std::mutex mutex;
    static QString purgedFolder;
    const QString folder = tempMediaPath();
    if (folder.isEmpty())
        return {};
    std::lock_guard lock(mutex);
    // A link or another user's folder is refused before anything is made inside it.
    struct stat info {};
    if (::lstat(native(folder).constData(), &info) == 0 && !isPrivateFolder(folder)) {
        // A folder of ours that is merely too open passes here and goes on to
        // makePrivateDirectory(); the check after that call has the last word.
        if (S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
            return {};
    }
    if (!AppPaths::makePrivateDirectory(folder) || !isPrivateFolder(folder))
        return {};
    // The purge runs once per process for a given folder, and again only if the caches path
    // changes. It runs under the lock, so purgeTempMedia() must not call back into this function.
    if (purgedFolder != folder) {
        purgedFolder = folder;
        purgeTempMedia(folder, QDateTime::currentSecsSinceEpoch());
    }
    return folder;
}

bool isInsideTempMedia(const QString& path)
{
    const QString folder = QFileInfo(tempMediaPath()).canonicalFilePath();
    if (folder.isEmpty())
        return false;
    // canonicalFilePath() is empty for a file that does not exist, so such a path counts as
    // outside.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return within(resolved, folder);
}

QUrl tempMediaURL(const QString& prefix, const QString& ext)
{
    return QUrl::fromLocalFile(tempMediaPath() + QLatin1Char('/') + prefix + QLatin1Char('_') + newUuid()
                               + QLatin1Char('.') + ext);
}

QString stagingName(const QString& name)
{
    QString out = name;
    out.replace(QLatin1Char('/'), QLatin1Char('_'));
    out.replace(QLatin1Char(':'), QLatin1Char('_'));
    out.replace(QChar(0), QLatin1Char('_'));
    out = out.trimmed();
    qsizetype dots = 0;
    // Leading dots go, so the result is neither hidden nor "." or ".."; a name made only of dots
    // ends as "file".
    while (dots < out.size() && out[dots] == u'.')
        ++dots;
    out.remove(0, dots);
    // File names are at most 255 bytes; cut at a whole character, keeping the extension.
    while (QFile::encodeName(out).size() > 255) {
        // Each round drops one character before a short extension, or at the end without one. With
        // 300 letters and ".jpg", the dot is at 300 and the letter at 299 goes, until 251 letters
        // and ".jpg" make 255 bytes.
        const qsizetype dot = out.lastIndexOf(QLatin1Char('.'));
        const qsizetype cut = dot > 0 && out.size() - dot <= 16 ? dot - 1 : out.size() - 1;
        qsizetype at = cut;
        // A low surrogate is the second half of a character, so its first half is removed along
        // with it.
        if (at > 0 && out[at].isLowSurrogate())
            --at;
        out.remove(at, cut - at + 1);
    }
    return out.isEmpty() ? QStringLiteral("file") : out;
}

// Each file gets a folder of its own, so it can keep its readable name without clashing with
// another of the same name. When the root is refused, a URL still comes back but its folder is not
// made, and the later open fails.
QUrl stagingURL(const QString& name)
{
    const QString root = tempMediaDirectory();
    const QString folder = (root.isEmpty() ? tempMediaPath() : root) + QLatin1Char('/') + newUuid();
    if (!root.isEmpty() && ::mkdir(native(folder).constData(), 0700) == 0)
        ::chmod(native(folder).constData(), 0700);
    return QUrl::fromLocalFile(folder + QLatin1Char('/') + stagingName(name));
}

void removeTempMedia(const std::optional<QUrl>& url)
{
    if (!url || !url->isLocalFile())
        return;
    const QString folder = QFileInfo(tempMediaPath()).canonicalFilePath();
    if (folder.isEmpty())
        return;
    const QString file = QFileInfo(QDir::cleanPath(url->toLocalFile())).canonicalFilePath();
    if (!within(file, folder))
        return;
    ::unlink(native(file).constData());
    const QString parent = QFileInfo(file).absolutePath();
    // Takes away the folder stagingURL() made for the file. For a file lying directly in the media
    // folder the parent is that folder itself, which within() rejects, so the root stays.
    if (within(parent, folder))
        ::rmdir(native(parent).constData()); // only when empty
}

int purgeTempMedia(const QString& folder, qint64 nowSeconds)
{
    if (folder.isEmpty())
        return 0;
    int removed = 0;
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        struct stat info {};
        if (::lstat(native(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (nowSeconds - qint64(info.st_mtime) > tempMediaMaxAgeSeconds && ::unlink(native(path).constData()) == 0)
            ++removed;
    }
    const QFileInfoList folders = QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    // rmdir() fails on a folder that still holds something, so those with younger files survive.
    for (const QFileInfo& entry : folders)
        ::rmdir(native(entry.filePath()).constData());
    return removed;
}

// Writes under a temporary name and renames at the end, so a reader never sees a half-written file
// at `path`. The temporary sits in the same folder because rename() cannot cross file systems.
bool writePrivateFile(const QString& path, const QByteArray& bytes)
{
    const QString temporary = path + QStringLiteral(".part-") + newUuid().left(8);
    Descriptor out;
    out.fd = ::open(native(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out.fd < 0)
        return false;
    // fsync() comes before the rename, so the final name is not given to data that failed to reach
    // the disk.
    const bool written = ::fchmod(out.fd, 0600) == 0 && writeAll(out.fd, bytes.constData(), bytes.size())
                         && ::fsync(out.fd) == 0;
    ::close(out.fd);
    out.fd = -1;
    struct stat existing {};
    // rename() would replace what is there; a new file is wanted.
    const bool free = ::lstat(native(path).constData(), &existing) != 0 && errno == ENOENT;
    if (!written || !free || ::rename(native(temporary).constData(), native(path).constData()) != 0) {
        ::unlink(native(temporary).constData());
        return false;
    }
    return true;
}

bool copyPrivateFile(const QString& source, const QString& target)
{
    Descriptor in;
    // O_NONBLOCK keeps the open from hanging on a pipe without a writer; the regular file check
    // below then turns it away.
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
    bool ok = ::fchmod(out.fd, 0600) == 0;
    // The kernel copies without the data passing through here where it can.
    bool kernel = true;
    while (ok) {
        ssize_t moved = -1;
        if (kernel) {
            // Null offsets make the call advance both descriptors' own positions, so if the kernel
            // copy gives up, the read and write branch continues from the same place.
            moved = ::copy_file_range(in.fd, nullptr, out.fd, nullptr, size_t(1) << 30, 0);
            if (moved < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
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
    // close() stands first so that it runs even after a failed copy; its own error, which can
    // report a late write failure, also fails the copy.
    ok = ::close(out.fd) == 0 && ok;
    out.fd = -1;
    // O_EXCL means this call created the target, so removing the partial file cannot hit one that
    // was there before.
    if (!ok)
        ::unlink(native(target).constData());
    return ok;
}

std::optional<QUrl> stageCopy(const QUrl& source)
{
    if (!source.isLocalFile())
        return std::nullopt;
    const QUrl staged = stagingURL(QFileInfo(source.toLocalFile()).fileName());
    if (copyPrivateFile(source.toLocalFile(), staged.toLocalFile()))
        return staged;
    removeTempMedia(staged);
    return std::nullopt;
}

SerialQueue& chatMediaWorker()
{
    static SerialQueue worker(QStringLiteral("chat-media"));
    return worker;
}

} // namespace qelt
