// Uploads over TLS to the fake server, with certificates made for the test: a
// resumable upload whose chunks go over the low-delay connection, and the low-delay
// connection refusing a certificate that is not trusted or not the server's name
// before anything, the bearer included, is written.

#include "RuntimeFixture.h"

#include "Harness/TestCertificate.h"

#include "Api/APIError.h"
#include "RuntimeClient/LowDelayExchange.h"

#include <QtCore/QTemporaryDir>
#include <QtNetwork/QSslSocket>

using namespace qelt;
using namespace qelt::test;

namespace {

// Gives the reason the TLS tests cannot run on this machine, or nullopt when they can. The backend
// is asked about first, so without one the openssl check is not reached.
std::optional<QString> missingTLS()
{
    if (!QSslSocket::supportsSsl())
        return QStringLiteral("no TLS backend");
    if (!TestCertificate::canMake())
        return QStringLiteral("openssl is not installed: no certificate can be made");
    return std::nullopt;
}

// Made before the fixture's server: a certificate for 127.0.0.1 that this test trusts.
struct TrustedServerCertificate {
    // Leaves `own` and `trust` empty when TLS is missing, because a constructor cannot skip a
    // test. tls() then gives nullopt, and the fixture's SetUp does the skipping.
    TrustedServerCertificate()
    {
        if (missingTLS())
            return;
        own = TestCertificate::make(certificates.path(), QStringLiteral("own"), QStringLiteral("IP:127.0.0.1"));
        trust.emplace(own->certificate);
    }
    std::optional<TestServer::TLS> tls() const
    {
        if (!own)
            return std::nullopt;
        return TestServer::TLS{own->keyFile, own->certificateFile};
    }

    // Declared first, so the directory given to make() is removed only after the other two members
    // are destroyed.
    QTemporaryDir certificates;
    std::optional<TestCertificate> own;
    std::optional<TrustedCertificate> trust;
};

// The order of the bases matters: the certificate is complete before tls() is called to start the
// server base. With the bases swapped, tls() would read members not yet constructed. On the way
// down the server base goes first.
class RuntimeUploadOverTLS : private TrustedServerCertificate, public RuntimeServerTest {
protected:
    RuntimeUploadOverTLS() : RuntimeServerTest(tls()) {}
    void SetUp() override
    {
        // Checked ahead of the base's SetUp: GTEST_SKIP returns from here, so neither that set-up
        // nor the test body runs without TLS.
        if (const std::optional<QString> missing = missingTLS())
            GTEST_SKIP() << missing->toStdString();
        RuntimeServerTest::SetUp();
    }
};

} // namespace

TEST_F(RuntimeUploadOverTLS, AResumableUploadGoesInChunksOverTheEncryptedLowDelayConnection)
{
    ASSERT_EQ(server->baseURL().scheme(), QStringLiteral("https"));
    features(true, false);
    // 3 * 262144 + 11 = 786443 bytes: three full chunks and a tail of 11 bytes, hence the four
    // chunks expected below.
    const QByteArray bytes = patternBytes(3 * 262144 + 11, 't');
    const QString file = writeFile(folder.filePath(QStringLiteral("over-tls.bin")), bytes);
    const JSONValue result = runTask(upload(file));
    EXPECT_EQ(result[u"sha256"].stringValue(), sha256Hex(bytes));
    EXPECT_EQ(runtimeLog()[QStringLiteral("chunks")].toInt(), 4);
    // The chunks took the connection of our own (which sends no User-Agent), the
    // creation the network manager (which does).
    int chunks = 0;
    for (const QJsonValue& r : server->requests()) {
        const QString path = r[QStringLiteral("path")].toString();
        const QJsonObject headers = r[QStringLiteral("headers")].toObject();
        if (path.endsWith(QStringLiteral("/chunk"))) {
            ++chunks;
            EXPECT_FALSE(headers.contains(QStringLiteral("user-agent")));
            EXPECT_TRUE(headers.contains(QStringLiteral("authorization")));
        } else if (path == QStringLiteral("/api/runtime/uploads")) {
            EXPECT_TRUE(headers.contains(QStringLiteral("user-agent")));
        }
    }
    // A minimum, since this counts the chunk requests the server saw; the exact four is checked in
    // the runtime's log above.
    EXPECT_GE(chunks, 4);
}

// Each case is wrong in one respect only: the first certificate has the right address but no
// trust, the second has trust but another name. A failing case therefore points at one check.
TEST(RuntimeUploadTLS, TheLowDelayConnectionRefusesAWrongCertificateBeforeSendingAnything)
{
    if (const std::optional<QString> missing = missingTLS())
        GTEST_SKIP() << missing->toStdString();
    QTemporaryDir folder;
    struct Case {
        const char* name;
        QString subjectAltName;
        bool trusted;
    };
    const std::vector<Case> cases{
        {"a certificate nobody trusts", QStringLiteral("IP:127.0.0.1"), false},
        {"a trusted certificate of another name", QStringLiteral("DNS:elsewhere.invalid"), true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter gives the names wrong1 and wrong2, which keeps the two cases apart in the
        // shared folder.
        const TestCertificate certificate =
            TestCertificate::make(folder.path(), QStringLiteral("wrong%1").arg(++n), c.subjectAltName);
        std::optional<TrustedCertificate> trust;
        if (c.trusted)
            trust.emplace(certificate.certificate);
        TestServer server(std::nullopt, TestServer::TLS{certificate.keyFile, certificate.certificateFile});
        LowDelayRequest request;
        request.url = server.url(QStringLiteral("/api/echo"));
        request.method = "POST";
        request.headers = {{"Authorization", "Bearer secret-token"}, {"Content-Type", "application/json"}};
        request.body = "{}";
        // Stays 0 when the exchange succeeds or fails with another kind of APIError, so both are
        // caught by the comparison below.
        qint64 code = 0;
        try {
            runTask(lowDelayExchange(request));
        } catch (const APIError& e) {
            if (const auto* t = e.as<APIError::Transport>())
                code = t->code;
        }
        EXPECT_EQ(code, URLErrorCode::secureConnectionFailed);
        // The error code alone would not prove this, as it could also be reported after the
        // request was written.
        EXPECT_TRUE(server.requests().isEmpty());
    }
}
