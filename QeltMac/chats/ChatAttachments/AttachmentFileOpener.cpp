/*
 * Opens a received attachment in the program the system has for it. The sender's file name is
 * first cleaned; if the name or the MIME type points to something that can run, the user is asked
 * before any download. The file then comes from one of three places: the local original, the
 * Downloads copy, or a copy of the cached media written on a serial disk queue. The work is one
 * coroutine that checks after its waits whether the opener, and mostly the account, still lives.
 * Failures go to the log in detail and to the toast as one common text, while a refusal or a
 * sign-out ends quietly.
 */
#include "ChatAttachments/AttachmentFileOpener.h"
#include "Shell/OutsideOpener.h"

#include "ChatFeed/ChatFeedView.h"
#include "ChatInfo/ChatGallery.h"
#include "Media/WorkerJob.h"
#include "MediaCache/MediaFiles.h"
#include "MediaViewer/MediaDownloads.h"
#include "Support/AppPaths.h"
#include "Support/Error.h"
#include "Support/SerialQueue.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QSet>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QCoro/QCoroSignal>

#include <cerrno>

namespace qelt {

Q_LOGGING_CATEGORY(lcReceivedFiles, "ru.soluvan.qelt.received-files")

namespace ReceivedFiles {

namespace {

// Characters that would be invisible in a name or change how it reads: controls, format characters
// such as the right-to-left override, line and paragraph separators, and surrogates without a
// partner.
bool dropped(char32_t c)
{
    const auto category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Separator_Line
        || category == QChar::Separator_Paragraph || category == QChar::Other_Surrogate;
}

// Cuts to at most `n` code units without splitting a surrogate pair.
QString leftWhole(const QString& text, qsizetype n)
{
    if (text.size() <= n)
        return text;
    // If the last unit kept is the first half of a pair, it goes too, so the result may be one
    // unit shorter than n.
    if (n > 0 && text[n - 1].isHighSurrogate())
        --n;
    return text.left(n);
}

} // namespace

// Turns the sender's name into a single path component, never empty. The order matters: folders
// are cut first, then invisible characters, then dots and spaces at the ends, and the length last.
// For example "..\..\etc/.bashrc" becomes "../../etc/.bashrc", then ".bashrc", then "bashrc".
QString sanitizedName(const Attachment& attachment)
{
    // A missing or blank name falls back to the last part of the address's path.
    QString raw = attachment.name && !attachment.name->trimmed().isEmpty() ? *attachment.name
                                                                            : QUrl(attachment.url).fileName();
    // Backslashes count as separators as well, so a Windows-style path loses its folders too.
    raw.replace(QLatin1Char('\\'), QLatin1Char('/'));
    raw = raw.mid(raw.lastIndexOf(QLatin1Char('/')) + 1);
    QString clean;
    clean.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        char32_t c = raw[i].unicode();
        // A whole pair is judged as one character and kept or dropped together; looked at unit by
        // unit, both halves would count as surrogates and every emoji would be lost.
        if (raw[i].isHighSurrogate() && i + 1 < raw.size() && raw[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(raw[i], raw[i + 1]);
            if (!dropped(c))
                clean += raw.mid(i, 2);
            ++i;
            continue;
        }
        if (!dropped(c) && c != U'\0')
            clean += raw[i];
    }
    clean = clean.trimmed();
    // A leading dot hides the file; trailing dots and spaces hide its real extension.
    while (clean.startsWith(QLatin1Char('.')))
        clean.remove(0, 1);
    // Dots and spaces are taken off in any mixture: "report.exe. ." ends as "report.exe", so the
    // later check of the extension sees "exe".
    while (clean.endsWith(QLatin1Char('.')) || clean.endsWith(QLatin1Char(' ')))
        clean.chop(1);
    // Removing the leading dots can bring a space to the front, as in ". name".
    clean = clean.trimmed();
    if (clean.isEmpty())
        return fallbackName;
    // The extension survives the cut, since both the system's choice of program and the run check
    // depend on it. With the suffix "pdf" the stem gets at most maxNameLength - 4 units, and the
    // dot and suffix fill up the rest. A suffix longer than 16 is treated as part of the name and
    // cut with it.
    if (clean.size() > maxNameLength) {
        const QString suffix = QFileInfo(clean).suffix();
        if (!suffix.isEmpty() && suffix.size() <= 16)
            clean = leftWhole(clean.left(clean.size() - suffix.size() - 1), maxNameLength - suffix.size() - 1)
                + QLatin1Char('.') + suffix;
        else
            clean = leftWhole(clean, maxNameLength);
    }
    return clean;
}

// Tells whether opening the file could start a program. Either sign is enough, the extension or
// the declared MIME type, so a harmless-looking name does not outweigh a type from the list.
// Expects the cleaned name, the one the file will have on disk.
bool mayRunWhenOpened(const QString& fileName, const std::optional<QString>& mime)
{
    static const QSet<QString> extensions{
        QStringLiteral("desktop"), QStringLiteral("sh"),     QStringLiteral("bash"),     QStringLiteral("zsh"),
        QStringLiteral("csh"),     QStringLiteral("ksh"),    QStringLiteral("fish"),     QStringLiteral("command"),
        QStringLiteral("run"),     QStringLiteral("bin"),    QStringLiteral("elf"),      QStringLiteral("appimage"),
        QStringLiteral("py"),      QStringLiteral("pyc"),    QStringLiteral("pyw"),      QStringLiteral("pl"),
        QStringLiteral("rb"),      QStringLiteral("php"),    QStringLiteral("js"),       QStringLiteral("mjs"),
        QStringLiteral("jar"),     QStringLiteral("exe"),    QStringLiteral("msi"),      QStringLiteral("bat"),
        QStringLiteral("cmd"),     QStringLiteral("com"),    QStringLiteral("scr"),      QStringLiteral("ps1"),
        QStringLiteral("vbs"),     QStringLiteral("deb"),    QStringLiteral("rpm"),      QStringLiteral("flatpak"),
        QStringLiteral("flatpakref"), QStringLiteral("snap"), QStringLiteral("so"),      QStringLiteral("ko"),
        QStringLiteral("x86_64"),  QStringLiteral("apk"),    QStringLiteral("lnk"),      QStringLiteral("url"),
        QStringLiteral("kdelnk"),  QStringLiteral("service"), QStringLiteral("reg")};
    static const QStringList types{
        QStringLiteral("application/x-executable"),   QStringLiteral("application/x-pie-executable"),
        QStringLiteral("application/x-sharedlib"),    QStringLiteral("application/x-desktop"),
        QStringLiteral("application/x-shellscript"),  QStringLiteral("application/x-sh"),
        QStringLiteral("application/x-msdownload"),   QStringLiteral("application/x-msdos-program"),
        QStringLiteral("application/x-ms-dos-executable"), QStringLiteral("application/vnd.microsoft.portable-executable"),
        QStringLiteral("application/vnd.debian.binary-package"), QStringLiteral("application/x-rpm"),
        QStringLiteral("application/x-redhat-package-manager"), QStringLiteral("application/java-archive"),
        QStringLiteral("application/x-java-archive"), QStringLiteral("application/x-appimage"),
        QStringLiteral("application/vnd.appimage"),   QStringLiteral("application/x-elf"),
        QStringLiteral("application/x-perl"),         QStringLiteral("application/x-python"),
        QStringLiteral("text/x-python"),              QStringLiteral("text/x-perl"),
        QStringLiteral("text/x-shellscript"),         QStringLiteral("text/x-sh"),
        QStringLiteral("application/javascript"),     QStringLiteral("text/javascript"),
        QStringLiteral("application/vnd.flatpak"),    QStringLiteral("application/vnd.flatpak.ref")};
    // Only the part after the last dot counts, in any letter case: "photo.jpg.EXE" gives "exe".
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (extensions.contains(suffix))
        return true;
    if (mime) {
        // Parameters are cut off before the comparison: "Text/X-Sh; charset=utf-8" becomes
        // "text/x-sh".
        const QString type = mime->section(QLatin1Char(';'), 0, 0).trimmed().toLower();
        if (types.contains(type) || type.startsWith(QLatin1String("text/x-script")))
            return true;
    }
    return false;
}

QString confirmationText(const QString& fileName)
{
    return QStringLiteral("Файл «%1» может запустить программу на компьютере. Открывайте его, только если "
                          "доверяете отправителю.")
        .arg(fileName);
}

} // namespace ReceivedFiles

using namespace ReceivedFiles;

namespace {

// Shows the question without blocking the event loop and resumes when the box finishes. Any end
// other than the open button leaves the answer at false.
QCoro::Task<bool> askInWindow(QPointer<QWidget> parent, QString fileName)
{
    QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Открыть файл?"),
                                                confirmationText(fileName), QMessageBox::NoButton, parent);
    // The sender chose the file's name: markup in it is shown, never rendered.
    box->setTextFormat(Qt::PlainText);
    // The box deletes itself once closed, which is why it is held by a QPointer and not deleted
    // here.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    QPushButton* openButton = box->addButton(QStringLiteral("Открыть"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    // The last button is the cancelling one, so pressing Enter without reading refuses.
    box->setDefaultButton(qobject_cast<QPushButton*>(box->buttons().last()));
    QPointer<QPushButton> chosenOpen(openButton);
    bool accepted = false;
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [&accepted, chosenOpen](QAbstractButton* b) { accepted = chosenOpen && b == chosenOpen; });
    // open() returns at once, unlike exec(); the wait is the co_await below.
    box->open();
    co_await qCoro(box.data(), &QMessageBox::finished);
    co_return accepted;
}

} // namespace

QString AttachmentFileOpener::defaultFolder() { return AppPaths::cachesDirectory() + QStringLiteral("/received"); }

AttachmentFileOpener::AttachmentFileOpener(MediaFiles& files, Hooks hooks, QString folder, QObject* parent)
    : QObject(parent)
    , m_files(files)
    , m_hooks(std::move(hooks))
    , m_folder(folder.isEmpty() ? defaultFolder() : std::move(folder))
    , m_disk(std::make_unique<SerialQueue>(QStringLiteral("ru.soluvan.qelt.received-files")))
{
}

AttachmentFileOpener::~AttachmentFileOpener() = default;

// Connects a feed's request to open a file with the opener. The opener is the receiver, so the
// connection ends when either of the two is destroyed.
void openFilesOf(ChatFeedView& feed, AttachmentFileOpener& opener, std::function<void(QString)> toast)
{
    QPointer<AttachmentFileOpener> target(&opener);
    QObject::connect(&feed, &ChatFeedView::fileOpenRequested, &opener,
                     [target, toast](const ChatMessage& message, int index) {
                         // The index is checked for its sign before the cast, as a negative one
                         // would turn into a huge unsigned number.
                         if (!target || index < 0 || std::size_t(index) >= message.attachments.size())
                             return;
                         // Nobody waits: the opener reports through the toast.
                         target->open(message, message.attachments[std::size_t(index)], toast);
                     });
}

// Message, attachment and toast are taken by value: the caller's references, such as a signal's
// arguments, may be gone after the first wait, while the coroutine keeps its own copies. The
// result is true only when a program was launched.
QCoro::Task<bool> AttachmentFileOpener::open(ChatMessage message, Attachment attachment,
                                             std::function<void(QString)> toast)
{
    // The coroutine can outlive the opener, so self is tested after a wait before any member is
    // used.
    QPointer<AttachmentFileOpener> self(this);
    // The account of the moment the open was asked for; a file is not opened for someone whose
    // session ended during the wait.
    const AccountLifetime account = m_account;
    // The person is told the gallery's one text, whatever went wrong; the log keeps what.
    const auto fail = [&toast](const QString& why) {
        // `why` continues the sentence of failedText, so it brings its own punctuation: "." alone,
        // or ": " with a reason. The false returned lets a caller write co_return fail(...).
        qCInfo(lcReceivedFiles).noquote() << failedText + why;
        if (toast)
            toast(ChatGallery::Texts::shareFailed);
        return false;
    };
    QString name = sanitizedName(attachment);
    if (m_downloads && !attachment.isLocal()) {
        // The Downloads copy's own name, cleaned the same way.
        Attachment named = attachment;
        named.name = MediaDownloads::suggestedName(attachment, message, QTimeZone::systemTimeZone());
        // Cleaned again because the suggested name is new text. This has to happen before the run
        // check, so that the question and the check concern the name the file is saved under.
        name = sanitizedName(named);
    }
    // Asked before anything is fetched, so a refusal costs no download. Local files pass through
    // the question as well.
    if (mayRunWhenOpened(name, attachment.mime)) {
        bool agreed = false;
        if (m_hooks.confirm) {
            auto asked = m_hooks.confirm(name);
            agreed = co_await std::move(asked);
        } else {
            auto asked = askInWindow(m_dialogParent, name);
            agreed = co_await std::move(asked);
        }
        // Refusing, signing out and losing the opener are not errors: no toast, no log.
        if (!self || !agreed || !account.alive())
            co_return false;
    }
    QString path;
    if (attachment.isLocal()) {
        path = attachment.localPath().value_or(QString());
    } else if (QPointer<MediaDownloads> downloads = m_downloads) {
        auto placing = downloads->downloadsFile(ViewerItem{QString(), message, attachment, std::nullopt}, name);
        const MediaDownloads::Fetched placed = co_await std::move(placing);
        if (!self || !account.alive())
            co_return false;
        // No path without `failed` ends quietly; only a real failure is told to the user.
        if (!placed.path) {
            // The downloads log what went wrong.
            if (placed.failed)
                co_return fail(QStringLiteral("."));
            co_return false;
        }
        path = *placed.path;
    } else {
        QString cached;
        try {
            const std::optional<QUrl> address = m_files.address(attachment.url);
            // Thrown so that a refused address takes the same way out as a failed download, with
            // the error's own text in the log.
            if (!address)
                throw MediaFileError(MediaFileError::Case::refusedAddress);
            auto fetching = m_files.file(*address);
            cached = co_await std::move(fetching);
        } catch (const MediaFileError& error) {
            if (!self)
                co_return false;
            co_return fail(QStringLiteral(". ") + error.userMessage());
        } catch (const CancellationError&) {
            // A cancelled download is nobody's failure, so nothing is shown.
            co_return false;
        }
        if (!self || !account.alive())
            co_return false;
        // The line break keeps the two parts of the key apart: without it, id "ab" with address
        // "c" and id "a" with address "bc" would share a folder.
        auto saving = save(message.id + QLatin1Char('\n') + attachment.url, name, cached);
        const std::variant<QString, int> saved = co_await std::move(saving);
        if (!self || !account.alive())
            co_return false;
        // The int alternative is an errno value; a full disk is logged as such, and other codes
        // share one text.
        if (const int* error = std::get_if<int>(&saved))
            co_return fail(*error == ENOSPC ? QStringLiteral(": на диске нет места.")
                                            : QStringLiteral(": не удалось сохранить его на этом компьютере."));
        path = std::get<QString>(saved);
    }
    // Reached by a local attachment that has no path: localPath() gave none and value_or made it
    // empty.
    if (path.isEmpty())
        co_return fail(QStringLiteral("."));
    const QUrl file = QUrl::fromLocalFile(path);
    bool launched = false;
    if (m_hooks.launch) {
        // The hook answers at once, so self needs no new test here, unlike after the wait in the
        // other branch.
        launched = m_hooks.launch(file);
    } else {
        auto opening = OutsideOpener::open(file);
        launched = co_await std::move(opening);
        if (!self)
            co_return false;
    }
    if (!launched)
        co_return fail(QStringLiteral(": нет программы, которая его откроет."));
    co_return true;
}

// Copies the cached file under its readable name into a folder of its own and gives the path
// written, or an errno value. The folder's name is the first 20 hex digits of the key's SHA-256,
// so opening the same attachment again leads to the same folder, and no character of the id or
// address reaches the path.
QCoro::Task<std::variant<QString, int>> AttachmentFileOpener::save(QString messageKey, QString name, QString source)
{
    // One folder per message and address, so that two files of one name never meet.
    const QString folder = m_folder + QLatin1Char('/')
        + QString::fromLatin1(QCryptographicHash::hash(messageKey.toUtf8(), QCryptographicHash::Sha256).toHex().left(20));
    // The job runs on the disk queue and gets copies of everything it needs, so it never touches
    // the opener's members from there.
    const QString root = m_folder;
    SerialQueue* disk = m_disk.get();
    auto saving = awaitWorkerJob<std::variant<QString, int>>(
        [disk](std::function<void()> work) { disk->submit(std::move(work)); },
        [root, folder, name, source]() -> std::variant<QString, int> {
            // The root is made before the folder inside it. Whichever of them fails, the caller
            // gets EACCES and logs its general text.
            if (!AppPaths::makePrivateDirectory(root) || !AppPaths::makePrivateDirectory(folder))
                return EACCES;
            // Never executable, whatever the umask or the sender wanted; a link there is replaced.
            QString written;
            if (const int error = MediaDownloads::writeCopy(source, folder + QLatin1Char('/') + name, false, &written))
                return error;
            // The path writeCopy reported is handed on, not the one put together above, so the
            // caller opens the file that was really written.
            return written;
        });
    co_return co_await std::move(saving);
}

} // namespace qelt
