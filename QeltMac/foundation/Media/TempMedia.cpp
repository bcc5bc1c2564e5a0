/*
 * Keeps a private scratch folder for media inside the user's cache folder: makes and checks it,
 * names files in it, copies into it and deletes from it. tempMediaPath and tempMediaURL just build
 * text, while tempMediaDirectory touches the disk and has to succeed before a file is written
 * under such a name. Deletions compare resolved paths, and whatever is forgotten goes by age when
 * the folder is first used.
 */
#include "Media/TempMedia.h"

#include "Support/AppPaths.h"
#include "Support/PrivateFiles.h"

#include <QtCore/QCoreApplication>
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

// The added slash keeps a sibling out: /c/tmp-media2/a does not lie in /c/tmp-media. The folder is
// not within itself either, which removeTempMedia relies on.
bool within(const QString& path, const QString& folder)
{
    return !folder.isEmpty() && path.startsWith(folder + QLatin1Char('/'));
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
    // lstat looks at the link itself, not its target. The user's own folder with the wrong mode
    // gets through here to makePrivateDirectory and is then checked again.
    if (::lstat(native(folder).constData(), &info) == 0 && !isPrivateFolder(folder)) {
        if (S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
            return {};
    }
    if (!AppPaths::makePrivateDirectory(folder) || !isPrivateFolder(folder))
        return {};
    if (purgedFolder != folder) {
        purgedFolder = folder;
        purgeTempMedia(folder, QDateTime::currentSecsSinceEpoch());
    }
    return folder;
}

bool isInTempMedia(const QString& path)
{
    const QString folder = QFileInfo(tempMediaPath()).canonicalFilePath();
    if (folder.isEmpty())
        return false;
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return within(resolved, folder);
}

QUrl tempMediaURL(const QString& prefix, const QString& ext)
{
    return QUrl::fromLocalFile(tempMediaPath() + QLatin1Char('/') + prefix + QLatin1Char('_') + newUuid()
                               + QLatin1Char('.') + ext);
}

QString safeFileName(const QString& name)
{
    QString out = name;
    out.replace(QLatin1Char('/'), QLatin1Char('_'));
    out.replace(QLatin1Char(':'), QLatin1Char('_'));
    out.replace(QChar(0), QLatin1Char('_'));
    // Trimming comes before the dots, so " ..a/b.jpg" ends as "a_b.jpg", while ".." ends empty and
    // becomes "file".
    out = out.trimmed();
    qsizetype dots = 0;
    while (dots < out.size() && out[dots] == u'.')
        ++dots;
    out.remove(0, dots);
    // File names are at most 255 bytes; cut at a whole character, keeping the extension.
    while (QFile::encodeName(out).size() > 255) {
        // One character goes per turn, from before the dot when the extension with its dot is at
        // most 16 units long, otherwise from the end: 300 letters and .jpg shrink to 251 letters
        // and .jpg.
        const qsizetype dot = out.lastIndexOf(QLatin1Char('.'));
        const qsizetype cut = dot > 0 && out.size() - dot <= 16 ? dot - 1 : out.size() - 1;
        qsizetype at = cut;
        // A character outside the basic plane takes two UTF-16 units; stepping back to the first
        // removes both, so no half is left.
        if (at > 0 && out[at].isLowSurrogate())
            --at;
        out.remove(at, cut - at + 1);
    }
    return out.isEmpty() ? QStringLiteral("file") : out;
}

QUrl stagingURL(const QString& name)
{
    const QString root = tempMediaDirectory();
    const QString folder = (root.isEmpty() ? tempMediaPath() : root) + QLatin1Char('/') + newUuid();
    if (!root.isEmpty() && ::mkdir(native(folder).constData(), 0700) == 0)
        ::chmod(native(folder).constData(), 0700);
    return QUrl::fromLocalFile(folder + QLatin1Char('/') + safeFileName(name));
}

void removeTempMedia(const std::optional<QUrl>& url)
{
    if (!url || !url->isLocalFile())
        return;
    const QString folder = QFileInfo(tempMediaPath()).canonicalFilePath();
    if (folder.isEmpty())
        return;
    // Both sides are resolved, so a link inside the folder that points outside it does not lead to
    // a deletion there.
    const QString file = QFileInfo(QDir::cleanPath(url->toLocalFile())).canonicalFilePath();
    if (!within(file, folder))
        return;
    ::unlink(native(file).constData());
    // For a file directly in the media folder the parent is that folder, which is not within
    // itself and so stays.
    const QString parent = QFileInfo(file).absolutePath();
    if (within(parent, folder))
        ::rmdir(native(parent).constData()); // only when empty
}

int purgeTempMedia(const QString& folder, qint64 nowSeconds)
{
    if (folder.isEmpty())
        return 0;
    int removed = 0;
    // Each direct entry goes by its own age: a staging folder with everything in it, so a
    // fresh one still waiting for its file stays.
    const QFileInfoList entries
        = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.filePath();
        struct stat info {};
        // An entry that cannot be read counts as modified now, so it is kept and its unfilled info
        // is not used.
        const qint64 modified = ::lstat(native(path).constData(), &info) == 0 ? qint64(info.st_mtime) : nowSeconds;
        if (nowSeconds - modified <= tempMediaMaxAgeSeconds)
            continue;
        // A link goes itself; what it points to is never touched.
        const bool gone = S_ISDIR(info.st_mode) ? QDir(path).removeRecursively() : ::unlink(native(path).constData()) == 0;
        if (gone)
            ++removed;
    }
    return removed;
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
    // Both statics are made once, on the first call; the exit routine reaches worker without a
    // capture because it is static.
    static SerialQueue worker(QStringLiteral("chat-media"));
    // A picture still decoding when the program quits uses Qt's image threads: it finishes
    // while the application object ends, not after Qt's globals are gone (which hangs the exit).
    static const bool drained = (qAddPostRoutine([] { worker.drain(); }), true);
    Q_UNUSED(drained);
    return worker;
}

} // namespace qelt
