/*
 * Copies files into the outbox folder, removes them again, and moves the stored attachment
 * addresses of the owner's own pending messages when the folder's path has changed. Stashing and
 * dropOutboxFile run on the queue, while rebasing and dropOutboxFileNow do their file checks on
 * the calling thread. They share the held identity, the device and inode of the folder: removal
 * and rebasing do nothing without one, or when the path now leads to another directory, so it has
 * to be taken or set first. When a check or a copy fails, callers get back the path or attachment
 * they passed in.
 */
#include "ChatStore/ChatOutboxFolder.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QRegularExpression>
#include <QtCore/QUuid>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace qelt {

Q_DECLARE_LOGGING_CATEGORY(lcChatStore)

std::optional<PrivateFiles::FolderIdentity> ChatOutboxFolder::identity() const
{
    std::lock_guard lock(m_identityLock);
    return m_identity;
}

void ChatOutboxFolder::setIdentity(std::optional<PrivateFiles::FolderIdentity> identity)
{
    std::lock_guard lock(m_identityLock);
    m_identity = identity;
}

void ChatOutboxFolder::takeIdentity()
{
    // The folder is looked up before setIdentity takes the lock, so readers of the identity never
    // wait for the disk.
    setIdentity(PrivateFiles::identity(m_directory));
}

bool ChatOutboxFolder::isCurrent() const
{
    const auto held = identity();
    return held && PrivateFiles::identity(m_directory) == held;
}

// A failed step is only logged and the next one still runs, so the identity is read again from
// whatever then stands at the path.
void ChatOutboxFolder::renew()
{
    if (!PrivateFiles::removeTree(m_directory))
        qCWarning(lcChatStore) << "emptying the outbox folder failed";
    if (const QString error = PrivateFiles::makeFolder(m_directory); !error.isEmpty())
        qCWarning(lcChatStore) << "making the outbox folder again failed:" << error;
    // The new folder is ours as much as the old one was: removals must go on working.
    takeIdentity();
}

QString ChatOutboxFolder::sanitisedOutboxName(const QString& name)
{
    // Per character (code point): a Cyrillic letter or an emoji becomes one "_".
    static const QRegularExpression outside(QStringLiteral("[^A-Za-z0-9_.-]"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    QString out = name;
    // A slash is replaced too, so the result is always a single path component: "a/b c.png"
    // becomes "a_b_c.png".
    return out.replace(outside, QStringLiteral("_"));
}

// By components, not by text: "<outbox>_x/f" or "<outbox>/../f" begin with the
// outbox's path but are not in it.
bool ChatOutboxFolder::isDirectlyInOutbox(const QString& path) const
{
    if (!path.startsWith(u'/') || path.contains(QChar(0)))
        return false;
    const QStringList parts = path.split(u'/');
    for (const QString& part : parts) {
        if (part == u"." || part == u"..")
            return false;
    }
    if (parts.last().isEmpty())
        return false;
    // Cuts the last component and its slash, then compares the rest exactly: with "/d/box" as the
    // folder, "/d/box/f" passes, while "/d/box/s/f" and "/d/box//f" do not.
    return path.left(path.size() - parts.last().size() - 1) == m_directory;
}

QCoro::Task<QString> ChatOutboxFolder::stashOutboxFile(QString path, std::optional<QString> name)
{
    return m_queue.run([this, path = std::move(path), name = std::move(name)]() -> QString {
        // A file already in the outbox keeps its path, so stashing it a second time makes no
        // second copy.
        if (isDirectlyInOutbox(path))
            return path;
        const QString base = name ? *name : QFileInfo(path).fileName();
        const QString target = m_directory + u'/' + QString::number(Date::now().microsecondsSinceEpoch) + u'_'
            + sanitisedOutboxName(base);
        std::error_code error;
        namespace fs = std::filesystem;
        // Without an overwrite option an existing target is an error, so a clash of names never
        // replaces a file that is already waiting; the caller then gets the source path back.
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

// True only when a regular file was really unlinked. The folder is opened once and the file is
// reached through that descriptor, so the identity check and the removal concern the same
// directory even if the path is changed in between.
bool ChatOutboxFolder::dropOutboxFileNow(const QString& path) const
{
    if (!isDirectlyInOutbox(path))
        return false;
    const auto held = identity();
    if (!held)
        return false;
    const int folder = ::open(QFile::encodeName(m_directory).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return false;
    bool removed = false;
    struct stat st {};
    if (::fstat(folder, &st) == 0 && PrivateFiles::FolderIdentity{st.st_dev, st.st_ino} == *held) {
        const QByteArray name = QFile::encodeName(path.section(u'/', -1));
        // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from waiting for a
        // writer if the name is a FIFO; the S_ISREG check then turns away whatever is not a
        // regular file.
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

QCoro::Task<void> ChatOutboxFolder::dropOutboxFile(QString path)
{
    return m_queue.run([this, path = std::move(path)] { dropOutboxFileNow(path); });
}

namespace {

// The 8-4-4-4-12 hexadecimal form, in either case.
std::optional<QUuid> uuidOf(const QString& text)
{
    // 32 digits and 4 dashes make 36 characters. The form is checked here because
    // QUuid::fromString also takes other spellings, such as one in braces.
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

// Only ENOENT counts as missing: any other failure, such as a denied access, leaves the answer at
// false. A dangling symbolic link counts as present, since the link itself is examined.
bool isMissing(const QString& path)
{
    struct stat st {};
    return ::fstatat(AT_FDCWD, QFile::encodeName(path).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

// Closes its descriptor at the end of the scope, which covers the early returns of the rebasing
// below. It cannot be copied, as two owners would close the same number twice.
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

namespace {
bool ownPending(const ChatMessage& message, const std::optional<QString>& owner)
{
    return owner && !owner->isEmpty() && message.senderId == *owner && message.isPending();
}
} // namespace

ChatMessage ChatOutboxFolder::rebasedIfOwnPending(const ChatMessage& message, const std::optional<QString>& owner) const
{
    if (!ownPending(message, owner))
        return message;
    ChatMessage out = message;
    for (Attachment& attachment : out.attachments)
        attachment = rebasedOutboxAttachment(attachment);
    return out;
}

// Hands back the same pointer when the message is not an own pending one, so nothing is copied;
// otherwise a new message is made, even if no address changes. The pointer must not be null.
std::shared_ptr<const ChatMessage> ChatOutboxFolder::rebasedIfOwnPending(std::shared_ptr<const ChatMessage> message,
                                                                         const std::optional<QString>& owner) const
{
    if (!ownPending(*message, owner))
        return message;
    return std::make_shared<const ChatMessage>(rebasedIfOwnPending(*message, owner));
}

// A stored address names the app's data container by its id. When the app comes back
// in a new container, the files of its pending messages moved along with the outbox
// folder; the address moves to the current folder only when nothing of the old one is
// left and the file is a regular file in the very outbox folder we opened.
Attachment ChatOutboxFolder::rebasedOutboxAttachment(const Attachment& attachment) const
{
    if (!attachment.url.startsWith(Attachment::localFilePrefix))
        return attachment;
    // The address as written, not unescaped: an escape ("%23") is refused like any "%".
    const QString path = attachment.url.mid(Attachment::localFilePrefix.size());
    if (!path.startsWith(u'/') || path.contains(QChar(0)) || path.contains(u'%') || path.contains(u'\\'))
        return attachment;
    const QStringList p = path.split(u'/');
    const QStringList o = m_directory.split(u'/');
    const qsizetype n = p.size();
    // The file's path has exactly one part more than the folder's. Both splits begin with an empty
    // part for the leading slash, so n of at least 10 keeps p[n - 9] past it.
    if (o.size() != n - 1 || n < 10)
        return attachment;
    for (qsizetype i = 1; i < n; ++i) {
        if (p[i].isEmpty() || p[i] == u"." || p[i] == u"..")
            return attachment;
    }
    // Counted from the end: in "/v/Containers/Data/Application/ID/Library/Application
    // Support/qelt/chat_outbox/f" n is 11, "Containers" is p[2], the container's id p[5] and the
    // file p[10].
    if (p[n - 9] != u"Containers" || p[n - 8] != u"Data" || p[n - 7] != u"Application" || p[n - 5] != u"Library"
        || p[n - 4] != u"Application Support" || p[n - 3] != u"qelt" || p[n - 2] != u"chat_outbox")
        return attachment;
    const auto stale = uuidOf(p[n - 6]);
    const auto current = uuidOf(o[n - 6]);
    // The ids are compared as values, so a mere difference in letter case is still the same
    // container and needs no move.
    if (!stale || !current || *stale == *current)
        return attachment;
    // Apart from the id, every folder part must match the current outbox, so an address is never
    // carried over from a different root.
    for (qsizetype i = 0; i < n - 1; ++i) {
        if (i != n - 6 && p[i] != o[i])
            return attachment;
    }
    const auto held = identity();
    if (!held)
        return attachment;
    // The first n - 5 parts end with the container's id, so the whole old container must be gone,
    // not just the file. While it still exists, the address stays as stored.
    if (!isMissing(path) || !isMissing(QStringList(p.mid(0, n - 5)).join(u'/')))
        return attachment;
    const Descriptor folder(
        ::open(QFile::encodeName(m_directory).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!folder.isOpen() || ::fstat(folder.get(), &st) != 0
        || PrivateFiles::FolderIdentity{st.st_dev, st.st_ino} != *held)
        return attachment;
    // Opened only to prove that a regular file of this name is in the checked folder; nothing is
    // read from it.
    const Descriptor file(
        ::openat(folder.get(), QFile::encodeName(p[n - 1]).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!file.isOpen() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return attachment;
    Attachment out = attachment;
    out.url = Attachment::localFileURL(m_directory + u'/' + p[n - 1]);
    return out;
}

} // namespace qelt
