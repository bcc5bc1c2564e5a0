/*
 * Repairs file addresses in messages being read, on copies, leaving the stored ones as they are.
 * The message-level method picks the owner's pending messages and passes each attachment to the
 * second one, which compares paths as text first and goes to the file system only when they fit. A
 * check that fails gives the attachment back unchanged.
 */
#include "ChatStore/ChatStore.h"

#include <QtCore/QFile>
#include <QtCore/QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qelt {

namespace {

// The 8-4-4-4-12 hexadecimal form, in either case.
std::optional<QUuid> uuidOf(const QString& text)
{
    if (text.size() != 36)
        return std::nullopt;
    for (int i = 0; i < 36; ++i) {
        const QChar c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != u'-' : !(c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

// Only ENOENT counts as missing: a path that cannot be looked at for another reason, such as
// EACCES, is treated as still there. A dangling symbolic link also counts as there, since it is
// not followed.
bool isMissing(const QString& path)
{
    struct stat st {};
    return ::fstatat(AT_FDCWD, QFile::encodeName(path).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

// Closes the descriptor at the end of its scope, so the early returns below need no close. Not
// copyable, since two owners would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }

private:
    int m_fd;
};

} // namespace

ChatMessage ChatStore::rebasedIfOwnPending(const ChatMessage& message, const std::optional<QString>& owner) const
{
    // Without a known owner no message can be told to be the user's own, so it stays as stored.
    if (!owner || owner->isEmpty() || message.senderId != *owner || !message.isPending())
        return message;
    ChatMessage out = message;
    for (Attachment& attachment : out.attachments)
        attachment = rebasedOutboxAttachment(attachment);
    return out;
}

// A stored address names the app's data container by its id. When the app comes back
// in a new container, the files of its pending messages moved along with the outbox
// folder; the address moves to the current folder only when nothing of the old one is
// left and the file is a regular file in the very outbox folder we opened.
Attachment ChatStore::rebasedOutboxAttachment(const Attachment& attachment) const
{
    if (!attachment.url.startsWith(Attachment::localFilePrefix))
        return attachment;
    const QString path = *attachment.localPath();
    if (!path.startsWith(u'/') || path.contains(QChar(0)) || path.contains(u'%') || path.contains(u'\\'))
        return attachment;
    const QStringList p = path.split(u'/');
    const QStringList o = m_outboxDir.split(u'/');
    const qsizetype n = p.size();
    // The parts are counted from the end, so the depth above "Containers" may vary. For
    // "/var/mobile/Containers/Data/Application/ID/Library/Application Support/qelt/chat_outbox/f",
    // n is 12, the id is p[6] and p[0] is the empty text before the first slash. At least 10 parts
    // keep n - 9 at 1 or more.
    if (o.size() != n - 1 || n < 10)
        return attachment;
    for (qsizetype i = 1; i < n; ++i) {
        if (p[i].isEmpty() || p[i] == u"." || p[i] == u"..")
            return attachment;
    }
    if (p[n - 9] != u"Containers" || p[n - 8] != u"Data" || p[n - 7] != u"Application" || p[n - 5] != u"Library"
        || p[n - 4] != u"Application Support" || p[n - 3] != u"qelt" || p[n - 2] != u"chat_outbox")
        return attachment;
    const auto stale = uuidOf(p[n - 6]);
    const auto current = uuidOf(o[n - 6]);
    // Compared as UUIDs, so the same id in another letter case is not taken for a new container.
    if (!stale || !current || *stale == *current)
        return attachment;
    // The id is the one part that may differ; `o` lacks just the file name, so equal indexes name
    // the same level.
    for (qsizetype i = 0; i < n - 1; ++i) {
        if (i != n - 6 && p[i] != o[i])
            return attachment;
    }
    const auto identity = outboxIdentity();
    if (!identity)
        return attachment;
    // The first n - 5 parts end with the id, so the whole old container must be gone, not just the
    // file.
    if (!isMissing(path) || !isMissing(QStringList(p.mid(0, n - 5)).join(u'/')))
        return attachment;
    const Descriptor folder(
        ::open(QFile::encodeName(m_outboxDir).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!folder.isOpen() || ::fstat(folder.get(), &st) != 0
        || PrivateFiles::FolderIdentity{st.st_dev, st.st_ino} != *identity)
        return attachment;
    // Looked up inside the folder just verified, so the file found belongs to that folder even if
    // its path changes meanwhile.
    const Descriptor file(
        ::openat(folder.get(), QFile::encodeName(p[n - 1]).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!file.isOpen() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return attachment;
    Attachment out = attachment;
    out.url = Attachment::localFileURL(m_outboxDir + u'/' + p[n - 1]);
    return out;
}

} // namespace qelt
