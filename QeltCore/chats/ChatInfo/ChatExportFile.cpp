/*
 * Prepares a private folder, replaces the exports in it with one new text file, and copies a
 * finished file to a place of the caller's choosing. Both writers go through QSaveFile, so a
 * failed run leaves no half-written file under the final name.
 */
#include "ChatInfo/ChatExportFile.h"

#include "ChatStore/PrivateFiles.h"
#include "Support/AppPaths.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

namespace qelt {

namespace {

// Exports are named "VAMO — <title> — <date>.txt".
const QString exportPattern = QStringLiteral("VAMO — .*\\.txt");

bool isPlainName(const QString& name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(0));
}

} // namespace

QString ChatExportFile::folder() { return AppPaths::cachesDirectory() + QStringLiteral("/chat_export"); }

std::optional<QString> ChatExportFile::write(const QString& folder, const QString& fileName, const QString& text)
{
    if (folder.isEmpty() || !isPlainName(fileName))
        return std::nullopt;
    // Drops a trailing slash, with which lstat would follow a symbolic link and report the
    // directory behind it.
    const QString clean = QDir::cleanPath(folder);
    struct stat st {};
    if (::lstat(QFile::encodeName(clean).constData(), &st) == 0) {
        // A folder that does not exist yet skips this check and is left to makeFolder.
        if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            return std::nullopt;
    }
    if (!PrivateFiles::makeFolder(clean).isEmpty())
        return std::nullopt;
    // Must come before the write: a new export whose name fits the pattern would otherwise be
    // deleted too.
    AppPaths::removeFilesMatching(clean, exportPattern);
    AppPaths::removeSaveTemporaries(clean, exportPattern);

    const QString path = clean + u'/' + fileName;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit())
        return std::nullopt;
    return path;
}

bool ChatExportFile::saveCopy(const QString& source, const QString& destination)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 16);
        // An empty chunk before the end means a read error; a 150000-byte file arrives as 65536,
        // 65536 and 18928 bytes.
        if (chunk.isEmpty() || out.write(chunk) != chunk.size()) {
            out.cancelWriting();
            return false;
        }
    }
    return out.commit();
}

} // namespace qelt
