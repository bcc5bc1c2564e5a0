/*
 * Finds a private folder for the instance socket and passes this process's arguments to the
 * instance already listening there. The exchange is one JSON line out and one line back, done with
 * blocking waits that share a single deadline.
 */
#include "Shell/InstanceClient.h"

#include "Support/AppPaths.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QLoggingCategory>
#include <QtCore/QThread>
#include <QtNetwork/QLocalSocket>

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qelt::InstanceClient {

Q_LOGGING_CATEGORY(lcInstanceClient, "ru.soluvan.qelt.instanceclient")

namespace {

bool isPrivate(const QString& path)
{
    // lstat does not follow links, so a symbolic link fails the directory test. Mode 0700 passes;
    // 0750 does not, as 0750 & 077 is 050.
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

bool fitsSocketPath(const QString& folder)
{
    // sun_path holds the whole path with its terminating zero.
    return QFile::encodeName(folder + QStringLiteral("/instance.sock")).size() < qsizetype(sizeof(sockaddr_un::sun_path));
}

QByteArray encode(const QStringList& arguments)
{
    // Compact JSON escapes line breaks inside arguments, so the final newline is the only one and
    // marks the end of the message.
    return QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

bool isPrivateFolder(const QString& path)
{
    return isPrivate(path);
}

QString defaultFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivate(runtime)) {
        const QString folder = runtime + QStringLiteral("/qelt");
        if (fitsSocketPath(folder) && AppPaths::makePrivateDirectory(folder) && isPrivate(folder))
            return folder;
    }
    // The caches folder is the fallback when the runtime folder is unset, not private or too long
    // for a socket path. An empty result means neither would do.
    const QString caches = AppPaths::cachesDirectory();
    if (!caches.isEmpty()) {
        const QString folder = caches + QStringLiteral("/run");
        if (fitsSocketPath(folder) && AppPaths::makePrivateDirectory(folder) && isPrivate(folder))
            return folder;
    }
    return {};
}

QString socketPath(const QString& folder)
{
    return folder + QStringLiteral("/instance.sock");
}

bool handOver(const QString& folder, const QStringList& arguments, std::chrono::milliseconds timeout)
{
    // The first instance may hold the lock a moment before it listens.
    const QDeadlineTimer deadline(timeout);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath(folder));
        // The floor of 1 ms also keeps out -1, which these waits take as no limit.
        if (!socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime())))) {
            QThread::msleep(50);
            continue;
        }
        // Only connecting is retried. Once the arguments may have been sent, a failure returns
        // false, so they are not handed over twice.
        socket.write(encode(arguments));
        if (!socket.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime()))))
            return false;
        // The loop ends on a full line, a timeout or a disconnect; if nothing has arrived, the
        // empty line does not equal "ok" and the result is false.
        while (!socket.canReadLine() && socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            ;
        return socket.readLine().trimmed() == "ok";
    }
    qCWarning(lcInstanceClient) << "the running instance did not answer";
    return false;
}

} // namespace qelt::InstanceClient
