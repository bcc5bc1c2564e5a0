#pragma once
// The fake Qelt server (testserver/server.js) in a child process on a free
// loopback port, for end-to-end tests over real HTTP. It dies with this object,
// and by itself when the test process goes away (its stdin closes).
//
//   TestServer server;                  // throws when it cannot start
//   HTTPTransport::make(server.baseURL());
//   server.force("/api/echo", {500, "oops"});

#include <QtCore/QByteArray>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtNetwork/QSslCertificate>

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

class QNetworkAccessManager;

namespace qelt::test {

struct TestServerError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class TestServer {
public:
    // Both listeners over https with this key and certificate (PEM files, see
    // TestCertificate). The server's own control calls trust the certificate; what
    // a test sends trusts it only as far as the test says (TrustedCertificate).
    struct TLS {
        QString keyFile;
        QString certificateFile;
    };

    // The seed is a JSON file: {"users": [{"id", "login", "password", "accessToken"?, "refreshToken"?, ...}],
    // "appVersion": {...}}; without one the server knows the user "u1" (alice / alice-password).
    explicit TestServer(std::optional<QString> seedFile = std::nullopt, std::optional<TLS> tls = std::nullopt);
    // The same, from the seed's JSON text (the server reads it once, at start).
    static std::unique_ptr<TestServer> withSeed(const QByteArray& seedJSON, std::optional<TLS> tls = std::nullopt);
    // Two users: u1 (alice / alice-password) and u2 (boris / boris-password).
    static QByteArray twoUsersSeed();
    // The same with "u3" (vera / vera-password, "Вера").
    static QByteArray threeUsersSeed();
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    quint16 port() const { return m_port; }
    // A second listener of the same server: another origin with the same routes.
    quint16 altPort() const { return m_altPort; }
    // "http://127.0.0.1:<port>/api" ("https://" over TLS)
    QUrl baseURL() const;
    QUrl altBaseURL() const;
    // An address on the main listener: url("/api/echo").
    QUrl url(const QString& pathAndQuery) const;
    QUrl altURL(const QString& pathAndQuery) const;

    // The next answer(s) of a path (as the server sees it, "/api/..."), instead of its route.
    struct Answer {
        Answer(int status = 200, QByteArray body = {}, QList<std::pair<QString, QString>> headers = {},
               int delayMs = 0, QString method = {}, int times = 1)
            : status(status), body(std::move(body)), headers(std::move(headers)), delayMs(delayMs),
              method(std::move(method)), times(times)
        {
        }
        int status = 200;
        QByteArray body;                              // sent as is
        QList<std::pair<QString, QString>> headers;   // e.g. {"Retry-After", "120"}
        int delayMs = 0;                              // before the headers
        QString method;                               // empty: any method
        int times = 1;
    };
    void force(const QString& path, const Answer& answer);
    // Forgets the answers still forced for a path.
    void unforce(const QString& path);
    // Marks an access token (or all tokens of a user) as expired: /users/me then answers 401.
    int expireToken(const QString& accessToken);
    int expireTokensOf(const QString& userID);
    // A fresh token pair for a seeded user, without logging in.
    std::pair<QString, QString> issueTokens(const QString& userID);
    // Emits a Socket.IO event to every connected socket; answers how many there are.
    int emitEvent(const QString& event, const QJsonArray& args = {});
    // What the server received (not the control calls), optionally for one path.
    QJsonArray requests(const QString& path = {});
    void clearRequests();
    void reset();

    // Any control call: method, "/__test/..." path and JSON body; answers the JSON reply.
    QJsonObject control(const QByteArray& method, const QString& path, const QJsonObject& body = {});

private:
    QProcess m_process;
    QString m_scheme = QStringLiteral("http");
    QList<QSslCertificate> m_certificate;
    quint16 m_port = 0;
    quint16 m_altPort = 0;
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

} // namespace qelt::test
