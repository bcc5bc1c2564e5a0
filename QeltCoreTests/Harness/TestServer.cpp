/*
 * Starts a Node.js server as a child process, learns its two ports from its standard output, and
 * steers it through JSON calls over HTTP. The constructor returns only once both ports are known,
 * so url() and control() work from then on. The methods that force answers, expire or issue
 * tokens, emit events and read requests build a path and a body and go through control(), which
 * blocks in a local event loop and throws TestServerError on failure.
 */
#include "TestServer.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QEventLoop>
#include <QtCore/QJsonDocument>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslError>

namespace qelt::test {

namespace {
// Gives the next whole line without its line end, or an empty array once the process has stopped
// or the deadline has passed. Buffered lines are checked first, so a line written just before the
// process exits is still returned.
QByteArray readLine(QProcess& process, QDeadlineTimer deadline)
{
    while (!process.canReadLine()) {
        if (process.state() == QProcess::NotRunning || deadline.hasExpired())
            return {};
        // The time may run out between the check and this call, so at least 1 ms is passed; a
        // negative value would wait without limit.
        process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    }
    return process.readLine().trimmed();
}
} // namespace

QByteArray TestServer::twoUsersSeed()
{
    return QByteArrayLiteral(R"({"users": [
        {"id": "u1", "login": "alice", "password": "alice-password", "name": "Алиса"},
        {"id": "u2", "login": "boris", "password": "boris-password", "name": "Борис"}],
        "appVersion": {"version": "1.0.0", "minVersion": "1.0.0"}})");
}

QByteArray TestServer::threeUsersSeed()
{
    return QByteArrayLiteral(R"({"users": [
        {"id": "u1", "login": "alice", "password": "alice-password", "name": "Алиса"},
        {"id": "u2", "login": "boris", "password": "boris-password", "name": "Борис"},
        {"id": "u3", "login": "vera", "password": "vera-password", "name": "Вера"}],
        "appVersion": {"version": "1.0.0", "minVersion": "1.0.0"}})");
}

std::unique_ptr<TestServer> TestServer::withSeed(const QByteArray& seedJSON, std::optional<TLS> tls)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("seed.json"));
    QFile file(path);
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly) || file.write(seedJSON) != seedJSON.size())
        throw TestServerError("cannot write the seed");
    // Closing flushes what QFile still buffers, so the child process finds the whole seed. The
    // folder and the seed in it are deleted when this function returns, after the constructor has
    // waited for the ports.
    file.close();
    return std::make_unique<TestServer>(path, std::move(tls));
}

TestServer::TestServer(std::optional<QString> seedFile, std::optional<TLS> tls)
{
    QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty())
        node = QStandardPaths::findExecutable(QStringLiteral("nodejs"));
    if (node.isEmpty())
        throw TestServerError("Node.js is not installed");
    QStringList arguments{QStringLiteral(QELT_SOURCE_DIR "/testserver/server.js"), QStringLiteral("--port"),
                          QStringLiteral("0")};
    if (seedFile)
        arguments << QStringLiteral("--seed") << *seedFile;
    if (tls) {
        arguments << QStringLiteral("--tls-key") << tls->keyFile << QStringLiteral("--tls-cert")
                  << tls->certificateFile;
        m_scheme = QStringLiteral("https");
        m_certificate = QSslCertificate::fromPath(tls->certificateFile);
        if (m_certificate.isEmpty())
            throw TestServerError("the server's certificate does not read");
    }
    m_process.setReadChannel(QProcess::StandardOutput);
    // Its error output goes to the test's log; stdin stays open until we close it.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(node, arguments);
    if (!m_process.waitForStarted(10000))
        throw TestServerError("the test server did not start");
    // Both lines share this one deadline: if the first takes 12 s, 3 s are left for the second.
    const QDeadlineTimer deadline(15000);
    bool ok = false, altOK = false;
    m_port = quint16(readLine(m_process, deadline).toUShort(&ok));
    m_altPort = quint16(readLine(m_process, deadline).toUShort(&altOK));
    // An empty line, text that is no number and a value above 65535 all leave the flag false; 0 is
    // refused separately because it parses.
    if (!ok || !altOK || m_port == 0 || m_altPort == 0) {
        // The destructor does not run when a constructor throws, so the child is ended here.
        m_process.kill();
        m_process.waitForFinished(5000);
        throw TestServerError("the test server gave no port (is testserver/node_modules installed? run npm ci)");
    }
    m_manager = std::make_unique<QNetworkAccessManager>();
}

TestServer::~TestServer()
{
    m_manager.reset();
    m_process.closeWriteChannel();
    // Closing stdin asked the server to end; one that is still running after 3 s is killed.
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QUrl TestServer::baseURL() const { return url(QStringLiteral("/api")); }
QUrl TestServer::altBaseURL() const { return altURL(QStringLiteral("/api")); }

QUrl TestServer::url(const QString& pathAndQuery) const
{
    // The path goes in last because it may hold percent codes: in "?path=%2Fapi" a later arg()
    // would take %2 for a place marker.
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(m_scheme).arg(m_port).arg(pathAndQuery));
}

QUrl TestServer::altURL(const QString& pathAndQuery) const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(m_scheme).arg(m_altPort).arg(pathAndQuery));
}

QJsonObject TestServer::control(const QByteArray& method, const QString& path, const QJsonObject& body)
{
    QNetworkRequest request(url(path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!m_certificate.isEmpty()) {
        QSslConfiguration own = request.sslConfiguration();
        own.addCaCertificates(m_certificate);
        request.setSslConfiguration(own);
    }
    QNetworkReply* reply =
        m_manager->sendCustomRequest(request, method, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // The server's own certificate may name another host on purpose (a test of that):
    // its control calls still go through, and only with that certificate.
    QList<QSslError> expected;
    for (const QSslCertificate& certificate : m_certificate)
        expected << QSslError(QSslError::HostNameMismatch, certificate);
    if (!expected.isEmpty())
        reply->ignoreSslErrors(expected);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    // A reply that is already finished would not emit the signal again, and the loop would then
    // wait out the 10 s timer.
    if (!reply->isFinished())
        loop.exec();
    // Taken before abort(), which itself finishes a reply that is still running.
    const bool finished = reply->isFinished();
    const QByteArray answer = reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->abort();
    reply->deleteLater();
    // No HTTP answer leaves the status at 0, so a refused connection or a TLS error fails here
    // just like a 404.
    if (!finished || status != 200)
        throw TestServerError(("control call " + path.toStdString() + " failed: " + answer.toStdString()));
    // Text that is not a JSON object gives an empty object, so the callers' toInt() then reads 0.
    return QJsonDocument::fromJson(answer).object();
}

void TestServer::force(const QString& path, const Answer& answer)
{
    QJsonObject headers;
    // A JSON object holds one value per name, so of two headers with the same name the last one is
    // sent.
    for (const auto& [name, value] : answer.headers)
        headers.insert(name, value);
    QJsonObject body{{"path", path},
                     {"status", answer.status},
                     {"bodyBase64", QString::fromLatin1(answer.body.toBase64())},
                     {"headers", headers},
                     {"delayMs", answer.delayMs},
                     {"times", answer.times}};
    if (!answer.method.isEmpty())
        body.insert("method", answer.method);
    control("POST", QStringLiteral("/__test/force"), body);
}

void TestServer::unforce(const QString& path)
{
    // Encoded, "/api/echo" becomes "%2Fapi%2Fecho", so a ? or & in the path cannot split the
    // query.
    control("DELETE", QStringLiteral("/__test/force?path=") + QString::fromLatin1(QUrl::toPercentEncoding(path)));
}

int TestServer::expireToken(const QString& accessToken)
{
    return control("POST", QStringLiteral("/__test/expire-token"), {{"token", accessToken}})["expired"].toInt();
}

int TestServer::expireTokensOf(const QString& userID)
{
    return control("POST", QStringLiteral("/__test/expire-token"), {{"userId", userID}})["expired"].toInt();
}

std::pair<QString, QString> TestServer::issueTokens(const QString& userID)
{
    const QJsonObject pair = control("POST", QStringLiteral("/__test/issue"), {{"userId", userID}});
    return {pair["accessToken"].toString(), pair["refreshToken"].toString()};
}

int TestServer::emitEvent(const QString& event, const QJsonArray& args)
{
    return control("POST", QStringLiteral("/__test/emit"), {{"event", event}, {"args", args}})["sockets"].toInt();
}

QJsonArray TestServer::requests(const QString& path)
{
    QString query = QStringLiteral("/__test/requests");
    if (!path.isEmpty())
        query += QStringLiteral("?path=") + QString::fromLatin1(QUrl::toPercentEncoding(path));
    return control("GET", query)["requests"].toArray();
}

void TestServer::clearRequests() { control("DELETE", QStringLiteral("/__test/requests")); }

void TestServer::reset() { control("POST", QStringLiteral("/__test/reset")); }

} // namespace qelt::test
