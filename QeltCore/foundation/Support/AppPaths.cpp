#include "Support/AppPaths.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <iterator>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qelt::AppPaths {

namespace {

constexpr mode_t kPrivate = 0700;

QString under(QStandardPaths::StandardLocation location)
{
    const QString base = QStandardPaths::writableLocation(location);
    return base.isEmpty() ? QString() : base + QStringLiteral("/qelt");
}

QByteArray nativePath(const QString& path) { return QFile::encodeName(path); }

bool isWithin(const QString& path, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QString clean = QDir::cleanPath(folder);
    return path == clean || path.startsWith(clean + QLatin1Char('/'));
}


int flockRetrying(int fd, int operation)
{
    int rc;
    do
        rc = ::flock(fd, operation);
    while (rc != 0 && errno == EINTR);
    return rc;
}

} // namespace

QString supportDirectory() { return under(QStandardPaths::GenericDataLocation); }
QString cachesDirectory() { return under(QStandardPaths::GenericCacheLocation); }
QString configDirectory() { return under(QStandardPaths::GenericConfigLocation); }

QString stateDirectory()
{
    // Qt 6.4 has no location for it: the XDG rule by hand (a relative value is ignored).
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base)) {
        const QString home = QDir::homePath();
        if (home.isEmpty())
            return {};
        base = home + QStringLiteral("/.local/state");
    }
    return QDir::cleanPath(base) + QStringLiteral("/qelt");
}

QString runtimeDirectory()
{
    const QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || QDir::isRelativePath(base))
        return {};
    return QDir::cleanPath(base) + QStringLiteral("/qelt");
}

bool makePrivateDirectory(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString target = QDir::cleanPath(QDir(path).absolutePath());
    const QString ours[] = {supportDirectory(), cachesDirectory(), configDirectory(), stateDirectory(), runtimeDirectory()};
    const auto isOurs = [&ours](const QString& folder) {
        return std::any_of(std::begin(ours), std::end(ours), [&](const QString& o) { return isWithin(folder, o); });
    };
    // From the top down, so that every folder made here is made private before
    // anything is created inside it.
    qsizetype end = 0;
    for (;;) {
        end = target.indexOf(QLatin1Char('/'), end + 1);
        const QString step = end < 0 ? target : target.left(end);
        const bool last = end < 0;
        const QByteArray native = nativePath(step);
        struct stat info {};
        bool exists = ::stat(native.constData(), &info) == 0;
        if (!exists) {
            if (errno != ENOENT)
                return false;
            if (::mkdir(native.constData(), kPrivate) == 0) {
                // The umask may have taken bits away: set the mode outright.
                if (::chmod(native.constData(), kPrivate) != 0)
                    return false;
            } else if (errno != EEXIST || ::stat(native.constData(), &info) != 0) {
                return false;
            } else {
                exists = true; // made meanwhile by someone else
            }
        }
        if (exists) {
            if (!S_ISDIR(info.st_mode))
                return false;
            // Ours and wider (an older build, a umask of 000): narrow it. A parent
            // we cannot narrow does not stop us; the folder itself must be private.
            const bool narrow = (last || isOurs(step)) && (info.st_mode & 07777) != kPrivate;
            if (narrow && ::chmod(native.constData(), kPrivate) != 0 && last)
                return false;
        }
        if (last)
            return true;
    }
}

namespace {

// Removes the entries named by the pattern that are neither folders nor symbolic links
// (hidden and special files too), each told from the listing alone: a cache folder holds
// about a thousand files, and a look at each cost more than the rest of the sweep.
template<typename Candidate>
int removeListedMatching(const QString& folder, const QString& pattern, Candidate candidate)
{
    const QRegularExpression matcher(QRegularExpression::anchoredPattern(pattern));
    int removed = 0;
    std::error_code ec;
    std::filesystem::directory_iterator it(std::filesystem::path(nativePath(folder).toStdString()), ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        const std::filesystem::file_type type = it->symlink_status(typeError).type();
        if (typeError || type == std::filesystem::file_type::directory || type == std::filesystem::file_type::symlink)
            continue;
        const QString name = QFile::decodeName(it->path().filename().c_str());
        if (candidate(name) && matcher.match(name).hasMatch() && QFile::remove(folder + u'/' + name))
            ++removed;
    }
    return removed;
}

} // namespace

int removeFilesMatching(const QString& folder, const QString& pattern)
{
    return removeListedMatching(folder, pattern, [](const QString&) { return true; });
}

int removeSaveTemporaries(const QString& folder, const QString& finalName)
{
    // A temporary's name ends in a dot and six letters or digits.
    return removeListedMatching(folder, QStringLiteral("(?:%1)\\.[A-Za-z0-9]{6}").arg(finalName),
                                [](const QString& name) { return name.size() > 7 && name.at(name.size() - 7) == u'.'; });
}

bool emptyFolder(const QString& folder)
{
    if (folder.isEmpty())
        return true;
    const std::filesystem::path root(nativePath(folder).toStdString());
    std::error_code ec;
    const std::filesystem::file_type type = std::filesystem::symlink_status(root, ec).type();
    if (type == std::filesystem::file_type::not_found)
        return true;
    // Something else in the folder's place holds nothing of ours that could be reached.
    if (ec || type != std::filesystem::file_type::directory)
        return false;
    bool empty = true;
    std::filesystem::directory_iterator it(root, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::error_code removeError;
        // remove_all takes a link as it is, without following it.
        std::filesystem::remove_all(it->path(), removeError);
        if (removeError)
            empty = false;
    }
    return empty && !ec;
}

WriterLease::WriterLease(QString lockFile)
    : m_path(std::move(lockFile))
{
}

WriterLease::~WriterLease()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool WriterLease::acquire(const std::function<void()>& sweep)
{
    if (m_fd >= 0)
        return true;
    const int fd = ::open(nativePath(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (flockRetrying(fd, LOCK_EX | LOCK_NB) == 0 && sweep)
        sweep();
    // Nothing of ours is written before the shared lock is held, so the moment
    // without a lock while it changes from exclusive to shared is harmless.
    if (flockRetrying(fd, LOCK_SH) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

} // namespace qelt::AppPaths
