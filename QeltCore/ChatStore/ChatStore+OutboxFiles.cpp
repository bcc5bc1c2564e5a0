/*
 * Copies files into the outbox folder and removes them from it, as jobs on the store's queue. Both
 * directions ask the same path test first: a file already in the outbox is not copied again, and
 * one outside it is not deleted. The path test looks only at text, so deletion also checks the
 * folder on disk against the remembered identity before it removes a name.
 */
#include "ChatStore/ChatStore.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QRegularExpression>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace qelt {

Q_DECLARE_LOGGING_CATEGORY(lcChatStore)

QString ChatStore::sanitisedOutboxName(const QString& name)
{
    // Per character (code point): a Cyrillic letter or an emoji becomes one "_".
    static const QRegularExpression outside(QStringLiteral("[^A-Za-z0-9_.-]"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    QString out = name;
    return out.replace(outside, QStringLiteral("_"));
}

// By components, not by text: "<outbox>_x/f" or "<outbox>/../f" begin with the
// outbox's path but are not in it.
bool ChatStore::isDirectlyInOutbox(const QString& path) const
{
    // A NUL would end the path early in the system calls, which would then act on another name
    // than the one compared here.
    if (!path.startsWith(u'/') || path.contains(QChar(0)))
        return false;
    const QStringList parts = path.split(u'/');
    for (const QString& part : parts) {
        if (part == u"." || part == u"..")
            return false;
    }
    if (parts.last().isEmpty())
        return false;
    // With the outbox "/a/out", the path "/a/out/f" leaves "/a/out" and passes, while "/a/out/d/f"
    // leaves "/a/out/d" and fails.
    return path.left(path.size() - parts.last().size() - 1) == m_outboxDir;
}

QCoro::Task<QString> ChatStore::stashOutboxFile(QString path, std::optional<QString> name)
{
    return m_queue->run([this, path = std::move(path), name = std::move(name)]() -> QString {
        if (isDirectlyInOutbox(path))
            return path;
        const QString base = name ? *name : QFileInfo(path).fileName();
        // The time in front keeps files of the same name apart: "my pic.jpg" becomes the
        // microseconds followed by "_my_pic.jpg".
        const QString target = m_outboxDir + u'/' + QString::number(Date::now().microsecondsSinceEpoch) + u'_'
            + sanitisedOutboxName(base);
        std::error_code error;
        namespace fs = std::filesystem;
        // With no copy options an existing target is an error and is not overwritten. On failure
        // the caller gets the source path back.
        if (!fs::copy_file(fs::path(QFile::encodeName(path).toStdString()),
                           fs::path(QFile::encodeName(target).toStdString()), fs::copy_options::none, error)) {
            qCWarning(lcChatStore) << "copying a file into the outbox failed:" << error.message().c_str();
            return path;
        }
        // Only this user reads what waits in the outbox, whatever the source's mode.
        fs::permissions(fs::path(QFile::encodeName(target).toStdString()), fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::replace, error);
        return target;
    });
}

bool ChatStore::dropOutboxFileNow(const QString& path) const
{
    if (!isDirectlyInOutbox(path))
        return false;
    const auto identity = outboxIdentity();
    if (!identity)
        return false;
    const int folder = ::open(QFile::encodeName(m_outboxDir).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return false;
    bool removed = false;
    struct stat st {};
    // Another folder may by now stand at the same path; device and inode must match before
    // anything in it is touched.
    if (::fstat(folder, &st) == 0 && PrivateFiles::FolderIdentity{st.st_dev, st.st_ino} == *identity) {
        const QByteArray name = QFile::encodeName(path.section(u'/', -1));
        // Opened relative to the checked folder, not by path again. O_NOFOLLOW refuses a symbolic
        // link, and O_NONBLOCK keeps a FIFO without a writer from blocking the queue.
        const int file = ::openat(folder, name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (file >= 0) {
            if (::fstat(file, &st) == 0 && S_ISREG(st.st_mode))
                removed = ::unlinkat(folder, name.constData(), 0) == 0;
            ::close(file);
        }
    }
    ::close(folder);
    return removed;
}

QCoro::Task<void> ChatStore::dropOutboxFile(QString path)
{
    return m_queue->run([this, path = std::move(path)] { dropOutboxFileNow(path); });
}

} // namespace qelt
