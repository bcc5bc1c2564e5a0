/*
 * Decides at start-up whether this process is the first, by a file lock, and passes arguments
 * between launches over a local socket. The lock alone settles the role; the socket only carries
 * messages, so failing to listen does not cost the first instance its place. A launch that finds
 * the lock taken sends its arguments through InstanceClient and reports whether that worked. On
 * the first instance's side each connection brings one line holding a JSON array, is answered with
 * "ok" and ends in the activated signal.
 */
#include "Shell/SingleInstance.h"

#include "Shell/InstanceClient.h"

#include "Support/AppPaths.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QUrl>
#include <QtNetwork/QLocalSocket>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qelt {

Q_LOGGING_CATEGORY(lcInstance, "ru.soluvan.qelt.instance")


SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent)
    , m_folder(folder.isEmpty() ? defaultFolder() : std::move(folder))
{
}

SingleInstance::~SingleInstance()
{
    // The server goes before the lock: closing it removes the socket file, and with the lock
    // already free that could be the file of a new first instance.
    m_server.reset();
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

QString SingleInstance::defaultFolder()
{
    return InstanceClient::defaultFolder();
}

QString SingleInstance::socketPath() const
{
    return InstanceClient::socketPath(m_folder);
}

SingleInstance::Role SingleInstance::start(const QStringList& arguments, std::chrono::milliseconds timeout)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (m_folder.isEmpty() || !InstanceClient::isPrivateFolder(m_folder)) {
        qCWarning(lcInstance) << "no private folder for the instance socket";
        return Role::failed;
    }
    const QByteArray lockPath = QFile::encodeName(m_folder + QStringLiteral("/instance.lock"));
    // Close-on-exec matters here: a started child that inherited the descriptor would keep the
    // lock after this process ended.
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        qCWarning(lcInstance) << "instance lock not opened:" << strerror(errno);
        return Role::failed;
    }
    int rc;
    // Does not wait for the holder: a taken lock fails at once, and only an interrupted call is
    // tried again.
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return handOver(arguments, timeout) ? Role::handedOver : Role::failed;
    }
    m_lockFd = fd;
    // Whatever socket is there was left by an instance that died: the lock was free.
    QLocalServer::removeServer(socketPath());
    m_server = std::make_unique<QLocalServer>();
    // Bound in place: the folder is private already. With an access option Qt binds in a
    // temporary folder of its own and renames the socket out, a start's slowest file work.
    m_server->setSocketOptions(QLocalServer::NoOptions);
    m_server->setMaxPendingConnections(8);
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    const QByteArray encodedSocket = QFile::encodeName(socketPath());
    if (!m_server->listen(socketPath())) {
        qCWarning(lcInstance) << "instance socket not opened:" << m_server->errorString();
        m_server.reset();
        // Still the only instance: the lock says so; only hand-overs are lost.
    } else if (::chmod(encodedSocket.constData(), 0600) != 0) {
        qCWarning(lcInstance) << "instance socket left as made:" << strerror(errno);
    }
    return Role::primary;
}

bool SingleInstance::handOver(const QStringList& arguments, std::chrono::milliseconds timeout) const
{
    return InstanceClient::handOver(m_folder, arguments, timeout);
}

void SingleInstance::onConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Data may come in pieces, so a short part without a line end just waits for more.
            // Once over 65536 bytes are buffered with no line end, the connection is dropped,
            // which bounds the memory a sender can take.
            if (socket->bytesAvailable() > maxMessageBytes && !socket->canReadLine()) {
                socket->abort();
                return;
            }
            if (!socket->canReadLine())
                return;
            const QByteArray line = socket->readLine(maxMessageBytes + 1);
            // One message per connection: later data no longer reaches this handler. The
            // deleteLater connection stays, as its receiver is the socket itself.
            socket->disconnect(this);
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(line, &error);
            if (error.error != QJsonParseError::NoError || !document.isArray()) {
                socket->abort();
                return;
            }
            QStringList arguments;
            // Entries that are not strings are skipped, not refused: ["a", 1] gives just "a".
            for (const QJsonValue& value : document.array())
                if (value.isString())
                    arguments << value.toString();
            socket->write("ok\n");
            // Written now: the program may be busy, or quit, right after the hand-over.
            socket->flush();
            socket->disconnectFromServer();
            // Comes last, so the sender has its answer before slots run that may take long.
            Q_EMIT activated(arguments);
        });
    }
}

QStringList linkArguments(const QStringList& arguments)
{
    QStringList links;
    for (const QString& argument : arguments) {
        // Plain flags fall out here: "--background" parses without a scheme. A link is kept as it
        // was written; only the scheme's copy is lowered for the comparison.
        const QUrl url(argument, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (url.isValid() && (scheme == QLatin1String("vamo") || scheme == QLatin1String("https")))
            links << argument;
    }
    return links;
}

} // namespace qelt
