// Where the transport may carry a bearer: https, or plain http only to this
// machine; never from https down to http on a redirect.

#include "Api/APIError.h"
#include "Api/HTTPTransport.h"
#include "Api/SecureAddress.h"

#include "Harness/TestServer.h"
#include "Harness/TestTask.h"

#include <QtCore/QMetaObject>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <gtest/gtest.h>

using namespace qelt;
using qelt::test::runTask;
using qelt::test::TestServer;

namespace {

// The transport's failure code for a request that must fail (0: it did not fail).
qint64 failureCode(const HTTPTransport& transport, APIRequest request, std::optional<QString> bearer = std::nullopt)
{
    // An answer records a test failure and then falls through to the final return. An exception
    // that is not an APIError is not caught here and goes on to the test.
    try {
        const APIResponse response = runTask(transport.send(std::move(request), std::move(bearer)), std::chrono::seconds(60));
        ADD_FAILURE() << "answered with status " << response.status();
    } catch (const APIError& error) {
        const auto* failure = error.as<APIError::Transport>();
        // An APIError of another kind also yields 0, so 0 means only that there was no transport
        // code.
        return failure ? failure->code : 0;
    }
    return 0;
}

// An https origin that exists only inside a network manager: every https request
// is answered with a 302 to the given address; anything else goes to the network.
class CannedRedirect final : public QNetworkReply {
public:
    // Fills in the reply at once but announces its end later: nobody can connect to its signals
    // until the constructor has returned, so emitting them here would lose them.
    CannedRedirect(QNetworkAccessManager::Operation operation, const QNetworkRequest& request, const QUrl& to, QObject* parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 302);
        setRawHeader("Location", to.toEncoded());
        open(QIODevice::ReadOnly);
        // Queued, so the signals go out on a later turn of the event loop. Having the reply as
        // context drops the call if the reply is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Set before the signals, so that a slot asking isFinished() already sees the
                // reply as over.
                setFinished(true);
                Q_EMIT metaDataChanged();
                Q_EMIT finished();
            },
            Qt::QueuedConnection);
    }
    // Pure virtual in QNetworkReply, so it must exist; there is no transfer to stop.
    void abort() override {}

protected:
    // -1 tells QIODevice that there is nothing to read: the redirect has a header and no body.
    qint64 readData(char*, qint64) override { return -1; }
};

class SecureOriginManager final : public QNetworkAccessManager {
public:
    // Under the manual policy Qt hands a 302 back instead of following it, which leaves the
    // decision to the transport.
    explicit SecureOriginManager(QUrl to) : m_to(std::move(to)) { setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy); }

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request, QIODevice* data) override
    {
        // Only the scheme decides. A hop down to plain http would take the other branch, reach the
        // fake server and show in its log.
        if (request.url().scheme() == u"https")
            return new CannedRedirect(operation, request, m_to, this);
        return QNetworkAccessManager::createRequest(operation, request, data);
    }

private:
    QUrl m_to;
};

} // namespace

TEST(SecureAddressTest, PlainHTTPOnlyToThisMachine)
{
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://qelt.soluvan.ru/api", true},
        {"https://203.0.113.5:8443", true},
        {"http://127.0.0.1:3000/api", true},
        {"http://127.10.20.30", true},
        {"http://[::1]:3000", true},
        {"http://localhost:3000", true},
        {"http://LocalHost.", true},
        {"HTTP://127.0.0.1", true},
        {"http://qelt.soluvan.ru/api", false},
        {"HTTP://qelt.soluvan.ru", false},
        {"http://10.0.0.1", false},
        {"http://128.0.0.1", false},
        {"http://[::2]", false},
        {"http://[::ffff:8.8.8.8]", false},
        {"http://localhost.example.com", false},
        {"http://127.0.0.1.nip.io", false},
        // Short IPv4 forms are read as 127.0.0.1, and that is where they connect.
        {"http://127.1", true},
        {"http://2130706433", true},
        {"http://127.0.0.1.", true},
        // The realtime link follows the same rule.
        {"wss://qelt.soluvan.ru/socket.io/", true},
        {"ws://127.0.0.1:3000/socket.io/", true},
        {"ws://[::1]:3000", true},
        {"WS://localhost", true},
        {"ws://qelt.soluvan.ru/socket.io/", false},
        {"WS://10.0.0.1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SecureAddress::allows(QUrl(QString::fromLatin1(c.url))), c.allowed) << c.url;
}

TEST(SecureAddressTest, RedirectsNeverStepDownFromHTTPS)
{
    struct Case {
        const char* from;
        const char* to;
        bool allowed;
    };
    // From https only https is accepted, even when the target is loopback. From loopback http,
    // both https elsewhere and plain http on loopback are accepted.
    const Case cases[] = {
        {"https://a.example/x", "https://b.example/y", true},
        {"http://127.0.0.1:1/x", "https://b.example/y", true},
        {"http://127.0.0.1:1/x", "http://127.0.0.1:2/y", true},
        {"https://a.example/x", "http://a.example/y", false},
        {"https://a.example/x", "http://127.0.0.1/y", false},
        {"http://127.0.0.1:1/x", "http://a.example/y", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SecureAddress::allowsRedirect(QUrl(QString::fromLatin1(c.from)), QUrl(QString::fromLatin1(c.to))),
                  c.allowed)
            << c.from << " -> " << c.to;
}

TEST(HTTPTransportSecurityTest, PlainHTTPToAnotherMachineIsRefusedBeforeSending)
{
    // One base is a public name and the other a private-range address: being on a private network
    // does not count as being this machine.
    for (const char* base : {"http://qelt.soluvan.ru/api", "http://10.255.255.1:3000/api"}) {
        const HTTPTransport transport = HTTPTransport::make(QUrl(QString::fromLatin1(base)));
        EXPECT_EQ(failureCode(transport, APIRequest(HTTPMethod::Get, "/users/me"), QStringLiteral("secret")),
                  URLErrorCode::requiresSecureConnection)
            << base;
    }
    const APIError refused = APIError::transport(URLErrorCode::requiresSecureConnection, "x");
    EXPECT_EQ(refused.userMessage(), SecureAddress::refusedText);
}

TEST(HTTPTransportSecurityTest, ARedirectToPlainHTTPElsewhereIsNotFollowed)
{
    TestServer server;
    const HTTPTransport transport = HTTPTransport::make(server.baseURL());
    // Names under .invalid do not resolve, so an attempted hop would end in a lookup failure and
    // not in the code expected here.
    EXPECT_EQ(failureCode(transport, APIRequest(HTTPMethod::Get, "/redirect", {{"code", "302"}, {"to", "http://qelt.invalid/api/echo"}}),
                          QStringLiteral("secret")),
              URLErrorCode::requiresSecureConnection);
    // Loopback to loopback is still followed.
    const APIResponse followed = runTask(transport.send(
        APIRequest(HTTPMethod::Get, "/redirect", {{"code", "302"}, {"to", server.altURL("/api/echo").toString()}})));
    EXPECT_EQ(followed.status(), 200);
}

TEST(HTTPTransportSecurityTest, ARedirectFromHTTPSDownToHTTPIsNotFollowed)
{
    TestServer server;
    // The target is on loopback, where plain http is otherwise accepted, so the refusal can come
    // only from the step down from https.
    auto manager = std::make_unique<SecureOriginManager>(server.url(QStringLiteral("/api/echo")));
    // The session gets a bare pointer and the unique_ptr keeps ownership. Declared first, the
    // manager is destroyed after the transport and the session that use it.
    auto session = std::make_shared<HTTPSession>(manager.get(), HTTPSession::Configuration{});
    const HTTPTransport transport{QUrl(QStringLiteral("https://api.example.test/api")), session, session};
    EXPECT_EQ(failureCode(transport, APIRequest(HTTPMethod::Get, "/users/me"), QStringLiteral("secret")),
              URLErrorCode::requiresSecureConnection);
    // The error code alone would not prove that nothing was sent; the empty log of the target
    // does.
    EXPECT_EQ(server.requests(QStringLiteral("/api/echo")).size(), 0);
}
