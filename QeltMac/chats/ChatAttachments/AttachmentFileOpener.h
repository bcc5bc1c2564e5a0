#pragma once
// Opening a file someone sent: fetched into the media cache through the media files,
// copied under a cleaned name with mode 0644 into the Downloads folder, once while that
// copy is there (into a private caches folder when no downloads are given), then handed
// to the desktop's default application. Kinds the desktop may run instead of showing
// (programs, scripts, desktop entries, packages) are opened only after the user agrees.

#include "Api/AccountLifetime.h"
#include "Chats/Attachment.h"
#include "Chats/ChatMessage.h"
#include "MediaViewer/MediaDownloads.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtWidgets/QWidget>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace qelt {

class ChatFeedView;
class MediaFiles;
class SerialQueue;

namespace ReceivedFiles {
inline constexpr qsizetype maxNameLength = 120;
inline constexpr qint64 maxBytes = 256LL * 1024 * 1024;
inline const QString fallbackName = QStringLiteral("файл");
// Before what failed: the media files' own text, or the disk's.
inline const QString failedText = QStringLiteral("Не удалось открыть файл");

// One file name, never a path: the last segment of the name (else of the address),
// without control or format characters, slashes, backslashes or leading dots, at most
// 120 characters with the extension kept; "файл" when nothing is left.
QString sanitizedName(const Attachment& attachment);
// Whether opening the file may run it: by its extension or its type.
bool mayRunWhenOpened(const QString& fileName, const std::optional<QString>& mime);
// The question asked before such a file is opened.
QString confirmationText(const QString& fileName);
} // namespace ReceivedFiles

class AttachmentFileOpener : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // Asked before a file that may run is opened; by default a window-modal question.
        std::function<QCoro::Task<bool>(QString fileName)> confirm;
        // By default the desktop's opener (OutsideOpener), which tells when nothing took the file.
        std::function<bool(const QUrl& file)> launch;
    };

    // Where received files are kept unless another folder is given: a private folder in
    // the caches.
    static QString defaultFolder();

    // `folder`: where received files are kept (defaultFolder() when empty).
    AttachmentFileOpener(MediaFiles& files, Hooks hooks = {}, QString folder = {}, QObject* parent = nullptr);
    ~AttachmentFileOpener() override;

    // The window the question is asked over.
    void setDialogParent(QWidget* parent) { m_dialogParent = parent; }
    // Where a received file is opened from: its copy in the Downloads folder, made once
    // and found again while it is there. Without one, a private folder of its own.
    void setDownloads(MediaDownloads* downloads) { m_downloads = downloads; }

    // True when the file was handed to the desktop; `toast` hears a failure.
    QCoro::Task<bool> open(ChatMessage message, Attachment attachment, std::function<void(QString)> toast);

    // The signed-in account's scope: once it is gone, files still being fetched for it
    // are neither copied nor opened.
    void followAccount(AccountLifetime account) { m_account = std::move(account); }

private:
    // The copy's path, or the errno.
    QCoro::Task<std::variant<QString, int>> save(QString messageKey, QString name, QString source);

    MediaFiles& m_files;
    Hooks m_hooks;
    QString m_folder;
    QPointer<MediaDownloads> m_downloads;
    AccountLifetime m_account = AccountLifetime::unended();
    QPointer<QWidget> m_dialogParent;
    std::unique_ptr<SerialQueue> m_disk;
};

// Sends the files a feed asks to open to `opener`, its failures to `toast`.
void openFilesOf(ChatFeedView& feed, AttachmentFileOpener& opener, std::function<void(QString)> toast);

} // namespace qelt
