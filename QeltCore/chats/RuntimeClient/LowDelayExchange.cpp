#include "RuntimeClient/LowDelayExchange.h"

#include "Api/APIError.h"
#include "Support/Error.h"
#include "Support/OneShot.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QSslSocket>
#include <QtNetwork/QTcpSocket>
#include <QCoro/QCoroFuture>

#include <climits>
#include <memory>
#include <utility>

namespace qelt {

namespace {

constexpr qsizetype maxHeadBytes = 64 * 1024;
constexpr qsizetype maxBodyBytes = 64 * 1024 * 1024;
constexpr int maxIdlePerOrigin = 2;

QString originOf(const QUrl& url)
{
    const bool tls = url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
    return (tls ? QStringLiteral("https://") : QStringLiteral("http://")) + url.host(QUrl::FullyEncoded) + u':'
        + QString::number(url.port(tls ? 443 : 80));
}

// Idle connections by origin; each is parented to the application so that it goes
// with it, and forgets itself when the server closes it.
QHash<QString, QList<QPointer<QTcpSocket>>>& idle()
{
    static QHash<QString, QList<QPointer<QTcpSocket>>> connections;
    return connections;
}

struct SocketDeleter {
    void operator()(QTcpSocket* socket) const
    {
        if (socket)
            socket->deleteLater();
    }
};
using Socket = std::unique_ptr<QTcpSocket, SocketDeleter>;

Socket takeIdle(const QString& origin)
{
    auto found = idle().find(origin);
    if (found == idle().end())
        return nullptr;
    while (!found->isEmpty()) {
        QPointer<QTcpSocket> socket = found->takeLast();
        if (!socket)
            continue;
        QObject::disconnect(socket, nullptr, nullptr, nullptr);
        socket->setParent(nullptr);
        Socket owned(socket.data());
        const auto* tls = qobject_cast<QSslSocket*>(owned.get());
        if (owned->state() == QAbstractSocket::ConnectedState && owned->bytesAvailable() == 0
            && (!tls || tls->isEncrypted()))
            return owned;
    }
    return nullptr;
}

class Exchange;

// The last exchange in flight per origin: a request sent behind another goes on its
// connection, right after it.
QHash<QString, QPointer<Exchange>>& tails()
{
    static QHash<QString, QPointer<Exchange>> exchanges;
    return exchanges;
}

void keepIdle(const QString& origin, Socket socket)
{
    QList<QPointer<QTcpSocket>>& list = idle()[origin];
    list.removeIf([](const QPointer<QTcpSocket>& s) { return s.isNull(); });
    if (list.size() >= maxIdlePerOrigin || !QCoreApplication::instance())
        return;
    QTcpSocket* s = socket.release();
    QObject::disconnect(s, nullptr, nullptr, nullptr);
    s->setParent(QCoreApplication::instance());
    QObject::connect(s, &QAbstractSocket::disconnected, s, &QObject::deleteLater);
    list.append(s);
}

qint64 errorCodeOf(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return URLErrorCode::cannotConnectToHost;
    case QAbstractSocket::HostNotFoundError: return URLErrorCode::cannotFindHost;
    case QAbstractSocket::SocketTimeoutError: return URLErrorCode::timedOut;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError: return URLErrorCode::secureConnectionFailed;
    case QAbstractSocket::NetworkError: return URLErrorCode::notConnectedToInternet;
    default: return URLErrorCode::networkConnectionLost;
    }
}

struct Outcome {
    std::optional<LowDelayAnswer> answer;
    qint64 code = 0;
    QString text;
    bool cancelled = false;
    // A kept connection that the server had closed before any byte of the answer.
    bool stale = false;
};

// One request on one connection, driven by the socket's signals. Requests sent
// behind it on the same connection follow it as a chain: their bytes go out on its
// socket after its own, and the socket passes to the next one with whatever of its
// answer has come already once this answer is read. When this one fails, or its
// answer closes the connection, the ones behind it fail too.
class Exchange final : public QObject {
public:
    Exchange(const LowDelayRequest& request, const QByteArray& wire, QString origin)
        : m_wire(wire), m_origin(std::move(origin)), m_url(request.url)
    {
        m_idle.setSingleShot(true);
        m_idle.setInterval(std::min(request.idleTimeout, std::chrono::milliseconds(INT_MAX)));
        connect(&m_idle, &QTimer::timeout, this, [this] { fail(URLErrorCode::timedOut, "The request timed out."); });
        m_whole.setSingleShot(true);
        connect(&m_whole, &QTimer::timeout, this, [this] { fail(URLErrorCode::timedOut, "The request timed out."); });
        if (request.wholeTimeout.count() > 0)
            m_whole.start(std::min(request.wholeTimeout, std::chrono::milliseconds(INT_MAX)));
        m_headOnly = request.method == "HEAD";
    }
    ~Exchange() override
    {
        if (m_socket)
            QObject::disconnect(m_socket.get(), nullptr, this, nullptr);
    }

    OneShot<Outcome> done;

    void run(Socket reused)
    {
        tails()[m_origin] = this;
        m_reused = bool(reused);
        const bool tls = m_url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
        if (reused) {
            m_socket = std::move(reused);
            watch();
            write();
            return;
        }
        if (tls) {
            auto* ssl = new QSslSocket();
            m_socket.reset(ssl);
            ssl->setPeerVerifyName(m_url.host());
            watch();
            connect(ssl, &QSslSocket::encrypted, this, [this] { write(); });
            ssl->setProxy(QNetworkProxy::NoProxy);
            ssl->connectToHostEncrypted(m_url.host(), quint16(m_url.port(443)));
        } else {
            m_socket.reset(new QTcpSocket());
            watch();
            connect(m_socket.get(), &QAbstractSocket::connected, this, [this] { write(); });
            m_socket->setProxy(QNetworkProxy::NoProxy);
            m_socket->connectToHost(m_url.host(), quint16(m_url.port(80)));
        }
        m_idle.start();
    }

    void cancel()
    {
        if (done.isSettled())
            return;
        Outcome o;
        o.cancelled = true;
        settle(std::move(o), false);
    }

    // Whether a request may be sent behind this one.
    bool takesFollower() const { return !done.isSettled() && !m_hadNext && !m_headOnly; }

    // Sends `follower` on this exchange's connection right after it.
    void follow(Exchange* follower)
    {
        m_next = follower;
        m_hadNext = true;
        follower->m_prev = this;
        tails()[m_origin] = follower;
        Exchange* holder = this;
        while (holder->m_prev)
            holder = holder->m_prev;
        holder->send(follower->m_wire);
    }

private:
    void watch()
    {
        QTcpSocket* s = m_socket.get();
        connect(s, &QAbstractSocket::readyRead, this, [this] { read(); });
        connect(s, &QAbstractSocket::bytesWritten, this, [this] { m_idle.start(); });
        connect(s, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) { lost(e); });
        connect(s, &QAbstractSocket::disconnected, this,
                [this] { lost(QAbstractSocket::RemoteHostClosedError); });
    }

    void write()
    {
        if (done.isSettled())
            return;
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_idle.start();
        m_written = true;
        if (m_socket->write(m_wire) != m_wire.size()) {
            lost(m_socket->error());
            return;
        }
        if (!m_behind.isEmpty()) {
            const QByteArray behind = std::exchange(m_behind, QByteArray());
            if (m_socket->write(behind) != behind.size())
                lost(m_socket->error());
        }
    }

    // Bytes of the requests behind this one: out now when this one's went, else after them.
    void send(const QByteArray& wire)
    {
        if (!m_written || !m_socket) {
            m_behind += wire;
            return;
        }
        if (m_socket->write(wire) != wire.size())
            lost(m_socket->error());
    }

    // The connection of the exchange before, with what came after its answer.
    void adopt(Socket socket, QByteArray early)
    {
        m_prev.clear();
        m_socket = std::move(socket);
        m_written = true;
        m_in = std::move(early);
        watch();
        m_idle.start();
        // On the next turn: the one before finishes its own settling first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (done.isSettled())
                    return;
                read();
                if (!done.isSettled() && m_socket && m_socket->state() != QAbstractSocket::ConnectedState)
                    lost(QAbstractSocket::RemoteHostClosedError);
            },
            Qt::QueuedConnection);
    }

    // The request before this one lost the connection this one's answer would come on.
    void failBehind()
    {
        if (!done.isSettled())
            fail(URLErrorCode::networkConnectionLost, "The network connection was lost.");
        else if (m_next)
            m_next->failBehind();
    }

    void lost(QAbstractSocket::SocketError error)
    {
        if (done.isSettled())
            return;
        if (error == QAbstractSocket::RemoteHostClosedError) {
            // Drain what came with the close first.
            m_in += m_socket->readAll();
            if (m_head && m_untilClose) {
                complete(m_in.mid(m_bodyStart), m_in.size());
                return;
            }
            if (m_reused && m_in.isEmpty()) {
                Outcome o;
                o.stale = true;
                settle(std::move(o), false);
                return;
            }
        }
        fail(errorCodeOf(error), m_socket->errorString());
    }

    void fail(qint64 code, const QString& text)
    {
        if (done.isSettled())
            return;
        Outcome o;
        o.code = code;
        o.text = text;
        settle(std::move(o), false);
    }
    void fail(qint64 code, const char* text) { fail(code, QString::fromLatin1(text)); }

    void read()
    {
        if (done.isSettled())
            return;
        m_idle.start();
        m_in += m_socket->readAll();
        for (;;) {
            if (!m_head) {
                const qsizetype end = m_in.indexOf("\r\n\r\n");
                if (end < 0) {
                    if (m_in.size() > maxHeadBytes)
                        fail(URLErrorCode::badServerResponse, "answer head too large");
                    return;
                }
                if (!parseHead(m_in.left(end)))
                    return;
                m_bodyStart = end + 4;
                if (m_status >= 100 && m_status < 200) {
                    // An interim answer: the real one follows.
                    m_in.remove(0, m_bodyStart);
                    m_head = false;
                    continue;
                }
                m_head = true;
            }
            break;
        }
        const qsizetype have = m_in.size() - m_bodyStart;
        if (have > maxBodyBytes) {
            fail(URLErrorCode::dataLengthExceedsMaximum, "answer too large");
            return;
        }
        if (m_headOnly || m_status == 204 || m_status == 304) {
            complete({}, m_bodyStart);
        } else if (m_chunked) {
            readChunks();
        } else if (m_length >= 0) {
            if (have >= m_length)
                complete(m_in.mid(m_bodyStart, m_length), m_bodyStart + m_length);
        }
        // Otherwise the body ends with the connection.
    }

    void readChunks()
    {
        QByteArray body;
        qsizetype at = m_bodyStart;
        for (;;) {
            const qsizetype line = m_in.indexOf("\r\n", at);
            if (line < 0)
                return;
            QByteArray size = m_in.mid(at, line - at);
            if (const qsizetype ext = size.indexOf(';'); ext >= 0)
                size.truncate(ext);
            bool ok = false;
            const qint64 n = size.trimmed().toLongLong(&ok, 16);
            if (!ok || n < 0 || n > maxBodyBytes) {
                fail(URLErrorCode::badServerResponse, "bad chunk");
                return;
            }
            at = line + 2;
            if (n == 0) {
                // Trailers, if any, end with an empty line.
                qsizetype after = -1;
                if (m_in.mid(at, 2) == "\r\n")
                    after = at + 2;
                else if (const qsizetype end = m_in.indexOf("\r\n\r\n", at); end >= 0)
                    after = end + 4;
                if (after < 0)
                    return;
                complete(body, after);
                return;
            }
            if (m_in.size() < at + n + 2)
                return;
            body += m_in.mid(at, n);
            at += n + 2;
        }
    }

    bool parseHead(const QByteArray& head)
    {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
        bool ok = false;
        m_status = status.value(1).toInt(&ok);
        if (!status.value(0).startsWith("HTTP/1.") || !ok || m_status < 100 || m_status > 999) {
            fail(URLErrorCode::badServerResponse, "not HTTP");
            return false;
        }
        m_close = status.value(0) == "HTTP/1.0";
        m_length = -1;
        m_chunked = false;
        m_retryAfter.reset();
        m_location.reset();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray& line = lines[i];
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length") {
                m_length = value.toLongLong(&ok);
                if (!ok || m_length < 0) {
                    fail(URLErrorCode::badServerResponse, "bad length");
                    return false;
                }
            } else if (name == "transfer-encoding") {
                m_chunked = value.toLower().contains("chunked");
            } else if (name == "connection") {
                const QByteArray v = value.toLower();
                m_close = v.contains("close") || (m_close && !v.contains("keep-alive"));
            } else if (name == "retry-after") {
                m_retryAfter = value;
            } else if (name == "location") {
                m_location = value;
            }
        }
        m_untilClose = !m_chunked && m_length < 0 && !m_headOnly && m_status != 204 && m_status != 304;
        return true;
    }

    // `consumed`: the bytes of m_in this answer took; what follows is the next one's.
    void complete(QByteArray body, qsizetype consumed)
    {
        Outcome o;
        o.answer = LowDelayAnswer{m_status, std::move(body), m_retryAfter, m_location};
        settle(std::move(o), !m_close && !m_untilClose, consumed);
    }

    // keepAlive: the answer leaves the connection open.
    void settle(Outcome outcome, bool keepAlive, qsizetype consumed = -1)
    {
        m_idle.stop();
        m_whole.stop();
        if (tails().value(m_origin) == this)
            tails().remove(m_origin);
        Exchange* next = m_next.data();
        if (m_socket) {
            QObject::disconnect(m_socket.get(), nullptr, this, nullptr);
            const bool open = keepAlive && consumed >= 0 && m_socket->state() == QAbstractSocket::ConnectedState;
            if (open && next && !next->done.isSettled()) {
                next->adopt(std::move(m_socket), m_in.mid(consumed));
                next = nullptr;
            } else if (open && !m_hadNext && consumed == m_in.size()) {
                keepIdle(m_origin, std::move(m_socket));
            } else {
                // Also when a request behind this one gave up: its answer would still come.
                m_socket->abort();
            }
        }
        if (next)
            next->failBehind();
        done.settle(std::move(outcome));
    }

    QByteArray m_wire;
    // Requests behind this one, to go out after m_wire.
    QByteArray m_behind;
    bool m_written = false;
    QPointer<Exchange> m_prev;
    QPointer<Exchange> m_next;
    bool m_hadNext = false;
    QString m_origin;
    QUrl m_url;
    Socket m_socket;
    bool m_reused = false;
    bool m_headOnly = false;
    QByteArray m_in;
    bool m_head = false;
    int m_status = 0;
    qint64 m_length = -1;
    bool m_chunked = false;
    bool m_close = false;
    bool m_untilClose = false;
    std::optional<QByteArray> m_retryAfter;
    std::optional<QByteArray> m_location;
    qsizetype m_bodyStart = 0;
    QTimer m_idle;
    QTimer m_whole;
};

struct LaterDeleter {
    void operator()(QObject* object) const
    {
        if (object)
            object->deleteLater();
    }
};

QByteArray wireOf(const LowDelayRequest& request)
{
    QByteArray target = request.url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (request.url.hasQuery())
        target += '?' + request.url.query(QUrl::FullyEncoded).toLatin1();
    const bool tls = request.url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
    QByteArray host = request.url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    const int port = request.url.port(tls ? 443 : 80);
    if (port != (tls ? 443 : 80))
        host += ':' + QByteArray::number(port);
    QByteArray wire;
    wire.reserve(512 + request.body.size());
    wire += request.method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto& [name, value] : request.headers)
        wire += name + ": " + value + "\r\n";
    if (!request.body.isEmpty() || request.method == "POST" || request.method == "PUT" || request.method == "PATCH")
        wire += "Content-Length: " + QByteArray::number(request.body.size()) + "\r\n";
    wire += "\r\n";
    wire += request.body;
    return wire;
}

bool carriesProxy(const QList<QNetworkProxy>& proxies)
{
    for (const QNetworkProxy& proxy : proxies)
        if (proxy.type() != QNetworkProxy::NoProxy && proxy.type() != QNetworkProxy::DefaultProxy)
            return true;
    return false;
}

} // namespace

bool lowDelayAllowed(const QUrl& url, const QNetworkAccessManager* manager)
{
    const QNetworkProxyQuery query(url);
    if (manager) {
        const QNetworkProxy own = manager->proxy();
        if (own.type() != QNetworkProxy::DefaultProxy && own.type() != QNetworkProxy::NoProxy)
            return false;
        if (own.type() == QNetworkProxy::DefaultProxy && manager->proxyFactory()
            && carriesProxy(manager->proxyFactory()->queryProxy(query)))
            return false;
    }
    // The application's answer holds the system's settings when it uses them (as the
    // manager sees them: nothing for this machine's own addresses). Asking the system
    // again would wait on its proxy resolver for every request.
    if (carriesProxy({QNetworkProxy::applicationProxy()}) || carriesProxy(QNetworkProxyFactory::proxyForQuery(query)))
        return false;
    return true;
}

QCoro::Task<LowDelayAnswer> lowDelayExchange(LowDelayRequest request, CancelToken cancel)
{
    if (cancel.isCancelled())
        throw CancellationError();
    const QByteArray wire = wireOf(request);
    const QString origin = originOf(request.url);
    for (int attempt = 0;; ++attempt) {
        std::unique_ptr<Exchange, LaterDeleter> exchange(new Exchange(request, wire, origin));
        Exchange* running = exchange.get();
        CancelToken::Registration registration = cancel.onCancel([running] {
            QMetaObject::invokeMethod(running, [running] { running->cancel(); }, Qt::QueuedConnection);
        });
        running->run(attempt == 0 ? takeIdle(origin) : nullptr);
        Outcome outcome = co_await running->done.future();
        registration.reset();
        if (outcome.cancelled || cancel.isCancelled())
            throw CancellationError();
        if (outcome.stale && attempt == 0)
            continue;
        if (outcome.answer)
            co_return std::move(*outcome.answer);
        throw APIError::transport(outcome.code ? outcome.code : URLErrorCode::networkConnectionLost, outcome.text);
    }
}

QCoro::Task<LowDelayAnswer> lowDelayBehind(LowDelayRequest request, CancelToken cancel)
{
    if (cancel.isCancelled())
        throw CancellationError();
    const QString origin = originOf(request.url);
    const QPointer<Exchange> tail = tails().value(origin);
    if (!tail || !tail->takesFollower()) {
        // Everything sent there is answered: nothing to overtake.
        auto alone = lowDelayExchange(std::move(request), std::move(cancel));
        co_return co_await std::move(alone);
    }
    std::unique_ptr<Exchange, LaterDeleter> exchange(new Exchange(request, wireOf(request), origin));
    Exchange* running = exchange.get();
    CancelToken::Registration registration = cancel.onCancel([running] {
        QMetaObject::invokeMethod(running, [running] { running->cancel(); }, Qt::QueuedConnection);
    });
    tail->follow(running);
    Outcome outcome = co_await running->done.future();
    registration.reset();
    if (outcome.cancelled || cancel.isCancelled())
        throw CancellationError();
    if (outcome.answer)
        co_return std::move(*outcome.answer);
    throw APIError::transport(outcome.code ? outcome.code : URLErrorCode::networkConnectionLost, outcome.text);
}

int lowDelayIdleConnections()
{
    int count = 0;
    for (const auto& list : idle())
        for (const auto& socket : list)
            count += socket ? 1 : 0;
    return count;
}

} // namespace qelt
