#include "Cache/JSONDiskCache.h"

#include "Support/AppPaths.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPromise>
#include <QtCore/QSaveFile>
#include <QtCore/QTextBoundaryFinder>

#include <unicode/uchar.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <ctime>
#include <vector>

namespace qelt {

Q_LOGGING_CATEGORY(lcCache, "ru.soluvan.qelt.cache")

namespace fs = std::filesystem;

namespace {

fs::path toFs(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

// Only the key goes to the log: never a value, a token or a path.
void logUnreadable(const QString& key)
{
    qCCritical(lcCache, "%s", qUtf8Printable(QStringLiteral("кэш «%1» не читается — выбрасываем").arg(key)));
}

void logNotWritten(const QString& key, const QString& description)
{
    qCCritical(lcCache, "%s", qUtf8Printable(QStringLiteral("кэш «%1» не записан: %2").arg(key, description)));
}

// The cache holds user data: every folder it makes is private to the user.
bool makePrivateFolder(const QString& path, QString* error)
{
    if (AppPaths::makePrivateDirectory(path))
        return true;
    const int code = errno;
    if (error)
        *error = QString::fromStdString(std::generic_category().message(code));
    return false;
}

// Atomic (a reader sees the old file or the new one, never half of one), 0600.
bool writeAtomically(const QString& path, const QByteArray& data, QString* error)
{
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly)
        && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        && file.write(data) == data.size()
        && file.commit();
    if (!ok) {
        if (error)
            *error = file.errorString().replace(path, QStringLiteral("entry"));
        file.cancelWriting();
    }
    return ok;
}

// The file's identity, size and date, as a save or a redating left them.
struct FileStamp {
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modified = 0;
};

std::optional<FileStamp> fileStamp(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileStamp{quint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool keepsCharacter(char32_t c)
{
    return c == U'-' || c == U'_' || u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC)
        || u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

char32_t firstScalar(QStringView text)
{
    if (text.size() >= 2 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[0], text[1]);
    return text[0].unicode();
}

} // namespace

JSONDiskCache::JSONDiskCache(std::optional<QString> root, int maxFiles, EarlierUncounted earlierUncounted)
    : m_root(root ? std::optional<QString>(QDir::cleanPath(*root)) : std::nullopt)
    , m_maxFiles(maxFiles)
    , m_earlierUncounted(std::move(earlierUncounted))
    , m_lease(m_root ? *m_root + QStringLiteral(".lock") : QString())
    , m_io(QStringLiteral("qelt.json-disk-cache"))
{
    if (m_root)
        m_io.submit([this] {
            loadFolder(QStringLiteral("@public"), std::nullopt);
            readLoneUserFolder();
            // The lease and the sweep of dead processes' unfinished writes (a listing of
            // every folder) come after the reads: before its first change to the disk,
            // this cache only reads, and a sign-in's load asked meanwhile goes first.
            m_io.submit([this] { openDiskOnce(); });
        });
}

JSONDiskCache::~JSONDiskCache() { m_io.drain(); }

std::optional<QString> JSONDiskCache::defaultRoot()
{
    const QString support = AppPaths::supportDirectory();
    if (support.isEmpty())
        return std::nullopt;
    return support + QStringLiteral("/cache_json");
}

JSONDiskCache& JSONDiskCache::disabled()
{
    static JSONDiskCache cache(std::nullopt, maxFiles);
    return cache;
}

QString JSONDiskCache::fileName(const QString& string)
{
    QString name;
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, string);
    qsizetype start = 0;
    for (int count = 0; count < 80 && start < string.size(); ++count) {
        qsizetype end = clusters.toNextBoundary();
        if (end <= start)
            end = string.size();
        const QStringView cluster = QStringView(string).mid(start, end - start);
        if (keepsCharacter(firstScalar(cluster)))
            name += cluster;
        else
            name += QLatin1Char('_');
        start = end;
    }
    const QByteArray digest = QCryptographicHash::hash(string.toUtf8(), QCryptographicHash::Sha256);
    return name + QLatin1Char('-') + QString::fromLatin1(digest.left(6).toHex());
}

// MARK: - Scope and user

JSONDiskCache::Scope JSONDiskCache::scope() const
{
    std::lock_guard guard(m_lock);
    return Scope{m_user, m_sessionGeneration};
}

std::optional<QString> JSONDiskCache::currentUser() const
{
    std::lock_guard guard(m_lock);
    return m_user;
}

void JSONDiskCache::setUser(std::optional<QString> user)
{
    if (user && user->isEmpty())
        user.reset();
    std::lock_guard guard(m_lock);
    if (user == m_user)
        return;
    moveGenerationLocked();
    m_user = std::move(user);
    // Reads answer from memory only: the new user's files are brought in on the queue.
    if (m_user && m_root)
        m_io.submit([this, folder = userFolderLocked(*m_user), generation = m_sessionGeneration] {
            loadFolder(folder, generation);
        });
}

bool JSONDiskCache::isCurrent(const std::optional<QString>& user, quint64 generation) const
{
    std::lock_guard guard(m_lock);
    return isCurrentLocked(user, generation);
}

void JSONDiskCache::moveGenerationLocked()
{
    ++m_sessionGeneration;
    m_unreadable.clear();
    // The in-memory copies may hold answers that never reached the disk (a refused
    // commit, a failed write) and so belong to the sign-in that just ended. Memory
    // is only a copy of the files, so the next sign-in loads the files again.
    // Public entries belong to no sign-in and stay.
    if (!m_root) {
        m_memory.clear();
        return;
    }
    const QString publicPrefix = QStringLiteral("@public/");
    for (auto it = m_memory.begin(); it != m_memory.end();) {
        if (it.key().startsWith(publicPrefix))
            ++it;
        else
            it = m_memory.erase(it);
    }
}

// MARK: - Paths and versions

QString JSONDiskCache::userFolderLocked(const QString& user) const
{
    return fileName(user);
}

QString JSONDiskCache::onDisk(const QString& entry) const
{
    return *m_root + QLatin1Char('/') + entry;
}

std::optional<QString> JSONDiskCache::entryOf(const QString& path) const
{
    if (!m_root || !path.startsWith(*m_root + QLatin1Char('/')))
        return std::nullopt;
    return path.mid(m_root->size() + 1);
}

std::optional<QString> JSONDiskCache::entryFileLocked(const QString& key, const Scope& scope) const
{
    if (m_diskBlocked121 || !m_root || !isCurrentLocked(scope) || !m_user)
        return std::nullopt;
    return userFolderLocked(*m_user) + QLatin1Char('/') + fileName(key) + QStringLiteral(".json");
}

QString JSONDiskCache::volatileKeyLocked(const QString& key) const
{
    return QStringLiteral("@volatile121/") + fileName(m_user.value_or(QString())) + QLatin1Char('/') + fileName(key);
}

quint64 JSONDiskCache::bumpLocked(const QString& versionKey)
{
    ++m_nextFileVersion;
    m_fileVersions.insert(versionKey, m_nextFileVersion);
    return m_nextFileVersion;
}

// MARK: - Reads

std::optional<JSONValue> JSONDiskCache::read(const QString& key)
{
    return read(key, scope());
}

std::optional<JSONValue> JSONDiskCache::read(const QString& key, const Scope& scope)
{
    bool unreadable = false;
    std::optional<Kept> kept;
    {
        std::lock_guard guard(m_lock);
        const std::optional<QString> file = entryFileLocked(key, scope);
        if (!file)
            return std::nullopt;
        unreadable = m_unreadable.remove(*file);
        if (const auto it = m_memory.constFind(*file); it != m_memory.constEnd())
            kept = *it;
    }
    // The loader found the file broken and deleted it; only a reader knows its key.
    if (unreadable)
        logUnreadable(key);
    if (!kept || kept->onDiskOnly)
        return std::nullopt;
    return std::move(kept->value);
}

std::optional<JSONValue> JSONDiskCache::readPublic(const QString& key)
{
    std::lock_guard guard(m_lock);
    if (m_diskBlocked121 || !m_root)
        return std::nullopt;
    const auto it = m_memory.constFind(QStringLiteral("@public/") + fileName(key) + QStringLiteral(".json"));
    if (it == m_memory.constEnd())
        return std::nullopt;
    return it->value;
}

QFuture<void> JSONDiskCache::whenLoaded()
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    m_io.submit([promise] { promise->finish(); });
    return future;
}

std::optional<JSONDiskCache::FolderStamp> JSONDiskCache::folderStamp(const QString& folder)
{
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    const qint64 second = 1000000000;
    return FolderStamp{quint64(st.st_ino), qint64(st.st_mtim.tv_sec) * second + st.st_mtim.tv_nsec,
                       qint64(st.st_ctim.tv_sec) * second + st.st_ctim.tv_nsec};
}

std::vector<JSONDiskCache::FolderFile> JSONDiskCache::listFolder(const QString& root, const QString& folder,
                                                                 bool dated)
{
    std::vector<FolderFile> files;
    std::error_code ec;
    fs::directory_iterator it(toFs(root + QLatin1Char('/') + folder), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const QString name = QFile::decodeName(it->path().filename().c_str());
        std::error_code typeError;
        if (!name.endsWith(QStringLiteral(".json")) || it->is_directory(typeError))
            continue;
        FolderFile file;
        // Sized exactly: a thousand of these names stay as the tables' keys, and a string
        // grown by appends keeps up to twice its length.
        file.path.reserve(folder.size() + 1 + name.size());
        file.path.append(folder).append(QLatin1Char('/')).append(name);
        if (dated)
            dateFile(file, it->path().c_str());
        files.push_back(std::move(file));
    }
    return files;
}

void JSONDiskCache::dateFile(FolderFile& file, const char* nativePath)
{
    struct stat st {};
    if (::stat(nativePath, &st) == 0) {
        file.regular = S_ISREG(st.st_mode);
        file.inode = quint64(st.st_ino);
        file.size = qint64(st.st_size);
        file.modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
}

void JSONDiskCache::readFile(const QString& root, FolderFile& file)
{
    file.read = FolderFile::Read::failed;
    // Plain system calls: a signed-in start waits for a thousand small files, and QFile's
    // looks and buffers cost more than their reads.
    const int fd = ::open(QFile::encodeName(root + QLatin1Char('/') + file.path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    QByteArray bytes;
    bool readable = ::fstat(fd, &st) == 0;
    if (readable) {
        // One byte over the size the file had, so that a file grown since ends in a second read.
        bytes.resize(qsizetype(std::max<off_t>(st.st_size, 0)) + 1);
        qsizetype filled = 0;
        for (;;) {
            if (filled == bytes.size())
                bytes.resize(bytes.size() * 2);
            const ssize_t n = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                readable = false;
            if (n <= 0)
                break;
            filled += n;
        }
        bytes.truncate(filled);
    }
    ::close(fd);
    if (!readable)
        return;
    // An entry is always written as a whole document: an empty file is a write cut
    // short, not a remembered null.
    if (bytes.isEmpty()) {
        file.read = FolderFile::Read::broken;
        return;
    }
    try {
        file.value = JSONValue::fromData(bytes);
        file.read = FolderFile::Read::parsed;
    } catch (const JSONParseError&) {
        file.read = FolderFile::Read::broken;
    } catch (const std::exception&) {
    }
}

void JSONDiskCache::readFiles(const QString& root, std::vector<FolderFile>& files, bool date)
{
    // A signed-in start waits for about a thousand files (one per chat and more): each
    // costs a few system calls (the look at it among them) and a parse, so a few threads
    // share them.
    constexpr std::size_t filesPerThread = 128;
    const std::size_t threads =
        std::clamp<std::size_t>(files.size() / filesPerThread, 1, std::max(1U, std::min(4U, std::thread::hardware_concurrency())));
    const auto readShare = [&root, &files, threads, date](std::size_t share) {
        for (std::size_t i = share; i < files.size(); i += threads) {
            if (date)
                dateFile(files[i], QFile::encodeName(root + QLatin1Char('/') + files[i].path).constData());
            if (files[i].regular)
                readFile(root, files[i]);
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    for (std::size_t share = 1; share < threads; ++share)
        helpers.emplace_back(readShare, share);
    readShare(0);
    for (std::thread& helper : helpers)
        helper.join();
}

void JSONDiskCache::readLoneUserFolder()
{
    {
        std::lock_guard guard(m_lock);
        if (m_user || m_diskBlocked121 || m_pendingWipes != 0)
            return;
    }
    const QDir root(*m_root);
    const QStringList folders = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    QStringList users;
    for (const QString& folder : folders)
        if (!folder.startsWith(u'@'))
            users << folder;
    if (users.size() != 1)
        return;
    const QString folder = users.front();
    std::optional<FolderStamp> stamp = folderStamp(onDisk(folder));
    // Unchanged for longer than a tick of the file system's clock: an entry made, replaced
    // or removed later dates the folder anew, even right after this look. The clock ticks
    // in milliseconds where dates have nanoseconds, else in seconds at most.
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const qint64 second = 1000000000;
    const qint64 tick = stamp && stamp->modified % second != 0 ? second / 10 : 3 * second;
    if (stamp && stamp->modified > qint64(now.tv_sec) * second + now.tv_nsec - tick)
        stamp.reset();
    // Named by the listing, dated and read by the threads that share the files. Anything
    // but a plain file is left to the load: opening it could wait.
    FolderRead read{folder, listFolder(*m_root, folder, false), stamp};
    readFiles(*m_root, read.files, true);
    m_earlyRead = std::move(read);
}

void JSONDiskCache::loadFolder(const QString& folder, std::optional<quint64> generation)
{
    // A user's entries are wanted while the sign-in lasts, the public ones until a clear.
    const auto wanted = [this, generation] {
        return !m_diskBlocked121 && m_pendingWipes == 0 && (!generation || *generation == m_sessionGeneration);
    };
    {
        std::lock_guard guard(m_lock);
        if (!wanted())
            return;
    }
    std::optional<FolderRead> early;
    if (generation && m_earlyRead) {
        early = std::move(m_earlyRead);
        m_earlyRead.reset();
        if (early->folder != folder)
            early.reset();
    }
    std::vector<FolderFile> files;
    if (early && early->stillSince && folderStamp(onDisk(folder)) == early->stillSince) {
        // Nothing made, replaced or removed since the early read listed the folder: its
        // files stand (a file is only ever replaced whole, or dated anew as it was).
        files = std::move(early->files);
        early.reset();
    } else {
        files = listFolder(*m_root, folder);
    }
    // What the early read found counts for every file still the one it read.
    if (early) {
        QHash<QString, FolderFile*> byPath;
        byPath.reserve(qsizetype(early->files.size()));
        for (FolderFile& file : early->files)
            byPath.insert(file.path, &file);
        for (FolderFile& file : files) {
            FolderFile* read = byPath.value(file.path, nullptr);
            if (read && read->regular == file.regular && read->inode == file.inode && read->size == file.size
                && read->modified == file.modified)
                file = std::move(*read);
        }
    }

    for (FolderFile& file : files) {
        {
            std::lock_guard guard(m_lock);
            if (!wanted())
                return;
        }
        if (file.read == FolderFile::Read::unread)
            readFile(*m_root, file);
        if (file.read == FolderFile::Read::failed)
            continue;
        if (file.read == FolderFile::Read::broken) {
            {
                std::lock_guard guard(m_lock);
                if (!wanted())
                    return;
                if (generation)
                    m_unreadable.insert(file.path);
            }
            // Every file change runs on this queue: a value stored meanwhile is
            // written after this deletion and brings its own file back.
            openDiskOnce();
            holdDisk();
            deleteEntryFile(file.path);
            continue;
        }

        // The file as read counts as saved by this queue: a later write of the same value
        // (each start stores every chat's avatar again) only dates it, unless it changed since.
        if (file.inode != 0)
            m_saved.insert(file.path, SavedFile{file.value, file.inode, file.size, file.modified});
        std::lock_guard guard(m_lock);
        if (!wanted())
            return;
        // A value stored or removed since the sign-in began is newer than the file.
        if (!m_removedFiles.contains(file.path) && !m_memory.contains(file.path))
            m_memory.insert(file.path, std::move(file.value));
    }
}

// MARK: - Writes

void JSONDiskCache::write(const QString& key, const JSONValue& value, const Scope& scope)
{
    write(key, value, scope.user, scope.generation);
}

void JSONDiskCache::write(const QString& key, const JSONValue& value, const std::optional<QString>& owner,
                          std::optional<quint64> generation)
{
    store(key, value, owner, generation, std::nullopt);
}

void JSONDiskCache::store(const QString& key, const JSONValue& value, const std::optional<QString>& owner,
                          std::optional<quint64> generation, std::optional<CapturedAuthCommit084> commit,
                          QByteArray text)
{
    storeEntry(key, value, owner, generation, std::move(commit), std::move(text), false);
}

void JSONDiskCache::writeUncounted(const QString& key, const JSONValue& value, const std::optional<QString>& owner,
                                   std::optional<quint64> generation)
{
    storeEntry(key, value, owner, generation, std::nullopt, {}, true);
}

void JSONDiskCache::storeEntry(const QString& key, const JSONValue& value, const std::optional<QString>& owner,
                               std::optional<quint64> generation, std::optional<CapturedAuthCommit084> commit,
                               QByteArray text, bool uncounted)
{
    DiskWrite write;
    {
        std::lock_guard guard(m_lock);
        if (!owner || (generation && *generation != m_sessionGeneration) || !m_user || *m_user != *owner
            || m_diskBlocked121 || !m_root)
            return;
        QString file = userFolderLocked(*owner) + QLatin1Char('/') + fileName(key) + QStringLiteral(".json");
        // The name the memory holds already, shared: a start stores every chat's avatar
        // again, and each name made anew would be kept beside it by the versions.
        if (const auto known = m_memory.constFind(file); known != m_memory.cend())
            file = known.key();
        m_memory.insert(file, value);
        m_removedFiles.remove(file);
        const quint64 version = bumpLocked(file);
        write = DiskWrite{.value = value, .file = file, .commit = std::move(commit), .generation = m_sessionGeneration,
                          .owner = *owner, .version = version, .updateMemoryAfter = false, .maxFiles = m_maxFiles,
                          .key = key, .text = std::move(text), .uncounted = uncounted};
    }
    submitDiskWrite(std::move(write));
}

void JSONDiskCache::writePublic(const QString& key, const JSONValue& value)
{
    QString file;
    quint64 version = 0;
    {
        std::lock_guard guard(m_lock);
        if (m_diskBlocked121 || !m_root)
            return;
        file = QStringLiteral("@public/") + fileName(key) + QStringLiteral(".json");
        m_memory.insert(file, value);
        version = bumpLocked(file);
    }
    m_io.submit([this, file, version, value] {
        {
            std::lock_guard guard(m_lock);
            if (versionLocked(file) != version || m_diskBlocked121)
                return;
        }
        QByteArray data;
        try {
            data = value.encoded();
        } catch (const std::exception&) {
            return;
        }
        openDiskOnce();
        holdDisk();
        if (makePrivateFolder(*m_root, nullptr))
            makePrivateFolder(*m_root + QStringLiteral("/@public"), nullptr);
        m_saved.remove(file);
        writeAtomically(onDisk(file), data, nullptr);
    });
}

void JSONDiskCache::submitDiskWrite(DiskWrite write)
{
    m_io.submit([this, write = std::move(write)] { runDiskWrite(write); });
}

bool JSONDiskCache::stampOf(const QString& file, SavedFile& saved)
{
    const std::optional<FileStamp> stamp = fileStamp(file);
    if (!stamp)
        return false;
    saved.inode = stamp->inode;
    saved.size = stamp->size;
    saved.modified = stamp->modified;
    return true;
}

bool JSONDiskCache::redated(const QString& file, const SavedFile& saved)
{
    // Anything else that wrote the file (another process, a hand) changed its inode,
    // size or date: it is then saved again.
    const QString path = onDisk(file);
    const std::optional<FileStamp> before = fileStamp(path);
    if (!before || before->inode != saved.inode || before->size != saved.size || before->modified != saved.modified)
        return false;
    if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0) != 0)
        return false;
    SavedFile now = saved;
    if (!stampOf(path, now) || now.inode != saved.inode)
        return false;
    m_saved.insert(file, std::move(now));
    return true;
}

JSONDiskCache::Kept JSONDiskCache::Kept::onDisk()
{
    Kept kept{JSONValue()};
    kept.onDiskOnly = true;
    return kept;
}

std::optional<JSONValue> JSONDiskCache::valueOf(const Kept& kept, const QString& entry) const
{
    if (!kept.onDiskOnly)
        return kept.value;
    FolderFile file{.path = entry};
    readFile(*m_root, file);
    if (file.read != FolderFile::Read::parsed)
        return std::nullopt;
    return std::move(file.value);
}

QByteArray JSONDiskCache::digestOf(const QByteArray& text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Sha256);
}

void JSONDiskCache::keepOnDiskOnly(const DiskWrite& write, QByteArray digest)
{
    if (digest.isEmpty()) {
        try {
            digest = digestOf(write.value.encoded());
        } catch (const std::exception&) {
            return;
        }
    }
    {
        std::lock_guard guard(m_lock);
        // A store, a removal or a switch since has its own copy, or none.
        if (m_sessionGeneration != write.generation || m_user != write.owner
            || versionLocked(write.file) != write.version || m_diskBlocked121)
            return;
        const auto it = m_memory.find(write.file);
        if (it == m_memory.end() || it->onDiskOnly)
            return;
        *it = Kept::onDisk();
    }
    if (const auto saved = m_saved.find(write.file); saved != m_saved.end()) {
        saved->value = JSONValue();
        saved->digest = std::move(digest);
    }
}

void JSONDiskCache::runDiskWrite(const DiskWrite& write)
{
    // A value equal to the one this queue last saved to the file, while the file is
    // still as that save left it, is not encoded and saved again (a list load stores
    // an unchanged list of thousands of chats): the file is only dated now, which keeps
    // its place among the newest for the trim.
    std::optional<SavedFile> same;
    if (const auto saved = m_saved.find(write.file); saved != m_saved.end()
        && (saved->digest.isEmpty() ? saved->value == write.value
                                    : !write.text.isEmpty() && saved->digest == digestOf(write.text))) {
        // The record takes the value the memory now holds: the equal one read from the
        // disk (a kept list of a thousand chats, about 1 MiB) would live on beside it.
        if (saved->digest.isEmpty())
            saved->value = write.value;
        same = *saved;
    }
    // An entry beside the limit is never evicted, so its date does not matter: while its
    // file still holds the value, nothing on the disk changes but a missing marker.
    if (same && write.uncounted) {
        if (const std::optional<FileStamp> now = fileStamp(onDisk(write.file));
            now && now->inode == same->inode && now->size == same->size && now->modified == same->modified) {
            markUncounted(write.file);
            return;
        }
        same.reset();
    }
    QByteArray data;
    bool encoded = false;
    const auto encode = [&] {
        if (!write.text.isEmpty()) {
            data = write.text;
            encoded = true;
            return true;
        }
        try {
            data = write.value.encoded();
            encoded = true;
        } catch (const Error& e) {
            logNotWritten(write.key, e.description());
        }
        return encoded;
    };
    if (!same && !encode())
        return;

    // An answer that was never written must not outlive its write: drop the
    // in-memory copy this write put there, unless a newer one has replaced it.
    const auto forgetUnwritten = [this, &write] {
        if (!write.updateMemoryAfter && versionLocked(write.file) == write.version)
            m_memory.remove(write.file);
    };

    // Taken before the cache lock: the commit's check may itself ask the cache.
    std::shared_ptr<AuthCommitLease084> lease;
    if (write.commit) {
        try {
            lease = write.commit->acquire();
        } catch (...) {
            std::lock_guard guard(m_lock);
            forgetUnwritten();
            return;
        }
    }

    const QString folder = write.file.left(write.file.lastIndexOf(QLatin1Char('/')));
    const auto stillCurrent = [this, &write] {
        return m_sessionGeneration == write.generation && m_user == write.owner
            && versionLocked(write.file) == write.version && !m_diskBlocked121;
    };
    {
        std::lock_guard guard(m_lock);
        if (!stillCurrent()) {
            forgetUnwritten();
            return;
        }
    }
    // The file is written without the lock: every file change runs on this queue,
    // so none can come between the check and the write, and a store, removal or
    // switch that comes meanwhile has its own job behind this one.
    openDiskOnce();
    holdDisk();
    QString error;
    if (!makePrivateFolder(*m_root, &error) || !makePrivateFolder(onDisk(folder), &error)) {
        logNotWritten(write.key, error);
        return;
    }
    if (!(same && redated(write.file, *same))) {
        m_saved.remove(write.file);
        if (!encoded && !encode())
            return;
        if (!writeAtomically(onDisk(write.file), data, &error)) {
            logNotWritten(write.key, error);
            return;
        }
        if (SavedFile saved{.value = write.value}; stampOf(onDisk(write.file), saved))
            m_saved.insert(write.file, std::move(saved));
    }
    if (write.updateMemoryAfter) {
        std::lock_guard guard(m_lock);
        if (stillCurrent())
            m_memory.insert(write.file, write.value);
    }
    if (write.key == chatsKey)
        keepOnDiskOnly(write, encoded ? digestOf(data) : same->digest);
    if (write.uncounted)
        markUncounted(write.file);
    else
        trim(folder, write.maxFiles, write.file);
    lease.reset();
}

QSet<QString>& JSONDiskCache::uncountedOf(const QString& folder)
{
    if (const auto known = m_uncounted.find(folder); known != m_uncounted.end())
        return *known;
    QSet<QString>& paths = m_uncounted[folder];
    QFile list(onDisk(folder) + QStringLiteral(".uncounted"));
    if (!list.open(QIODevice::ReadOnly))
        return paths;
    const QList<QByteArray> lines = list.readAll().split('\n');
    list.close();
    bool stale = false;
    for (const QByteArray& line : lines) {
        if (line.isEmpty())
            continue;
        const QString name = QString::fromUtf8(line);
        const QString path = sharedPath(folder + QLatin1Char('/') + name);
        // Only a plain name of this folder's entry files; anything else is dropped.
        if (paths.contains(path) || name.contains(QLatin1Char('/')) || !name.endsWith(QStringLiteral(".json"))
            || !QFileInfo::exists(onDisk(path)))
            stale = true;
        else
            paths.insert(path);
    }
    if (stale) {
        QByteArray data;
        for (const QString& path : std::as_const(paths))
            data += QStringView(path).mid(folder.size() + 1).toUtf8() + '\n';
        openDiskOnce();
        holdDisk();
        writeAtomically(list.fileName(), data, nullptr);
    }
    return paths;
}

QString JSONDiskCache::sharedPath(const QString& path) const
{
    const auto saved = m_saved.constFind(path);
    return saved == m_saved.cend() ? path : saved.key();
}

void JSONDiskCache::markUncounted(const QString& entryFile)
{
    const qsizetype slash = entryFile.lastIndexOf(QLatin1Char('/'));
    const QString folder = entryFile.left(slash);
    QSet<QString>& paths = uncountedOf(folder);
    if (paths.contains(entryFile))
        return;
    openDiskOnce();
    holdDisk();
    QFile list(onDisk(folder) + QStringLiteral(".uncounted"));
    if (!list.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    list.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (list.write(QStringView(entryFile).mid(slash + 1).toUtf8() + '\n') > 0)
        paths.insert(sharedPath(entryFile));
}

void JSONDiskCache::deleteEntryFile(const QString& entryFile)
{
    m_saved.remove(entryFile);
    forgetFile(entryFile);
    std::error_code ec;
    fs::remove(toFs(onDisk(entryFile)), ec);
    const qsizetype slash = entryFile.lastIndexOf(QLatin1Char('/'));
    if (const auto known = m_uncounted.find(entryFile.left(slash)); known != m_uncounted.end())
        known->remove(entryFile);
}

void JSONDiskCache::FolderFiles::put(const QString& name, fs::file_time_type date)
{
    forget(name);
    byDate.emplace(date, name);
    dates.insert(name, date);
}

void JSONDiskCache::FolderFiles::forget(const QString& name)
{
    const auto known = dates.constFind(name);
    if (known == dates.cend())
        return;
    byDate.erase({*known, name});
    dates.erase(known);
}

void JSONDiskCache::forgetFile(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (const auto files = m_folderFiles.find(path.left(slash)); files != m_folderFiles.end())
        files->forget(path.mid(slash + 1));
}

bool JSONDiskCache::evictKnown(const QString& folder, FolderFiles& files, std::size_t keep)
{
    // An entry written after the trim began has a new file: never evicted by it.
    quint64 startedAt = 0;
    {
        std::lock_guard guard(m_lock);
        startedAt = m_nextFileVersion;
    }
    while (std::size_t(files.dates.size()) > keep) {
        const auto [date, name] = *files.byDate.begin();
        const QString path = folder + QLatin1Char('/') + name;
        // The oldest known must still be as this queue knows it; else the folder is listed.
        std::error_code dateError;
        const fs::file_time_type now = fs::last_write_time(toFs(onDisk(path)), dateError);
        if (dateError == std::errc::no_such_file_or_directory) {
            files.forget(name);
            continue;
        }
        if (dateError || now != date)
            return false;
        {
            std::lock_guard guard(m_lock);
            if (m_diskBlocked121 || versionLocked(path) > startedAt)
                return true;
            m_memory.remove(path);
            bumpLocked(path);
        }
        holdDisk();
        m_saved.remove(path);
        std::error_code removeError;
        fs::remove(toFs(onDisk(path)), removeError);
        files.forget(name);
    }
    return true;
}

void JSONDiskCache::trim(const QString& folder, int limit, const QString& written)
{
    const std::size_t keep = std::size_t(std::max(limit, 0));
    // Listing the folder costs a stat per file, and a full folder would be listed on every
    // write: once listed, the files this queue knows of are trimmed by their dates, the
    // written one the newest.
    constexpr int listEvery = 64;
    if (const auto known = m_folderFiles.find(folder); known != m_folderFiles.end() && ++known->writes < listEvery) {
        std::error_code dateError;
        const fs::file_time_type date = fs::last_write_time(toFs(onDisk(written)), dateError);
        if (!dateError) {
            known->put(written.mid(folder.size() + 1), date);
            if (evictKnown(folder, *known, keep))
                return;
        }
    }
    m_folderFiles.remove(folder);

    struct Item {
        QString name;
        fs::file_time_type modified;
    };
    // An entry written after the listing began has a new file: never evicted by it.
    quint64 listedAt = 0;
    {
        std::lock_guard guard(m_lock);
        listedAt = m_nextFileVersion;
    }
    std::vector<Item> items;
    std::error_code ec;
    fs::directory_iterator it(toFs(onDisk(folder)), ec);
    if (ec)
        return;
    bool dated = true;
    // Entries beside the limit, by the folder's list (or, written by a build before the
    // lists, by their owner's judgement of the name).
    const QSet<QString>& uncounted = uncountedOf(folder);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            return;
        const QString name = QFile::decodeName(it->path().filename().c_str());
        if (uncounted.contains(folder + QLatin1Char('/') + name) || (m_earlierUncounted && m_earlierUncounted(name)))
            continue;
        std::error_code timeError;
        fs::file_time_type modified = it->last_write_time(timeError);
        if (timeError) {
            modified = fs::file_time_type::min();
            dated = false;
        }
        items.push_back({name, modified});
    }
    if (ec)
        return;
    // What stays, known from here on; a folder with a file of unknown date is listed again.
    const auto remember = [this, &folder, dated](const std::vector<Item>& listed, std::size_t from,
                                                 const QSet<QString>& gone) {
        if (!dated)
            return;
        FolderFiles& files = m_folderFiles[folder];
        for (std::size_t i = from; i < listed.size(); ++i)
            if (!gone.contains(listed[i].name))
                files.put(listed[i].name, listed[i].modified);
    };
    if (items.size() <= keep) {
        remember(items, 0, {});
        return;
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.modified < b.modified; });
    const std::size_t evict = items.size() - keep;
    std::vector<QString> evicted;
    QSet<QString> evictedNames;
    {
        std::lock_guard guard(m_lock);
        if (m_diskBlocked121)
            return;
        for (std::size_t i = 0; i < evict; ++i) {
            const QString path = folder + QLatin1Char('/') + items[i].name;
            if (versionLocked(path) > listedAt)
                continue;
            m_memory.remove(path);
            bumpLocked(path);
            evicted.push_back(path);
            evictedNames.insert(items[i].name);
        }
    }
    remember(items, 0, evictedNames);
    if (evicted.empty())
        return;
    holdDisk();
    for (const QString& path : evicted) {
        m_saved.remove(path);
        std::error_code removeError;
        fs::remove(toFs(onDisk(path)), removeError);
    }
}

// MARK: - Removal and wipe

void JSONDiskCache::remove(const QString& key)
{
    removeEntry(key, std::nullopt);
}

bool JSONDiskCache::removeEntry(const QString& key, const std::optional<Scope>& scope)
{
    std::lock_guard guard(m_lock);
    if (scope && !isCurrentLocked(*scope))
        return false;
    const std::optional<QString> file = entryFileLocked(key, Scope{m_user, m_sessionGeneration});
    if (file) {
        m_memory.remove(*file);
        m_removedFiles.insert(*file);
    }
    bumpLocked(file ? *file : volatileKeyLocked(key));
    if (file) {
        // Queued, not skipped by a later version: a later store writes its own file
        // after this deletion, and one that never reaches the disk must not bring
        // the removed file back.
        m_io.submit([this, path = *file] { removeFile(path); });
    }
    return true;
}

void JSONDiskCache::removeFile(const QString& file)
{
    {
        std::lock_guard guard(m_lock);
        if (m_diskBlocked121)
            return;
    }
    openDiskOnce();
    holdDisk();
    deleteEntryFile(file);
}

void JSONDiskCache::clear()
{
    {
        std::lock_guard guard(m_lock);
        ++m_sessionGeneration;
        m_memory.clear();
        m_removedFiles.clear();
        m_unreadable.clear();
        m_fileVersions.clear();
        m_user.reset();
        if (!m_root)
            return;
        // Until the wipe has run, the cache behaves as after a successful one:
        // writes are held in memory and queued behind it, reads never touch the disk.
        m_diskBlocked121 = false;
        ++m_pendingWipes;
    }
    m_io.submit([this] { wipe(); });
}

void JSONDiskCache::wipe()
{
    openDiskOnce();
    holdDisk();
    m_saved.clear();
    m_uncounted.clear();
    m_folderFiles.clear();
    std::error_code ec;
    fs::remove_all(toFs(*m_root), ec);
    std::lock_guard guard(m_lock);
    --m_pendingWipes;
    // Nothing there to delete is as good as deleted; anything else leaves files we
    // can no longer vouch for, so the disk stays shut until a wipe succeeds.
    if (ec && ec != std::errc::no_such_file_or_directory) {
        m_diskBlocked121 = true;
        // What was stored since the clear would only have gone to a shut disk.
        m_memory.clear();
    }
}

void JSONDiskCache::openDisk()
{
    // The root's parent holds the lease's lock file. A missing parent means there is
    // nothing to sweep, but the lease must be held before this cache writes anything.
    const QString parent = QFileInfo(*m_root).path();
    if (!QFileInfo::exists(parent) && !AppPaths::makePrivateDirectory(parent))
        return;
    m_lease.acquire([this] { sweepLeftovers(); });
}

void JSONDiskCache::openDiskOnce()
{
    if (!m_lease.isHeld())
        openDisk();
}

void JSONDiskCache::sweepLeftovers()
{
    // Runs only while no other live process holds the lease: every temporary of an
    // atomic save found now was left by a process that died in the middle of one.
    const QDir root(*m_root);
    for (const QString& folder : root.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        const int removed = AppPaths::removeSaveTemporaries(root.filePath(folder), QStringLiteral(".+\\.json"));
        if (removed > 0)
            qCInfo(lcCache) << "removed" << removed << "unfinished entry writes";
    }
}

void JSONDiskCache::setDiskHookForTesting(std::function<void()> hook)
{
    std::lock_guard guard(m_lock);
    m_diskHook = std::move(hook);
}

void JSONDiskCache::holdDisk()
{
    std::function<void()> hook;
    {
        std::lock_guard guard(m_lock);
        hook = m_diskHook;
    }
    if (hook)
        hook();
}

// MARK: - Revisions

std::optional<JSONDiskCache::EntryRevision121> JSONDiskCache::readRevisioned(const QString& key, const Scope& scope)
{
    std::lock_guard guard(m_lock);
    if (!isCurrentLocked(scope))
        return std::nullopt;
    const std::optional<QString> file = entryFileLocked(key, scope);
    const quint64 version = versionLocked(file ? *file : volatileKeyLocked(key));
    if (!file)
        return EntryRevision121{key, std::nullopt, volatileKeyLocked(key), scope, version};
    const QString path = onDisk(*file);
    return EntryRevision121{key, path, path, scope, version};
}

bool JSONDiskCache::writeRevisioned(const std::optional<JSONValue>& value, const EntryRevision121& revision,
                                    std::optional<CapturedAuthCommit084> commit, const CancellationCheck& isCancelled)
{
    // Asked before the lock: the check belongs to the caller and may take locks of its own.
    if (isCancelled && isCancelled())
        return false;
    DiskWrite write;
    {
        std::lock_guard guard(m_lock);
        // The tables know a file by its place under the root; a revision names its whole path.
        const std::optional<QString> entry = revision.file ? entryOf(*revision.file) : std::nullopt;
        if (revision.file && !entry)
            return false;
        const QString& versionKey = entry ? *entry : revision.versionKey;
        if (!isCurrentLocked(revision.scope) || versionLocked(versionKey) != revision.version)
            return false;
        if (!value)
            return true;
        if (!entry) {
            bumpLocked(versionKey);
            return true;
        }
        const QString& file = *entry;
        m_memory.insert(file, *value);
        m_removedFiles.remove(file);
        const quint64 version = bumpLocked(file);
        write = DiskWrite{.value = *value, .file = file, .commit = std::move(commit),
                          .generation = revision.scope.generation, .owner = revision.scope.user.value_or(QString()),
                          .version = version, .updateMemoryAfter = false, .maxFiles = m_maxFiles, .key = revision.key};
    }
    submitDiskWrite(std::move(write));
    return true;
}

std::optional<JSONDiskCache::Kept> JSONDiskCache::keptChats(const Scope& scope, ChatsSnapshot114& snapshot)
{
    bool unreadable = false;
    std::optional<Kept> kept;
    {
        std::lock_guard guard(m_lock);
        if (!isCurrentLocked(scope))
            return std::nullopt;
        const std::optional<QString> file = entryFileLocked(chatsKey, scope);
        if (!file)
            return std::nullopt;
        unreadable = m_unreadable.remove(*file);
        if (const auto it = m_memory.constFind(*file); it != m_memory.constEnd()) {
            snapshot = ChatsSnapshot114{JSONValue(), onDisk(*file), scope, versionLocked(*file)};
            kept = *it;
        }
    }
    if (unreadable)
        logUnreadable(chatsKey);
    return kept;
}

QFuture<std::optional<JSONDiskCache::ChatsSnapshot114>> JSONDiskCache::readChatsSnapshot114(const Scope& scope)
{
    auto promise = std::make_shared<QPromise<std::optional<ChatsSnapshot114>>>();
    QFuture<std::optional<ChatsSnapshot114>> future = promise->future();
    promise->start();
    ChatsSnapshot114 snapshot;
    std::optional<Kept> kept = keptChats(scope, snapshot);
    if (!kept || !kept->onDiskOnly) {
        if (kept)
            snapshot.value = std::move(kept->value);
        promise->addResult(kept ? std::optional(std::move(snapshot)) : std::nullopt);
        promise->finish();
        return future;
    }
    // About 0.3 MiB of text: read and parsed here, not on the caller's (often the window's)
    // thread. The entry is looked up again, as a write queued before may have replaced it.
    m_io.submit([this, scope, promise] {
        ChatsSnapshot114 snapshot;
        const std::optional<Kept> kept = keptChats(scope, snapshot);
        const std::optional<QString> entry = kept ? entryOf(snapshot.file) : std::nullopt;
        std::optional<JSONValue> value = entry ? valueOf(*kept, *entry) : std::nullopt;
        if (value)
            snapshot.value = std::move(*value);
        promise->addResult(value ? std::optional(std::move(snapshot)) : std::nullopt);
        promise->finish();
    });
    return future;
}

void JSONDiskCache::writeChatsSnapshot114(const JSONValue& value, const ChatsSnapshot114& snapshot,
                                          std::optional<CapturedAuthCommit084> commit)
{
    DiskWrite write;
    {
        std::lock_guard guard(m_lock);
        const std::optional<QString> file = entryOf(snapshot.file);
        if (!file || !isCurrentLocked(snapshot.scope) || versionLocked(*file) != snapshot.version
            || m_removedFiles.contains(*file))
            return;
        // A list its file alone holds is that of the snapshot's version, which the check above holds to.
        const auto it = m_memory.constFind(*file);
        if (it == m_memory.constEnd() || (!it->onDiskOnly && !(it->value == snapshot.value)))
            return;
        const quint64 version = bumpLocked(*file);
        if (!snapshot.scope.user)
            return;
        // Memory keeps the old list until the file is written (updateMemoryAfter).
        write = DiskWrite{.value = value, .file = *file, .commit = std::move(commit),
                          .generation = snapshot.scope.generation, .owner = *snapshot.scope.user, .version = version,
                          .updateMemoryAfter = true, .maxFiles = m_maxFiles, .key = chatsKey};
    }
    submitDiskWrite(std::move(write));
}

void JSONDiskCache::drain() { m_io.drain(); }

} // namespace qelt
