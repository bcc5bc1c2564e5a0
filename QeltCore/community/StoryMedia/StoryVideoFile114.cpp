/*
 * Puts the bytes of a video into a private file and ties that file to a shared object. write makes
 * the folder and the file and returns the holder; verifyPlayable walks the boxes in memory, has
 * the given check look at the file and marks it validated when both agree. remove, or the
 * destructor through it, takes file and folder away. One mutex guards the two flags; path and size
 * stay as constructed.
 */
#include "StoryMedia/StoryVideoFile114.h"

#include "Support/AppPaths.h"
#include "Support/PrivateFiles.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QUuid>
#include <QtCore/QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace qelt {

QString StoryVideoFile114::parentFolder()
{
    return QDir::tempPath();
}

bool StoryVideoFile114::hasPlayableBoxes(const QByteArray& bytes)
{
    const qint64 total = bytes.size();
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    qint64 at = 0;
    int boxes = 0;
    bool ftyp = false;
    bool moov = false;
    bool mdat = false;
    // A box starts with a 4-byte big-endian size that counts its own header, then a 4-byte type.
    // In 1000 bytes, boxes of 24, 100 and 876 move `at` to 24, 124 and 1000, which ends the walk
    // exactly.
    while (at < total) {
        if (++boxes > maxBoxes || total - at < 8)
            return false;
        qint64 size = qFromBigEndian<quint32>(data + at);
        const QByteArray type(reinterpret_cast<const char*>(data + at + 4), 4);
        qint64 header = 8;
        if (size == 1) {
            if (total - at < 16)
                return false;
            const quint64 large = qFromBigEndian<quint64>(data + at + 8);
            // Compared while still unsigned: a value beyond the qint64 range would turn negative
            // in the cast below.
            if (large > quint64(total))
                return false;
            size = qint64(large);
            header = 16;
        } else if (size == 0) {
            size = total - at; // the last box runs to the end
        }
        // A size smaller than its header, such as a large size of 0, would leave the walk standing
        // still. The upper bound is taken against what is left, so `at` never passes the end.
        if (size < header || size > total - at)
            return false;
        // A box of a bare header, size 8, is stepped over but does not count as present.
        const bool filled = size > header;
        ftyp |= type == "ftyp" && filled;
        moov |= type == "moov" && filled;
        mdat |= type == "mdat" && filled;
        at += size;
    }
    return at == total && ftyp && moov && mdat;
}

std::shared_ptr<StoryVideoFile114> StoryVideoFile114::write(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > maxBytes)
        throw std::runtime_error("story video of no size or too large");
    const QString folder = QDir(parentFolder()).filePath(
        QStringLiteral("story114-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    // mkdir with 0700 itself: no umask widening, and an existing name (or link) fails.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 || !isPrivateFolder(folder))
        throw std::runtime_error("story folder not made");
    const QString path = QDir(folder).filePath(QStringLiteral("story.mp4"));
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    bool ok = fd >= 0 && writeAll(fd, bytes.constData(), bytes.size());
    // close comes first in the expression so that it runs even after a failed write, and its own
    // error counts as a failed write too.
    if (fd >= 0)
        ok = ::close(fd) == 0 && ok;
    if (!ok) {
        QFile::remove(path);
        QDir().rmdir(folder);
        throw std::runtime_error("story video not written");
    }
    return std::shared_ptr<StoryVideoFile114>(new StoryVideoFile114(folder, path, bytes.size()));
}

StoryVideoFile114::~StoryVideoFile114()
{
    remove();
}

void StoryVideoFile114::remove()
{
    std::lock_guard lock(m_mutex);
    if (m_removed)
        return;
    m_removed = true;
    // The file goes first, since rmdir takes only an empty folder.
    QFile::remove(m_path);
    QDir().rmdir(m_folder);
}

bool StoryVideoFile114::removed() const
{
    std::lock_guard lock(m_mutex);
    return m_removed;
}

void StoryVideoFile114::verifyPlayable(const QByteArray& bytes, const PlayableCheck& check)
{
    // The walk in memory comes before the check, so bytes with broken boxes never reach it. An
    // empty check is caught here, as calling it would throw a different error.
    if (!hasPlayableBoxes(bytes) || !check || !check(m_path))
        throw std::runtime_error("story video does not play");
    markValidated115();
}

void StoryVideoFile114::markValidated115()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_validated = true;
}

bool StoryVideoFile114::validatedAsset115() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_validated;
}

} // namespace qelt
