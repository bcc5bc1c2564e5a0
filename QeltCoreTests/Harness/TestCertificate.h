#pragma once
// Self-signed certificates for tests over TLS, made with the openssl tool into a
// folder of the test, and trust in one of them for as long as a test holds it.
//
//   const TestCertificate own = TestCertificate::make(folder.path(), "own", "IP:127.0.0.1");
//   TrustedCertificate trust(own.certificate);   // the default TLS configuration trusts it
//   TestServer server(std::nullopt, TestServer::TLS{own.keyFile, own.certificateFile});

#include <QtCore/QString>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>

namespace qelt::test {

struct TestCertificate {
    QString keyFile;
    QString certificateFile;
    QSslCertificate certificate;

    // An EC key and a certificate for `subjectAltName` ("IP:127.0.0.1", "DNS:x.invalid"),
    // as <folder>/<name>.key and <name>.pem. Throws TestServerError without openssl.
    static TestCertificate make(const QString& folder, const QString& name, const QString& subjectAltName);
    static bool canMake();
};

// Adds a certificate to the default TLS configuration's authorities; the former
// configuration is back once this goes. The trust is this process's only.
class TrustedCertificate {
public:
    explicit TrustedCertificate(const QSslCertificate& certificate);
    ~TrustedCertificate();
    TrustedCertificate(const TrustedCertificate&) = delete;
    TrustedCertificate& operator=(const TrustedCertificate&) = delete;

private:
    QSslConfiguration m_before;
};

} // namespace qelt::test
