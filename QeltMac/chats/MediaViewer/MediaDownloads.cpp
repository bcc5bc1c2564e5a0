/*
 * Carries out the viewer's copy, save as and show in folder actions for one media item. start()
 * launches a coroutine that runs the chosen action and passes its result to the callback. Both
 * file actions fetch through localFile() and store through write(), which runs writeCopy() on the
 * disk queue; show in folder also remembers its copies by address, so that a repeat finds the same
 * file. A cancelled action or an ended account is answered as done, so false is left for failures,
 * whose reason goes to the log. Members are used after a wait only once the guarded pointer shows
 * that the object still exists.
 */
#include "MediaViewer/MediaDownloads.h"

#include "ChatInfo/ChatGallery.h"
#include "Media/TempMedia.h"
#include "Shell/DialogAnswer.h"
#include "MediaCache/MediaFiles.h"
#include "Settings/UserDefaults.h"
#include "Support/Error.h"
#include "Support/SerialQueue.h"
#include "ViewKit/FilePanels.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMimeDatabase>
#include <QtCore/QStandardPaths>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QFileDialog>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qelt {

Q_LOGGING_CATEGORY(lcMediaDownloads, "ru.soluvan.qelt.media-downloads")

namespace {

constexpr int copiedPictureSide = 8192;

// The answers carry no reason; the log keeps it.
bool failedBecause(const QString& what, const QString& why)
{
    // Always gives false, so a caller can log the reason and answer in one statement: "save" and
    // "No space left on device" are logged as "save: No space left on device".
    qCInfo(lcMediaDownloads).noquote() << what + QStringLiteral(": ") + why;
    return false;
}

MediaDownloads::Fetched fetchFailed(const QString& what, const QString& why)
{
    failedBecause(what, why);
    // No path and the failure flag set; a result with no path and no flag means the action was
    // dropped quietly.
    return MediaDownloads::Fetched{std::nullopt, true};
}

bool writeAll(int fd, const char* data, ssize_t size)
{
    while (size > 0) {
        // write() may take less than it was given: if 40000 of 65536 bytes go out, the loop
        // continues with the remaining 25536.
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as a failure too, since retrying it could loop without end.
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// Moves `from` to `to` unless something is there already (EEXIST then).
int placeWithoutReplacing(const QByteArray& from, const QByteArray& to)
{
    // The check and the move are one step in the kernel. Looking for the file first would leave a
    // moment in which another program could take the name.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL is a file system that does not know the flag, ENOSYS a kernel without the call. Other
    // errors, EEXIST among them, go to the caller.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: a hard link fails on a taken name just the same.
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    // The file already stands under its new name, so the result of removing the old one does not
    // matter.
    return 0;
}

} // namespace

MediaDownloads::MediaDownloads(MediaFiles& files, UserDefaults* defaults, Hooks hooks, QTimeZone zone, QObject* parent)
    : QObject(parent)
    , m_files(files)
    , m_defaults(defaults)
    , m_hooks(std::move(hooks))
    , m_zone(std::move(zone))
    , m_disk(std::make_unique<SerialQueue>(QStringLiteral("ru.soluvan.qelt.media-downloads")))
{
    if (m_hooks.downloadsFolder.isEmpty())
        m_hooks.downloadsFolder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

// Defined here, where SerialQueue is a complete type, as the unique_ptr needs to delete it.
MediaDownloads::~MediaDownloads() = default;

QString MediaDownloads::suggestedName(const Attachment& attachment, const std::optional<ChatMessage>& message,
                                      const QTimeZone& zone)
{
    // A blank name still counts as given: safeFileName turns it into "file".
    const bool named = attachment.name && !attachment.name->isEmpty();
    // A document keeps its own name, and so does any named item without a message. A named photo
    // or video from a message gets the gallery's name instead, as does anything unnamed that has a
    // message.
    const bool document = attachment.kind == QLatin1String("file") || attachment.kind == QLatin1String("audio");
    if (named && (document || !message))
        return safeFileName(*attachment.name);
    if (message)
        return ChatGallery::fileName(ChatGalleryItem{*message, attachment}, zone);
    // The query is cut off first: "photos/cat.png?size=2" becomes "photos/cat.png", and its suffix
    // is "png".
    const QString extension = QFileInfo(attachment.url.section(u'?', 0, 0)).suffix();
    if (!extension.isEmpty())
        return safeFileName(QStringLiteral("VAMO.") + extension);
    return attachment.kind == QLatin1String("video") ? QStringLiteral("VAMO.mp4") : QStringLiteral("VAMO.jpg");
}

// Returns 0 or an errno value. The bytes go into a temporary file beside the target, which takes
// the final name only when it is complete and synced, so a failed copy leaves no half-written file
// under that name and an existing file stays whole until it is replaced.
int MediaDownloads::writeCopy(const QString& source, const QString& destination, bool keepOthers, QString* written)
{
    const QFileInfo target(destination);
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    // In the target's own folder, because a rename cannot cross file systems. mkostemp() fills in
    // the X characters in place, so the array then holds the real name.
    QByteArray temporary = QFile::encodeName(target.absolutePath()) + "/.qelt-save-XXXXXX";
    const int out = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (out < 0) {
        // Saved first, because close() may overwrite errno.
        const int error = errno;
        ::close(in);
        return error;
    }
    // For failures while both descriptors are open. The error is passed by value, so the calls
    // inside cannot change it. The later steps have closed the files and clean up by themselves.
    const auto fail = [&](int error) {
        ::close(in);
        ::close(out);
        ::unlink(temporary.constData());
        return error;
    };
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(errno);
        if (n == 0)
            break;
        // A write that returned zero may leave errno at 0, which would read as success; EIO stands
        // in for it.
        if (!writeAll(out, buffer, n))
            return fail(errno ? errno : EIO);
    }
    // Readable like any file the user saves; never executable.
    if (::fchmod(out, 0644) != 0 || ::fsync(out) != 0)
        return fail(errno);
    ::close(in);
    // close() can report a write error that came late. The descriptor is not to be closed again,
    // so fail() is not used here.
    if (::close(out) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return error;
    }
    // One rename puts the new file in the place of any old one; there is no moment without a file
    // under the name.
    if (!keepOthers) {
        const QByteArray to = QFile::encodeName(target.absoluteFilePath());
        if (::rename(temporary.constData(), to.constData()) != 0) {
            const int error = errno;
            ::unlink(temporary.constData());
            return error;
        }
        if (written)
            *written = target.absoluteFilePath();
        return 0;
    }
    const QString folder = target.absolutePath() + QLatin1Char('/');
    // Only the last extension is split off: a taken "notes.tar.gz" becomes "notes.tar (1).gz".
    const QString base = target.completeBaseName(), suffix = target.suffix();
    // The first round tries the plain name, the following ones " (1)" to " (9999)". If all are
    // taken, the temporary file is removed and EEXIST returned.
    for (int n = 0; n < 10'000; ++n) {
        const QString name = n == 0 ? target.fileName()
                                    : base + QStringLiteral(" (%1)").arg(n)
                + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
        const int error = placeWithoutReplacing(temporary, QFile::encodeName(folder + name));
        if (error == 0) {
            if (written)
                *written = folder + name;
            return 0;
        }
        // Only a taken name is worth another try; a full disk or missing rights would fail the
        // same way for the next one.
        if (error != EEXIST) {
            ::unlink(temporary.constData());
            return error;
        }
    }
    ::unlink(temporary.constData());
    return EEXIST;
}

// An empty result means that the item already has a local file. A refused address is thrown
// instead, so callers need to call this inside their try block.
std::optional<QUrl> MediaDownloads::remoteAddress(const MediaFiles& files, const ViewerItem& item)
{
    if (item.localFile)
        return std::nullopt;
    std::optional<QUrl> address = files.address(item.attachment.url);
    if (!address)
        throw MediaFileError(MediaFileError::Case::refusedAddress);
    return address;
}

// The account comes from the caller, so the check after the fetch is about the one the action
// began under.
QCoro::Task<MediaDownloads::Fetched> MediaDownloads::localFile(ViewerItem item, AccountLifetime account)
{
    if (item.localFile)
        co_return Fetched{QString(*item.localFile)};
    QPointer<MediaDownloads> self(this);
    QString path;
    try {
        // Holds a value here: items with a local file have returned above, and a refused address
        // throws.
        const std::optional<QUrl> address = remoteAddress(m_files, item);
        auto fetching = m_files.file(*address);
        path = co_await std::move(fetching);
    } catch (const MediaFileError& error) {
        co_return fetchFailed(QStringLiteral("fetch"), error.userMessage());
    } catch (const CancellationError&) {
        // Cancelled: neither a path nor a failure, so the user is not told of an error.
        co_return Fetched{};
    }
    if (!self || !account.alive())
        co_return Fetched{};
    co_return Fetched{path};
}

QCoro::Task<int> MediaDownloads::write(QString source, QString destination, bool keepOthers, QString* written)
{
    // Shared with the job, so the string it writes to exists for as long as the job does, even if
    // this coroutine is gone.
    auto result = std::make_shared<QString>();
    const QString folder = QFileInfo(destination).absolutePath();
    auto writing = awaitWorkerJob<int>([disk = m_disk.get()](std::function<void()> run) { disk->submit(std::move(run)); },
                                       [source, destination, keepOthers, folder, result]() -> int {
                                           // Only copies that keep others create the folder; with
                                           // a chosen destination it is expected to exist.
                                           // mkpath() gives no reason, so EACCES stands for any
                                           // failure.
                                           if (keepOthers && !QDir().mkpath(folder))
                                               return EACCES;
                                           return writeCopy(source, destination, keepOthers, result.get());
                                       });
    const int error = co_await std::move(writing);
    // The caller's string has to live until the task ends. It is left empty when the copy failed.
    if (written)
        *written = *result;
    co_return error;
}

void MediaDownloads::start(Action action, ViewerItem item, QPointer<QWidget> window, QObject* context,
                           std::function<void(bool done)> answered)
{
    // The lambda captures nothing and gets all it needs as parameters. Those are copied into the
    // coroutine's frame, while captures would vanish with the lambda when start() returns, in the
    // middle of a wait.
    auto run = [](QPointer<MediaDownloads> self, Action action, ViewerItem item, QPointer<QWidget> window,
                  QPointer<QObject> context, std::function<void(bool)> answered) -> QCoro::Task<void> {
        bool done = false;
        if (action == Action::copy) {
            auto copying = self->copy(std::move(item));
            done = co_await std::move(copying);
        } else if (action == Action::saveAs) {
            auto saving = self->saveAs(std::move(item), std::move(window));
            done = co_await std::move(saving);
        } else {
            auto revealing = self->showInFolder(std::move(item));
            done = co_await std::move(revealing);
        }
        // The callback belongs to the context: if that was destroyed during the action, or was
        // null from the start, nobody is told the result.
        if (context && answered)
            answered(done);
    };
    run(QPointer<MediaDownloads>(this), action, std::move(item), std::move(window), QPointer<QObject>(context),
        std::move(answered));
}

QCoro::Task<bool> MediaDownloads::copy(ViewerItem item)
{
    QPointer<MediaDownloads> self(this);
    // Copied before the first wait, so the later check concerns the account under which the user
    // asked.
    const AccountLifetime account = m_account;
    QImage image;
    try {
        const std::optional<QUrl> address = remoteAddress(m_files, item);
        auto loading = address ? m_files.image(*address, copiedPictureSide)
                               : m_files.localImage(*item.localFile, copiedPictureSide);
        image = co_await std::move(loading);
    } catch (const MediaFileError& error) {
        co_return failedBecause(QStringLiteral("copy"), error.userMessage());
    } catch (const CancellationError&) {
        // A cancelled load counts as done, and the clipboard keeps what it had.
        co_return true;
    }
    if (!self || !account.alive())
        co_return true;
    // A load can end without an error and still give no image; the clipboard is not overwritten
    // with an empty one.
    if (image.isNull())
        co_return failedBecause(QStringLiteral("copy"), QStringLiteral("not a picture"));
    QGuiApplication::clipboard()->setImage(image);
    co_return true;
}

QCoro::Task<std::optional<QString>> askSaveFilePath(QPointer<QWidget> window, QString title, QString proposed,
                                                    QStringList mimeTypes)
{
    // A bare name is proposed in the user's pictures (photos, videos) or documents.
    if (QFileInfo(proposed).isRelative()) {
        // Judged by the extension alone, since the proposed file need not exist yet: "trip.jpg"
        // goes to pictures, "report.pdf" to documents.
        const QString type = QMimeDatabase().mimeTypeForFile(proposed, QMimeDatabase::MatchExtension).name();
        const bool visual = type.startsWith(u"image/") || type.startsWith(u"video/");
        proposed = QDir(startFolder(visual ? FileFolder::pictures : FileFolder::documents)).filePath(proposed);
    }
    // Guarded, because the dialog is a child of the window and may be destroyed with it while the
    // answer is awaited.
    QPointer<QFileDialog> dialog = new QFileDialog(window, title, proposed);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!mimeTypes.isEmpty()) {
        dialog->setMimeTypeFilters(mimeTypes);
        // A name typed without an extension gets the one of the first listed type.
        dialog->setDefaultSuffix(QMimeDatabase().mimeTypeForName(mimeTypes.constFirst()).preferredSuffix());
    }
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    auto answering = dialogAnswer(dialog.data());
    const int result = co_await std::move(answering);
    if (dialog && result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        co_return dialog->selectedFiles().constFirst();
    co_return std::nullopt;
}

QCoro::Task<bool> MediaDownloads::saveAs(ViewerItem item, QPointer<QWidget> window)
{
    QPointer<MediaDownloads> self(this);
    const AccountLifetime account = m_account;
    const QString name = suggestedName(item.attachment, item.message, m_zone);
    std::optional<QString> destination;
    // A given hook takes the place of the system dialog and gets the bare name, without a folder.
    if (m_hooks.ask) {
        auto asking = m_hooks.ask(window, name);
        destination = co_await std::move(asking);
    } else {
        auto asking = askSaveFilePath(window, QStringLiteral("Сохранить как…"),
                                      QDir(m_hooks.downloadsFolder).filePath(name));
        destination = co_await std::move(asking);
    }
    // Asked before anything is fetched, so a cancelled dialog costs no download. Cancelling is the
    // user's own choice and is answered as done.
    if (!self || !account.alive() || !destination || destination->isEmpty())
        co_return true;
    auto fetching = localFile(item, account);
    const Fetched fetched = co_await std::move(fetching);
    if (!fetched.path)
        co_return !fetched.failed;
    // Replaces an existing file, since the user picked this exact name.
    auto writing = write(*fetched.path, *destination, false, nullptr);
    const int error = co_await std::move(writing);
    if (error != 0)
        co_return failedBecause(QStringLiteral("save"), QString::fromLocal8Bit(std::strerror(error)));
    co_return true;
}

QCoro::Task<MediaDownloads::Fetched> MediaDownloads::downloadsFile(ViewerItem item, QString name)
{
    // A file that is already local is shown where it lies; no copy is made in the downloads
    // folder.
    if (item.localFile)
        co_return Fetched{QString(*item.localFile)};
    QPointer<MediaDownloads> self(this);
    const AccountLifetime account = m_account;
    const std::optional<QUrl> address = m_files.address(item.attachment.url);
    if (!address)
        co_return fetchFailed(QStringLiteral("fetch"), MediaFileError(MediaFileError::Case::refusedAddress).userMessage());
    const QString key = address->toString(QUrl::FullyEncoded);
    // With no defaults, no stored value or a value of another type this is an empty map, and the
    // item is treated as not saved before.
    const auto savedFiles = [this] {
        const auto stored = m_defaults ? m_defaults->object(savedFilesKey) : std::nullopt;
        const QVariantMap* map = stored ? std::get_if<QVariantMap>(&*stored) : nullptr;
        return map ? *map : QVariantMap();
    };
    const QString remembered = savedFiles().value(key).toString();
    if (!remembered.isEmpty()) {
        // The remembered copy may have been moved or deleted since. The disk is asked on the
        // queue, so a slow one does not hold up the interface.
        auto checking = awaitWorkerJob<bool>(
            [disk = m_disk.get()](std::function<void()> run) { disk->submit(std::move(run)); },
            [remembered]() -> bool { return QFileInfo(remembered).isFile(); });
        const bool there = co_await std::move(checking);
        if (!self || !account.alive())
            co_return Fetched{};
        if (there)
            co_return Fetched{remembered};
    }
    auto fetching = localFile(item, account);
    const Fetched fetched = co_await std::move(fetching);
    // Passed on unchanged, so the caller can still tell a failure from a dropped action.
    if (!self || !fetched.path)
        co_return fetched;
    if (name.isEmpty())
        name = suggestedName(item.attachment, item.message, m_zone);
    QString written;
    // Keeps files that are already there: with "cat.jpg" taken the copy becomes "cat (1).jpg", and
    // written brings back that real name for remembering.
    auto writing = write(*fetched.path, QDir(m_hooks.downloadsFolder).filePath(name), true, &written);
    const int error = co_await std::move(writing);
    // The copy stays on disk, but is neither remembered nor shown once the account has ended.
    if (!self || !account.alive())
        co_return Fetched{};
    if (error != 0)
        co_return fetchFailed(QStringLiteral("copy into Downloads"), QString::fromLocal8Bit(std::strerror(error)));
    if (m_defaults) {
        // Read again: another action may have remembered its copy meanwhile.
        QVariantMap map = savedFiles();
        // Replaces the entry of a copy that was no longer found, so the map holds one path per
        // address.
        map.insert(key, written);
        m_defaults->set(savedFilesKey, UserDefaults::Value(map));
    }
    co_return Fetched{written};
}

QCoro::Task<bool> MediaDownloads::showInFolder(ViewerItem item)
{
    QPointer<MediaDownloads> self(this);
    // Uses this object's hooks, so it is called only after self has been checked below.
    const auto reveal = [this](QString file) {
        return m_hooks.reveal ? m_hooks.reveal(std::move(file)) : FileReveal::show(std::move(file));
    };
    auto placing = downloadsFile(std::move(item));
    const Fetched placed = co_await std::move(placing);
    // Without a file there is nothing to show: false for a logged failure, true for a dropped
    // action.
    if (!self || !placed.path)
        co_return !placed.failed;
    auto revealing = reveal(*placed.path);
    const bool revealed = co_await std::move(revealing);
    // No file manager took the file: the user saw nothing happen.
    if (self && !revealed)
        co_return failedBecause(QStringLiteral("show in folder"), QStringLiteral("no file manager answered"));
    co_return true;
}

} // namespace qelt
