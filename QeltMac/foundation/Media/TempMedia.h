#pragma once
// The temporary media folder: picked photos, pasted pictures, sticker and GIF copies
// wait there until they are sent. It is the user's own folder under the XDG cache
// folder (never the shared temporary directory), mode 0700, and it is refused when it
// is a symbolic link or another user's. Every file written there is 0600.
//
// Everything here that touches the disk blocks: call it on the media worker
// (chatMediaWorker()), never on the main thread. The names alone are free to make
// anywhere.

#include "Media/WorkerJob.h"
#include "Support/SerialQueue.h"
#include "Support/PrivateFiles.h"

#include <QtCore/QByteArray>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

namespace qelt {

// Files older than this are removed when the folder is first used in a process.
inline constexpr qint64 tempMediaMaxAgeSeconds = 259'200;

// The folder's path, whether it exists or not.
QString tempMediaPath();
// Makes the folder (0700) on first use and purges it once per process; answers its
// path, or an empty text when it cannot be made or is not safely the user's own.
QString tempMediaDirectory();
// Whether a path (its symbolic links resolved) lies inside the folder.
bool isInTempMedia(const QString& path);

// "<prefix>_<uuid>.<ext>" in the folder; nothing is created.
QUrl tempMediaURL(const QString& prefix, const QString& ext);
// The name of a picked file as it is staged: "/" and ":" become "_", white space at
// both ends and leading dots go, nothing left gives "file"; at most 255 bytes.
QString safeFileName(const QString& name);
// A fresh folder named by a new UUID inside the folder, and the staged name in it; the
// file is not created. A folder that cannot be made is left to fail the later write.
QUrl stagingURL(const QString& name);
// Deletes the file when it lies inside the folder, then its parent folder when that is
// inside too and now empty. Anything else is never touched; failures are ignored.
void removeTempMedia(const std::optional<QUrl>& url);
// Removes the folder's direct entries (files, and staging folders with their content)
// last modified more than tempMediaMaxAgeSeconds ago; answers how many went.
int purgeTempMedia(const QString& folder, qint64 nowSeconds);

// A copy of a local file in a fresh staging folder under its own (sanitised) name;
// none when it cannot be made, and then nothing is left behind.
std::optional<QUrl> stageCopy(const QUrl& source);

// The one worker of the chats' media files: staging copies, decodes for sending and
// the removal of temporary files.
SerialQueue& chatMediaWorker();

// Runs the job on the media worker and awaits its result (or its exception).
template<typename T>
QCoro::Task<T> onChatMediaWorker(std::function<T()> job)
{
    return awaitWorkerJob<T>([](std::function<void()> run) { chatMediaWorker().submit(std::move(run)); },
                             std::move(job));
}

// Runs the job on the media worker and returns at once: done() gets its result on
// context's thread, never inside this call, unless context went meanwhile.
template<typename T>
void onChatMediaWorker(std::function<T()> job, QObject* context, std::function<void(T)> done)
{
    auto run = [](std::function<T()> job, QPointer<QObject> context, std::function<void(T)> done) -> QCoro::Task<void> {
        T result = co_await onChatMediaWorker<T>(std::move(job));
        // A job done before the await resumes at once; the answer still waits a turn.
        if (context && done)
            QMetaObject::invokeMethod(
                context.data(), [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); },
                Qt::QueuedConnection);
    };
    run(std::move(job), QPointer<QObject>(context), std::move(done));
}

} // namespace qelt
