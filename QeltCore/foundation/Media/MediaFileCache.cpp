/*
 * Keeps fetched files in one flat folder with no index: a file's name is computed from its
 * address, and the folder listing with each file's times and size is the whole state. A fetch runs
 * from beginPart through Part::write to commit, whose rename makes the file visible under its
 * final name. cachedFile later recomputes that name and refreshes the modification time, which
 * trim reads back as the last use. Failures come back as none, false, zero or an empty list, and
 * an unfinished part removes itself when destroyed.
 */
#include "Media/MediaFileCache.h"

#include "Media/CacheTrim.h"
#include "Support/AppPaths.h"
#include "Support/PrivateFile.h"
#include "Support/PrivateFiles.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QUuid>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qelt {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// This suffix alone separates unfinished files from finished ones: trim and fileNames skip such
// names, and sweepParts takes nothing else.
bool isPart(const QString& name) { return name.endsWith(QLatin1String(".part")); }

// Removes the regular file at `path` (never through a link) when it was last written before
// `beforeMs`; true when it went.
bool removeIfWrittenBefore(const QString& path, qint64 beforeMs)
{
    struct stat info {};
    if (::lstat(native(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // Sub-millisecond digits are dropped: 100 s and 250,999,999 ns give 100,250 ms. The comparison
    // is strict, so a file written in the cutoff millisecond itself stays.
    const qint64 writtenMs = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
    return writtenMs < beforeMs && ::unlink(native(path).constData()) == 0;
}

// "<UUID>.part", the UUID as 8-4-4-4-12 hexadecimal digits in either case.
bool isUuidPart(const QString& name)
{
    static constexpr qsizetype uuidLength = 36;
    // 36 digits and hyphens plus the 5 characters of ".part" make 41. Testing the length first
    // also keeps every index in the loop within the name.
    if (name.size() != uuidLength + 5 || !name.endsWith(QLatin1String(".part")))
        return false;
    for (qsizetype i = 0; i < uuidLength; ++i) {
        const QChar c = name.at(i);
        // Groups of 8-4-4-4-12 put the hyphens at 8, 8+1+4 = 13, 18 and 23.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != QLatin1Char('-'))
                return false;
        } else if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
                     || (c >= QLatin1Char('A') && c <= QLatin1Char('F')))) {
            return false;
        }
    }
    return true;
}

QString extensionOf(const QUrl& url)
{
    const QString path = url.path();
    // Only the last path segment counts, so "/v1.2/photo" has no extension while "/a/pic.JPG"
    // gives "jpg". Without a slash lastIndexOf answers -1, and the + 1 then takes the whole path.
    const QString last = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    const QString ext = last.mid(dot + 1).toLower();
    if (ext.isEmpty() || ext.size() > 5)
        return {};
    for (const QChar c : ext) {
        if (!c.isLetterOrNumber())
            return {};
    }
    return ext;
}

} // namespace

MediaFileCache::MediaFileCache(QString root, qint64 maxBytes)
    : m_root(std::move(root))
    , m_maxBytes(maxBytes)
{
    // A failure here is not reported; beginPart tries to make the folder again.
    if (!m_root.isEmpty() && !isPrivateFolder(m_root))
        AppPaths::makePrivateDirectory(m_root);
}

// Asked afresh on each call, since the folder can vanish or change while this object lives.
bool MediaFileCache::usable() const { return !m_root.isEmpty() && isPrivateFolder(m_root); }

QString MediaFileCache::fileName(const QUrl& url)
{
    // The whole encoded address is hashed, query included, so "?v=1" and "?v=2" on one path are
    // two files. Changing this text or the length kept would orphan the files already stored.
    const QByteArray digest = QCryptographicHash::hash(url.toString(QUrl::FullyEncoded).toUtf8(),
                                                       QCryptographicHash::Sha256)
                                  .toHex()
                                  .left(40);
    const QString ext = extensionOf(url);
    return ext.isEmpty() ? QString::fromLatin1(digest) : QString::fromLatin1(digest) + QLatin1Char('.') + ext;
}

QString MediaFileCache::filePath(const QUrl& url) const { return m_root + QLatin1Char('/') + fileName(url); }

std::optional<QString> MediaFileCache::cachedFile(const QUrl& url) const
{
    if (!url.isValid() || url.isLocalFile() || url.scheme().isEmpty() || !usable())
        return std::nullopt;
    const QString path = filePath(url);
    struct stat info {};
    // An empty file, a link or another user's file is a miss, not an error. The time update below
    // is unchecked: if it fails, the file is still answered and only looks older to trim.
    if (::lstat(native(path).constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()
        || info.st_size <= 0)
        return std::nullopt;
    ::utimensat(AT_FDCWD, native(path).constData(), nullptr, AT_SYMLINK_NOFOLLOW);
    return path;
}

std::unique_ptr<MediaFileCache::Part> MediaFileCache::beginPart(const QUrl& url, const QString& partFolder) const
{
    if (!url.isValid() || url.isLocalFile() || m_root.isEmpty())
        return nullptr;
    // The folder may have been cleared away since.
    if (!usable() && !(AppPaths::makePrivateDirectory(m_root) && usable()))
        return nullptr;
    if (!partFolder.isEmpty() && !isPrivateFolder(partFolder)
        && !(AppPaths::makePrivateDirectory(partFolder) && isPrivateFolder(partFolder)))
        return nullptr;
    const QString target = filePath(url);
    // A fresh UUID gives each writer its own part, so two fetches of one address never mix their
    // bytes; the later commit simply replaces the earlier file.
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString path = partFolder.isEmpty() ? target + QLatin1Char('.') + uuid + QStringLiteral(".part")
                                              : partFolder + QLatin1Char('/') + uuid + QStringLiteral(".part");
    // O_EXCL refuses a name that already exists, so the descriptor always belongs to a file
    // created here. The fchmod afterwards sets the mode to exactly 0600 whatever the umask took
    // away.
    const int fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    ::fchmod(fd, 0600);
    // The part keeps a reference to this cache, which must therefore outlive it.
    return std::unique_ptr<Part>(new Part(*this, path, target, fd));
}

bool MediaFileCache::store(const QString& source, const QUrl& url) const
{
    // Until commit renames the copy, an older file for the address stays in place, so a failed
    // copy loses nothing.
    std::unique_ptr<Part> part = copyToPart(source, url);
    return part && part->commit().has_value();
}

std::unique_ptr<MediaFileCache::Part> MediaFileCache::copyToPart(const QString& source, const QUrl& url) const
{
    std::unique_ptr<Part> part = beginPart(url);
    if (!part)
        return nullptr;
    QFile in(source);
    // Each early return from here on destroys the part, which closes and deletes it.
    if (!in.open(QIODevice::ReadOnly))
        return nullptr;
    struct stat info {};
    // Checked on the open handle, so the file tested is the very one that is read.
    if (::fstat(in.handle(), &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;
    static constexpr qint64 chunk = 1 << 20;
    QByteArray buffer(chunk, Qt::Uninitialized);
    // A source of 2.5 MiB takes writes of 1, 1 and 0.5 MiB; the next read answers 0 and ends the
    // loop.
    for (;;) {
        const qint64 got = in.read(buffer.data(), chunk);
        if (got < 0)
            return nullptr;
        if (got == 0)
            break;
        if (!part->write(buffer.constData(), got))
            return nullptr;
    }
    if (part->size() == 0)
        return nullptr;
    return part;
}

QStringList MediaFileCache::trim(const std::optional<QString>& keeping) const
{
    if (!usable())
        return {};
    DIR* folder = ::opendir(native(m_root).constData());
    if (!folder)
        return {};
    std::vector<CacheTrim::Entry> entries;
    while (const dirent* entry = ::readdir(folder)) {
        const QString name = QFile::decodeName(entry->d_name);
        // Parts are left out of the budget too, so the folder can briefly hold more than the limit
        // while files are being written.
        if (name == QLatin1String(".") || name == QLatin1String("..") || isPart(name))
            continue;
        const QString path = m_root + QLatin1Char('/') + name;
        struct stat info {};
        // Folders (another feature's transfers) and links are none of the cache's files.
        if (::lstat(native(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        const qint64 usedMs = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
        entries.push_back({path, qint64(info.st_size), QDateTime::fromMSecsSinceEpoch(usedMs, Qt::UTC)});
    }
    ::closedir(folder);
    QSet<QString> keep;
    if (keeping)
        keep.insert(*keeping);
    QStringList removed;
    for (const CacheTrim::Entry& victim : CacheTrim::victims(std::move(entries), m_maxBytes, keep)) {
        // Only names really deleted are reported. With root "/c/m" (4 characters), mid(5) turns
        // "/c/m/ab.jpg" into "ab.jpg".
        if (::unlink(native(victim.key).constData()) == 0)
            removed << victim.key.mid(m_root.size() + 1);
    }
    return removed;
}

// Unlike cachedFile this leaves the modification times alone, so listing the folder does not
// disturb the order trim goes by.
QSet<QString> MediaFileCache::fileNames() const
{
    QSet<QString> names;
    if (!usable())
        return names;
    DIR* folder = ::opendir(native(m_root).constData());
    if (!folder)
        return names;
    const uid_t self = ::geteuid();
    while (const dirent* entry = ::readdir(folder)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name == QLatin1String(".") || name == QLatin1String("..") || isPart(name))
            continue;
        struct stat info {};
        // What cachedFile would answer, and nothing else.
        if (::lstat(native(m_root + QLatin1Char('/') + name).constData(), &info) != 0 || !S_ISREG(info.st_mode)
            || info.st_uid != self || info.st_size <= 0)
            continue;
        names.insert(name);
    }
    ::closedir(folder);
    return names;
}

int MediaFileCache::sweepParts(const QDateTime& before) const
{
    if (!usable())
        return 0;
    DIR* folder = ::opendir(native(m_root).constData());
    if (!folder)
        return 0;
    const qint64 beforeMs = before.toMSecsSinceEpoch();
    int removed = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!isPart(name))
            continue;
        if (removeIfWrittenBefore(m_root + QLatin1Char('/') + name, beforeMs))
            ++removed;
    }
    ::closedir(folder);
    return removed;
}

int MediaFileCache::sweepStaleParts(const QString& folder, const QDateTime& started)
{
    DIR* listing = ::opendir(native(folder).constData());
    if (!listing)
        return 0;
    // A start at 10,000,000 ms gives a cutoff of 10,000,000 - 3600 * 1000 = 6,400,000 ms.
    const qint64 staleBeforeMs = started.toMSecsSinceEpoch() - staleSeconds * 1000;
    int looked = 0;
    int removed = 0;
    while (looked < sweptEntries) {
        const dirent* entry = ::readdir(listing);
        if (!entry)
            break;
        const QString name = QFile::decodeName(entry->d_name);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        // Counted before the name is judged, so unrelated entries use up the allowance as well.
        ++looked;
        if (name.startsWith(QLatin1Char('.')) || !isUuidPart(name))
            continue;
        if (removeIfWrittenBefore(folder + QLatin1Char('/') + name, staleBeforeMs))
            ++removed;
    }
    ::closedir(listing);
    return removed;
}

int MediaFileCache::clear() const
{
    if (!usable())
        return 0;
    DIR* folder = ::opendir(native(m_root).constData());
    if (!folder)
        return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const QString path = m_root + QLatin1Char('/') + QFile::decodeName(entry->d_name);
        struct stat info {};
        // Only folders are spared, so parts go too. A part still being written then fails at
        // commit, because its rename no longer finds the file.
        if (::lstat(native(path).constData(), &info) != 0 || S_ISDIR(info.st_mode))
            continue;
        if (::unlink(native(path).constData()) == 0)
            ++removed;
    }
    ::closedir(folder);
    return removed;
}

bool MediaFileCache::claim(const QString& owner) const
{
    if (!usable() || owner.isEmpty())
        return false;
    // Beside the folder rather than in it, so clear and trim never meet the record.
    const QString tag = m_root + QStringLiteral(".owner");
    std::optional<QString> recorded;
    try {
        if (PrivateFile::status(tag))
            recorded = QString::fromUtf8(PrivateFile::read(tag, 4096));
    } catch (const PrivateFileError&) {
        // An unreadable record counts as no owner, which leads to the clearing below.
        recorded.reset();
    }
    if (recorded == owner)
        return true;
    // Cleared before the new owner is written: the other order, if interrupted, could leave the
    // old account's files under the new name.
    clear();
    try {
        PrivateFile::write(tag, owner.toUtf8(), PrivateFile::Sync::atomicOnly);
    } catch (const PrivateFileError&) {
        return false;
    }
    return true;
}

MediaFileCache::Part::Part(const MediaFileCache& cache, QString path, QString target, int fd)
    : m_cache(cache)
    , m_path(std::move(path))
    , m_target(std::move(target))
    , m_fd(fd)
{
}

// After a successful commit the descriptor is -1 and the path empty, so nothing is left to remove.
MediaFileCache::Part::~Part() { discard(); }

void MediaFileCache::Part::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_path.isEmpty())
        ::unlink(native(m_path).constData());
    m_path.clear();
}

bool MediaFileCache::Part::write(const char* data, qint64 size)
{
    // The first failure is final: later writes are refused and commit discards the part, so a file
    // with a gap never reaches the cache.
    if (m_fd < 0 || m_error)
        return false;
    if (!writeAll(m_fd, data, size)) {
        // EIO stands in when errno is 0, because an m_error of 0 means no failure.
        m_error = errno ? errno : EIO;
        return false;
    }
    m_size += size;
    return true;
}

std::optional<QString> MediaFileCache::Part::commit(bool trimAfter)
{
    if (m_fd < 0)
        return std::nullopt;
    // close can report a write error that came late, so it precedes the rename. The descriptor is
    // dropped either way, which keeps discard from closing it twice.
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    if (!closed && !m_error)
        m_error = errno ? errno : EIO;
    // An empty body is no media: cached, it would stand in for the real file forever.
    if (m_error || m_size == 0 || ::rename(native(m_path).constData(), native(m_target).constData()) != 0) {
        discard();
        return std::nullopt;
    }
    // Emptied so that the destructor has no path to delete.
    m_path.clear();
    // The new file is passed as the one to keep, so it survives even when it alone exceeds the
    // budget.
    if (trimAfter)
        m_cache.trim(m_target);
    return m_target;
}

} // namespace qelt
