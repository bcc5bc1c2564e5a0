// The low-delay exchange against a scripted local server: the answer forms it must
// read, a kept connection reused and one the server closed replaced, failures and
// cancellation, a certificate nobody trusts, and the proxy check that sends a request
// the usual way instead.

#include "Harness/TestTask.h"
#include "RuntimeClient/LowDelayExchange.h"

#include "Api/APIError.h"
#include "Support/Error.h"

#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslKey>
#include <QtNetwork/QSslSocket>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace qelt;
using namespace qelt::test;

namespace {

// Answers each complete request (head and Content-Length body) on a connection with
// what `answer` gives for (connection number, request number on it, the request);
// an empty answer closes the connection instead, a null one says nothing.
class ScriptedServer {
public:
    using Answer = std::function<std::optional<QByteArray>(int connection, int request, const QByteArray& raw)>;

    explicit ScriptedServer(Answer answer) : m_answer(std::move(answer))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                const int connection = ++m_connections;
                auto buffer = std::make_shared<QByteArray>();
                auto count = std::make_shared<int>(0);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, connection, buffer, count] {
                    *buffer += socket->readAll();
                    for (;;) {
                        const qsizetype end = buffer->indexOf("\r\n\r\n");
                        if (end < 0)
                            return;
                        qsizetype length = 0;
                        for (const QByteArray& line : buffer->left(end).split('\n'))
                            if (line.toLower().startsWith("content-length:"))
                                length = line.mid(15).trimmed().toLongLong();
                        if (buffer->size() < end + 4 + length)
                            return;
                        const QByteArray raw = buffer->left(end + 4 + length);
                        buffer->remove(0, raw.size());
                        m_requests.append(raw);
                        const std::optional<QByteArray> reply = m_answer(connection, ++*count, raw);
                        if (!reply)
                            continue;
                        if (reply->isEmpty()) {
                            socket->disconnectFromHost();
                            return;
                        }
                        socket->write(*reply);
                        if (reply->contains("Connection: close"))
                            socket->disconnectFromHost();
                    }
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
    }

    QUrl url(const QString& path = QStringLiteral("/api/x")) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    int connections() const { return m_connections; }
    const QList<QByteArray>& requests() const { return m_requests; }

private:
    QTcpServer m_server;
    Answer m_answer;
    int m_connections = 0;
    QList<QByteArray> m_requests;
};

QByteArray ok(const QByteArray& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\n\r\n" + body;
}

LowDelayRequest post(const QUrl& url, QByteArray body = "{\"a\":1}")
{
    LowDelayRequest r;
    r.url = url;
    r.method = "POST";
    r.headers = {{"Content-Type", "application/json"}};
    r.body = std::move(body);
    r.idleTimeout = std::chrono::seconds(10);
    return r;
}

qint64 transportCode(const std::function<void()>& run)
{
    try {
        run();
    } catch (const APIError& e) {
        if (const auto* t = e.as<APIError::Transport>())
            return t->code;
        return 1;
    }
    return 0;
}

// A TLS server whose certificate nobody trusts (self-signed for 127.0.0.1); it would
// answer any request that reached it through the encryption.
const char untrustedKey[] =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgx7/Z/hopsHMX1yiS\n"
    "EiWlS0GwFsm/eE9NSUz08/NoL2ihRANCAATLEpfGpYFtiHueYfCkB8XHlaaLBRYr\n"
    "tA/HzBO2t8BzgHlPdALMoqytgud+Qg9PeUZzSHz8/0zCsHqn0QVigCsh\n"
    "-----END PRIVATE KEY-----\n";
const char untrustedCertificate[] =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBmjCCAUGgAwIBAgIUdiTIXizsK8+3MDBYq8UL3GyrElwwCgYIKoZIzj0EAwIw\n"
    "FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIyODA1MzY1MFoYDzIxMjYxMjA0\n"
    "MDUzNjUwWjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO\n"
    "PQMBBwNCAATLEpfGpYFtiHueYfCkB8XHlaaLBRYrtA/HzBO2t8BzgHlPdALMoqyt\n"
    "gud+Qg9PeUZzSHz8/0zCsHqn0QVigCsho28wbTAdBgNVHQ4EFgQUoJaPL5UVF014\n"
    "b93T4vOiGeOvgNkwHwYDVR0jBBgwFoAUoJaPL5UVF014b93T4vOiGeOvgNkwDwYD\n"
    "VR0TAQH/BAUwAwEB/zAaBgNVHREEEzARhwR/AAABgglsb2NhbGhvc3QwCgYIKoZI\n"
    "zj0EAwIDRwAwRAIgJj+K+ZPpmonCEzhAJVizdG+QnT/+x9PalTgGrftEf5oCIF3G\n"
    "nqw2Wa9rt/cYdeTrZ8OB61YFhLC1zKJ98vBvlYZi\n"
    "-----END CERTIFICATE-----\n";

class UntrustedTLSServer final : public QTcpServer {
public:
    UntrustedTLSServer() { EXPECT_TRUE(listen(QHostAddress::LocalHost)); }
    QUrl url() const { return QUrl(QStringLiteral("https://127.0.0.1:%1/api/x").arg(serverPort())); }
    const QByteArray& received() const { return m_received; }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        socket->setPrivateKey(QSslKey(QByteArray(untrustedKey), QSsl::Ec));
        socket->setLocalCertificate(QSslCertificate(QByteArray(untrustedCertificate)));
        QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket] {
            m_received += socket->readAll();
            if (m_received.contains("\r\n\r\n"))
                socket->write(ok("{}"));
        });
        socket->startServerEncryption();
    }

private:
    QByteArray m_received;
};

struct AnswerCase {
    const char* name;
    QByteArray raw;
    int status;
    QByteArray body;
    std::optional<QByteArray> retryAfter;
};

TEST(LowDelayExchange, ReadsEveryAnswerFormAndSendsTheRequestInOnePiece)
{
    const std::vector<AnswerCase> cases{
        {"length", ok("{\"offset\":5}"), 200, "{\"offset\":5}", std::nullopt},
        {"chunked with a trailer",
         "HTTP/1.1 409 Conflict\r\nTransfer-Encoding: chunked\r\nRetry-After: 12\r\n\r\n4;x=y\r\n{\"a\"\r\n3\r\n:1}\r\n0\r\n"
         "T: v\r\n\r\n",
         409, "{\"a\":1}", QByteArray("12")},
        {"until the close", "HTTP/1.0 200 OK\r\nConnection: close\r\n\r\nall of it", 200, "all of it", std::nullopt},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", 204, "", std::nullopt},
        {"an interim answer first", "HTTP/1.1 100 Continue\r\n\r\n" + ok("{}"), 200, "{}", std::nullopt},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server([&](int, int, const QByteArray&) { return std::optional(c.raw); });
        const LowDelayAnswer answer = runTask(lowDelayExchange(post(server.url(QStringLiteral("/api/u?offset=3")))));
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body, c.body);
        EXPECT_EQ(answer.retryAfter, c.retryAfter);
        ASSERT_EQ(server.requests().size(), 1);
        const QByteArray& raw = server.requests()[0];
        EXPECT_TRUE(raw.startsWith("POST /api/u?offset=3 HTTP/1.1\r\nHost: 127.0.0.1:")) << raw.toStdString();
        EXPECT_TRUE(raw.contains("\r\nContent-Length: 7\r\n"));
        EXPECT_TRUE(raw.endsWith("\r\n\r\n{\"a\":1}"));
    }
}

TEST(LowDelayExchange, AKeptConnectionIsReusedAndOneTheServerClosedIsReplacedOnce)
{
    // The first connection answers once, then closes on the next request without a word.
    ScriptedServer server([](int connection, int request, const QByteArray&) -> std::optional<QByteArray> {
        if (connection == 1 && request == 2)
            return QByteArray();
        return ok("{\"n\":" + QByteArray::number(request) + "}");
    });
    EXPECT_EQ(runTask(lowDelayExchange(post(server.url()))).body, "{\"n\":1}");
    EXPECT_GE(lowDelayIdleConnections(), 1);
    EXPECT_EQ(runTask(lowDelayExchange(post(server.url()))).body, "{\"n\":1}") << "sent again on a new connection";
    EXPECT_EQ(server.connections(), 2);
    EXPECT_EQ(runTask(lowDelayExchange(post(server.url()))).body, "{\"n\":2}") << "the new one is kept";
    EXPECT_EQ(server.connections(), 2);
    EXPECT_EQ(server.requests().size(), 4);
}

TEST(LowDelayExchange, FailuresAndCancellationEndTheExchange)
{
    {
        SCOPED_TRACE("not HTTP");
        ScriptedServer server([](int, int, const QByteArray&) { return std::optional<QByteArray>("SSH-2.0\r\n\r\n"); });
        EXPECT_EQ(transportCode([&] { runTask(lowDelayExchange(post(server.url()))); }),
                  URLErrorCode::badServerResponse);
    }
    {
        SCOPED_TRACE("closed before the answer on a new connection");
        ScriptedServer server([](int, int, const QByteArray&) { return std::optional<QByteArray>(QByteArray()); });
        EXPECT_EQ(transportCode([&] { runTask(lowDelayExchange(post(server.url()))); }),
                  URLErrorCode::networkConnectionLost);
        EXPECT_EQ(server.connections(), 1) << "a fresh connection is not tried again";
    }
    {
        SCOPED_TRACE("silent");
        ScriptedServer server([](int, int, const QByteArray&) { return std::nullopt; });
        LowDelayRequest request = post(server.url());
        request.idleTimeout = std::chrono::milliseconds(50);
        EXPECT_EQ(transportCode([&] { runTask(lowDelayExchange(request)); }), URLErrorCode::timedOut);
    }
    {
        SCOPED_TRACE("cancelled while waiting");
        const CancelToken cancel;
        ScriptedServer server([&](int, int, const QByteArray&) {
            cancel.cancel();
            return std::optional<QByteArray>();
        });
        EXPECT_THROW(runTask(lowDelayExchange(post(server.url()), cancel)), CancellationError);
    }
    {
        SCOPED_TRACE("nobody listening");
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        EXPECT_EQ(transportCode([&] {
                      runTask(lowDelayExchange(post(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port)))));
                  }),
                  URLErrorCode::cannotConnectToHost);
    }
}

// A request behind another goes out on its connection before that one's answer came,
// and the two answers are read in order; with nothing in flight there it goes on its
// own; when the one before loses the connection or its answer closes it, the one
// behind fails too.
TEST(LowDelayExchange, ARequestBehindAnotherGoesOnItsConnectionAndIsAnsweredAfterIt)
{
    {
        SCOPED_TRACE("both answered in one piece once both came");
        ScriptedServer server([](int, int request, const QByteArray&) -> std::optional<QByteArray> {
            if (request == 1)
                return std::nullopt;
            return ok("{\"n\":1}") + ok("{\"n\":2}");
        });
        auto first = lowDelayExchange(post(server.url()));
        auto second = lowDelayBehind(post(server.url(), "{\"b\":2}"));
        EXPECT_EQ(runTask(std::move(first)).body, "{\"n\":1}");
        EXPECT_EQ(runTask(std::move(second)).body, "{\"n\":2}");
        EXPECT_EQ(server.connections(), 1);
        ASSERT_EQ(server.requests().size(), 2);
        EXPECT_TRUE(server.requests()[1].endsWith("{\"b\":2}"));
        // The connection is kept for the next exchange once both are answered.
        EXPECT_EQ(runTask(lowDelayExchange(post(server.url()))).status, 200);
        EXPECT_EQ(server.connections(), 1);
    }
    {
        SCOPED_TRACE("nothing in flight: on its own");
        ScriptedServer server([](int, int, const QByteArray&) { return std::optional(ok("{}")); });
        EXPECT_EQ(runTask(lowDelayBehind(post(server.url()))).status, 200);
        EXPECT_EQ(server.requests().size(), 1);
    }
    struct Case {
        const char* name;
        QByteArray firstAnswer; // to the first request, sent once the second came; empty: the connection closes
        bool firstAnswered;
    };
    const std::vector<Case> cases{
        {"the connection is lost", QByteArray(), false},
        {"the first answer closes the connection", "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\n{}",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server([&](int, int request, const QByteArray&) -> std::optional<QByteArray> {
            if (request == 1)
                return std::nullopt;
            return c.firstAnswer;
        });
        auto first = lowDelayExchange(post(server.url()));
        auto second = lowDelayBehind(post(server.url()));
        const qint64 firstCode = transportCode([&] { runTask(std::move(first)); });
        EXPECT_EQ(firstCode, c.firstAnswered ? 0 : URLErrorCode::networkConnectionLost);
        EXPECT_EQ(transportCode([&] { runTask(std::move(second)); }), URLErrorCode::networkConnectionLost);
        EXPECT_EQ(server.requests().size(), 2);
    }
}

// The peer's certificate is verified as the network manager does: one that is not
// trusted ends the exchange before the request, its bearer included, is written.
TEST(LowDelayExchange, AnUntrustedCertificateIsRefusedBeforeAnythingIsSent)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    UntrustedTLSServer server;
    LowDelayRequest request = post(server.url());
    request.headers.push_back({"Authorization", "Bearer secret-token"});
    EXPECT_EQ(transportCode([&] { runTask(lowDelayExchange(request)); }), URLErrorCode::secureConnectionFailed);
    EXPECT_FALSE(server.received().contains("secret-token"));
}

// A configured proxy is never bypassed: such a request goes the network manager's way.
TEST(LowDelayExchange, AnyProxyInTheWaySendsTheRequestTheUsualWay)
{
    const QUrl url(QStringLiteral("https://example.org/api/x"));
    QNetworkAccessManager manager;
    EXPECT_TRUE(lowDelayAllowed(url, &manager));
    manager.setProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"), 1080));
    EXPECT_FALSE(lowDelayAllowed(url, &manager));
    manager.setProxy(QNetworkProxy::NoProxy);
    EXPECT_TRUE(lowDelayAllowed(url, &manager));

    const QNetworkProxy before = QNetworkProxy::applicationProxy();
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 3128));
    EXPECT_FALSE(lowDelayAllowed(url, nullptr));
    QNetworkProxy::setApplicationProxy(before);

    // The system's settings (here its environment) as the manager reads them: a proxy
    // for the world, none for this machine.
    if (QNetworkProxyFactory::usesSystemConfiguration()) {
        const QByteArray saved = qgetenv("https_proxy");
        const bool had = qEnvironmentVariableIsSet("https_proxy");
        qputenv("https_proxy", "http://192.0.2.7:3128");
        EXPECT_FALSE(lowDelayAllowed(url, &manager));
        EXPECT_TRUE(lowDelayAllowed(QUrl(QStringLiteral("https://127.0.0.1:8443/api/x")), &manager));
        if (had)
            qputenv("https_proxy", saved);
        else
            qunsetenv("https_proxy");
    }
}

} // namespace
