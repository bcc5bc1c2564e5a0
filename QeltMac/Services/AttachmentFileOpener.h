#pragma once
// Opening a file someone sent: fetched from the server's origin with the bearer, saved
// under a cleaned name with mode 0644 in the caches folder (on a worker), then handed to
// the desktop's default application. Kinds the desktop may run instead of showing
// (programs, scripts, desktop entries, packages) are opened only after the user agrees.

#include "Chats/Attachment.h"
#include "Chats/ChatMessage.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QWidget;

namespace qelt {

class ChatFeedView;
class SerialQueue;

namespace ReceivedFiles {
inline constexpr qsizetype maxNameLength = 120;
inline constexpr qint64 maxBytes = 256LL * 1024 * 1024;
inline const QString fallbackName = QStringLiteral("файл");
inline const QString failedText =
    QStringLiteral("Не удалось подготовить файл. Проверьте интернет и попробуйте ещё раз.");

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
    using TokenSource = std::function<QCoro::Task<std::optional<QString>>()>;
    struct Hooks {
        // Asked before a file that may run is opened; by default a window-modal question.
        std::function<QCoro::Task<bool>(QString fileName)> confirm;
        // By default the desktop's handler (QDesktopServices).
        std::function<bool(const QUrl& file)> launch;
    };

    // `folder`: where received files are kept (a private folder in the caches by default).
    AttachmentFileOpener(QNetworkAccessManager& network, TokenSource token, Hooks hooks = {}, QString folder = {},
                         std::optional<QUrl> server = std::nullopt, QObject* parent = nullptr);
    ~AttachmentFileOpener() override;

    // The window the question is asked over.
    void setDialogParent(QWidget* parent) { m_dialogParent = parent; }

    // True when the file was handed to the desktop; `toast` hears a failure.
    QCoro::Task<bool> open(ChatMessage message, Attachment attachment, std::function<void(QString)> toast);

    // The application's one opener (none in tests unless set).
    static AttachmentFileOpener* current();
    static void setCurrent(AttachmentFileOpener* opener);

private:
    QCoro::Task<std::optional<QByteArray>> fetch(QUrl url);
    QCoro::Task<std::optional<QString>> save(QString messageKey, QString name, QByteArray body);

    QNetworkAccessManager& m_network;
    TokenSource m_token;
    Hooks m_hooks;
    QString m_folder;
    QUrl m_server;
    QPointer<QWidget> m_dialogParent;
    std::unique_ptr<SerialQueue> m_disk;
};

// Sends the files a feed asks to open to `opener`, its failures to `toast`.
void openFilesOf(ChatFeedView& feed, AttachmentFileOpener& opener, std::function<void(QString)> toast);

} // namespace qelt
