#pragma once
// What the user does with a photo or a video outside the chat: copy the picture to the
// clipboard, save the file where they choose, show it in the file manager (as a copy in
// the Downloads folder, made once and found again while it exists). Files come through
// the MediaFiles port; copies are written on a worker through a fresh file and one
// rename, so a failure leaves what was there and a link is replaced, never written
// through. A sign-out while a file is fetched ends the action without writing.
// Main thread.

#include "MediaViewer/ViewerState.h"
#include "Api/AccountLifetime.h"
#include "Shell/FileReveal.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QTimeZone>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace qelt {

class MediaFiles;
class SerialQueue;
class UserDefaults;

// The save dialog over the window (the whole application without one), opened without
// blocking on the proposed path; none when the user cancels. Given types, only files of those
// types are offered, and a name typed without an extension gets the first type's.
QCoro::Task<std::optional<QString>> askSaveFilePath(QPointer<QWidget> window, QString title, QString proposed,
                                                    QStringList mimeTypes = {});

class MediaDownloads : public QObject {
    Q_OBJECT
public:
    // Where the copies in Downloads are remembered: address to path.
    static inline const QString savedFilesKey = QStringLiteral("qelt.mac.downloads");

    struct Hooks {
        // The save dialog over `window`: the chosen path, none when cancelled.
        std::function<QCoro::Task<std::optional<QString>>(QPointer<QWidget> window, QString suggestedName)> ask;
        // Shows a file in the file manager; FileReveal::show by default.
        std::function<QCoro::Task<bool>(QString file)> reveal;
        // The Downloads folder; the desktop's by default.
        QString downloadsFolder;
    };

    // `defaults`: where the copies in Downloads are remembered; none remembers nothing.
    MediaDownloads(MediaFiles& files, UserDefaults* defaults, Hooks hooks = {},
                   QTimeZone zone = QTimeZone::systemTimeZone(), QObject* parent = nullptr);
    ~MediaDownloads() override;

    // Each answers false when it failed and true otherwise (a cancelled dialog and a
    // sign-out too); the caller words what the user is told.
    QCoro::Task<bool> copy(ViewerItem item);
    QCoro::Task<bool> saveAs(ViewerItem item, QPointer<QWidget> window);
    QCoro::Task<bool> showInFolder(ViewerItem item);

    enum class Action { copy, saveAs, showInFolder };
    // One of the three for a screen: returns at once; `answered` hears what it answered,
    // only while `context` lives. The action runs to its end either way.
    void start(Action action, ViewerItem item, QPointer<QWidget> window, QObject* context,
               std::function<void(bool done)> answered);

    // The signed-in account's scope: once it is gone, actions still fetching for it
    // write nothing.
    void followAccount(AccountLifetime account) { m_account = std::move(account); }

    // The name a saved copy gets: the sender's own name for documents and voice, the
    // message's time for photos and videos ("VAMO_2024-03-05_14-30.jpg"), else "VAMO.jpg".
    static QString suggestedName(const Attachment& attachment, const std::optional<ChatMessage>& message,
                                 const QTimeZone& zone);
    // Copies `source` to `destination` through a fresh file beside it and one rename;
    // answers 0 or the errno. With `keepOthers` a taken name becomes "name (1).ext",
    // "name (2).ext"..., and the path written is left in `written`. Blocking.
    static int writeCopy(const QString& source, const QString& destination, bool keepOthers, QString* written);
    // The server address of an item, none for the user's own local file; a refused
    // address throws MediaFileError.
    static std::optional<QUrl> remoteAddress(const MediaFiles& files, const ViewerItem& item);

    // A file of the item; without one, `failed` tells a failure from a sign-out.
    struct Fetched {
        std::optional<QString> path;
        bool failed = false;
    };
    // The item's copy in the Downloads folder: the one made before while it is still
    // there, else a new one under `name` (the suggested name when empty) in a free name,
    // remembered by address. The user's own file not yet sent is its own path.
    QCoro::Task<Fetched> downloadsFile(ViewerItem item, QString name = {});

private:
    QCoro::Task<Fetched> localFile(ViewerItem item, AccountLifetime account);
    QCoro::Task<int> write(QString source, QString destination, bool keepOthers, QString* written);

    MediaFiles& m_files;
    UserDefaults* m_defaults;
    Hooks m_hooks;
    QTimeZone m_zone;
    std::unique_ptr<SerialQueue> m_disk;
    AccountLifetime m_account = AccountLifetime::unended();
};

} // namespace qelt
