/*
 * Runs the openssl tool to write a key and a self-signed certificate, reads the certificate back,
 * and can add it to the process's default TLS configuration for a while. make() either returns a
 * certificate that parsed or throws TestServerError; canMake() lets a test ask beforehand whether
 * the tool is on the PATH. TrustedCertificate takes the parsed certificate and holds the former
 * configuration until it is destroyed.
 */
#include "TestCertificate.h"

#include "TestServer.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

namespace qelt::test {

bool TestCertificate::canMake()
{
    return !QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty();
}

TestCertificate TestCertificate::make(const QString& folder, const QString& name, const QString& subjectAltName)
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        throw TestServerError("openssl is not installed");
    TestCertificate made;
    made.keyFile = QDir(folder).filePath(name + QStringLiteral(".key"));
    made.certificateFile = QDir(folder).filePath(name + QStringLiteral(".pem"));
    QProcess process;
    // Both output streams are merged so that readAll() below carries openssl's own message into
    // the error.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(openssl, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                            QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                            QStringLiteral("-keyout"), made.keyFile, QStringLiteral("-out"), made.certificateFile,
                            QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                            QStringLiteral("/CN=qelt-test-") + name, QStringLiteral("-addext"),
                            QStringLiteral("subjectAltName=") + subjectAltName});
    // A false wait covers a tool that failed to start as well as one still running after 30
    // seconds.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw TestServerError("openssl could not make a certificate: " + process.readAll().toStdString());
    QFile pem(made.certificateFile);
    if (!pem.open(QIODevice::ReadOnly))
        throw TestServerError("the certificate was not written");
    made.certificate = QSslCertificate(pem.readAll());
    if (made.certificate.isNull())
        throw TestServerError("the certificate does not read back");
    return made;
}

TrustedCertificate::TrustedCertificate(const QSslCertificate& certificate)
    : m_before(QSslConfiguration::defaultConfiguration())
{
    QSslConfiguration trusting = m_before;
    trusting.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(trusting);
}

TrustedCertificate::~TrustedCertificate()
{
    // The whole former configuration returns, not just one certificate less, so nested objects
    // must go in reverse order and other changes made meanwhile are lost.
    QSslConfiguration::setDefaultConfiguration(m_before);
}

} // namespace qelt::test
