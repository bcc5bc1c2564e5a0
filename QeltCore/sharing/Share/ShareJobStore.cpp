/*
 * Keeps share jobs as folders on disk, each holding its files and a "job.json" record. A share
 * starts in a folder from makeStaging(); create() moves its files into the job folder and writes
 * the record last, so a folder without a readable record is an unfinished or broken job that
 * load() and all() pass over. purge() later clears such folders along with old staging folders and
 * expired jobs. Names that become part of a path go through isPlainName() before a job folder is
 * written, read or removed by id.
 */
#include "Share/ShareJobStore.h"

#include "Support/AppPaths.h"
#include "Support/PrivateFile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QUuid>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace qelt {

namespace {

// A record is a few kilobytes; anything far larger is no record of ours.
constexpr qint64 maxRecordBytes = 16 * 1024 * 1024;

// One path component that names nothing above or beside it.
bool isPlainName(const QString& name)
{
    // Guards the paths built by joining: an empty id would make directory() name the jobs folder
    // itself, and ".." the share root, so remove() could delete far more than one job.
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(0));
}

void removeTree(const QString& path)
{
    // The error_code form does not throw on file system errors: a failed deletion is ignored, and
    // purge() will meet the entry again. remove_all deletes a symbolic link itself, not what it
    // points to.
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
}

// The modification time of the entry itself (no link followed); none when unreadable.
std::optional<Date> modified(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    // Whole seconds become microseconds and the nanoseconds are cut down: 5 s and 7,000,999 ns
    // give 5,007,000 µs.
    return Date::fromMicroseconds(qint64(st.st_mtim.tv_sec) * 1'000'000 + st.st_mtim.tv_nsec / 1000);
}

bool olderThan(Date now, const std::optional<Date>& at, qint64 seconds)
{
    // An entry whose time cannot be read counts as old, so purge() tries to remove it.
    if (!at)
        return true;
    // Strictly more: with a limit of 86,400 s, an entry aged exactly one day stays.
    return now.microsecondsSinceEpoch - at->microsecondsSinceEpoch > seconds * 1'000'000;
}

QStringList entries(const QString& folder)
{
    // Hidden and System are needed to list dot names and entries such as broken links, which
    // purge() would otherwise never see.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

} // namespace

QString ShareJobStore::defaultRoot()
{
    return AppPaths::supportDirectory() + QStringLiteral("/Share");
}

bool ShareJobStore::isUsableRoot(const QString& root)
{
    struct stat st {};
    // lstat describes a link itself, so a link to a folder fails the S_ISDIR test below. Only
    // ENOENT means absent; another error, such as a denied path, makes the root unusable.
    if (::lstat(QFile::encodeName(root).constData(), &st) != 0)
        return errno == ENOENT;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

QString ShareJobStore::makeStaging() const
{
    const QString folder = stagingRoot() + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    PrivateFile::makeFolder(folder);
    return folder;
}

void ShareJobStore::create(const ShareJob& job, const QString& stagingFolder) const
{
    if (!isPlainName(job.id))
        throw PrivateFileError(QStringLiteral("job id"), EINVAL);
    const QString folder = directory(job.id);
    PrivateFile::makeFolder(folder);
    QSet<QString> done;
    for (const ShareJob::Message& m : job.messages)
        for (const ShareJob::File& f : m.files) {
            if (done.contains(f.file))
                continue;
            done.insert(f.file);
            if (!isPlainName(f.file))
                throw PrivateFileError(QStringLiteral("job file name"), EINVAL);
            const QByteArray target = QFile::encodeName(folder + u'/' + f.file);
            struct stat st {};
            // Lets create() be called again after a failure halfway: files moved the first time
            // are no longer in staging and must not be looked for there.
            if (::lstat(target.constData(), &st) == 0)
                continue;
            const QByteArray source = QFile::encodeName(stagingFolder + u'/' + f.file);
            if (::lstat(source.constData(), &st) != 0)
                throw PrivateFileError(QStringLiteral("staged file"), errno);
            // Only regular files travel with a job.
            if (!S_ISREG(st.st_mode))
                throw PrivateFileError(QStringLiteral("staged file"), EINVAL);
            // A rename moves the file without copying its data but works only within one file
            // system, which holds for folders from makeStaging(), as they share the root with the
            // jobs.
            if (std::rename(source.constData(), target.constData()) != 0)
                throw PrivateFileError(QStringLiteral("moving a staged file"), errno);
        }
    // Last on purpose: once the record can be read, all() offers the job for import, so its files
    // must already be in place.
    save(job);
}

void ShareJobStore::save(const ShareJob& job) const
{
    if (!isPlainName(job.id))
        throw PrivateFileError(QStringLiteral("job id"), EINVAL);
    PrivateFile::makeFolder(directory(job.id));
    PrivateFile::write(directory(job.id) + QStringLiteral("/job.json"), job.encoded());
}

std::optional<ShareJob> ShareJobStore::load(const QString& id) const
{
    if (!isPlainName(id))
        return std::nullopt;
    try {
        // A missing, oversized or undecodable record gives none alike; callers cannot tell these
        // apart.
        return ShareJob::decode(PrivateFile::read(directory(id) + QStringLiteral("/job.json"), maxRecordBytes));
    } catch (const Error&) {
        return std::nullopt;
    }
}

std::vector<ShareJob> ShareJobStore::all() const
{
    std::vector<ShareJob> out;
    for (const QString& name : entries(jobsRoot()))
        if (std::optional<ShareJob> job = load(name))
            out.push_back(std::move(*job));
    // Stable, so jobs created at the same microsecond keep the order of the folder listing.
    std::stable_sort(out.begin(), out.end(), [](const ShareJob& a, const ShareJob& b) { return a.createdAt < b.createdAt; });
    return out;
}

void ShareJobStore::remove(const QString& id) const
{
    if (isPlainName(id))
        removeTree(directory(id));
}

void ShareJobStore::dropStaging(const QString& folder) const
{
    // A folder one level below the staging folder, by components: the staging folder
    // itself or a sibling such as "staging-old" is never deleted.
    const QString staging = QDir::cleanPath(stagingRoot());
    // Cleaning resolves ".." before the prefix is compared: with root /r,
    // "/r/staging/a/../../jobs/b" becomes "/r/jobs/b" and is refused.
    const QString given = QDir::cleanPath(folder);
    if (!given.startsWith(staging + u'/'))
        return;
    const QString rest = given.mid(staging.size() + 1);
    // A deeper path such as "a/b" still contains a slash and is refused here.
    if (!isPlainName(rest))
        return;
    removeTree(given);
}

void ShareJobStore::purge(Date now) const
{
    for (const QString& name : entries(stagingRoot())) {
        const QString path = stagingRoot() + u'/' + name;
        if (olderThan(now, modified(path), stagingMaxAge))
            removeTree(path);
    }
    for (const QString& name : entries(jobsRoot())) {
        const QString path = jobsRoot() + u'/' + name;
        const std::optional<ShareJob> job = load(name);
        if (!job) {
            // The day of grace protects a job that create() is still filling, which has files but
            // no record yet.
            if (olderThan(now, modified(path), stagingMaxAge))
                removeTree(path);
        } else if (olderThan(now, job->createdAt, jobMaxAge)) {
            removeTree(path);
        }
    }
}

} // namespace qelt
