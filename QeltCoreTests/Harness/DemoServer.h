#pragma once
// The fake server in the demo mode that `scripts/run` starts when no server address
// is configured, on a free loopback port. It ends when its input closes.
//
//   DemoServer server;
//   ASSERT_FALSE(server.base().isEmpty()) << server.error();

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QString>

#include <string>

namespace qelt::test {

class DemoServer {
public:
    DemoServer()
    {
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        if (node.isEmpty()) {
            m_error = "Node.js is not installed";
            return;
        }
        m_process.start(node, {QStringLiteral(QELT_SOURCE_DIR "/testserver/server.js"), QStringLiteral("--demo"),
                               QStringLiteral("--port"), QStringLiteral("0")});
        if (!m_process.waitForStarted(10000)) {
            m_error = "the demo server did not start";
            return;
        }
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(10000)) {
                m_error = m_process.readAllStandardError().toStdString();
                return;
            }
        }
        m_base = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(m_process.readLine().trimmed());
    }
    ~DemoServer() { stop(); }
    DemoServer(const DemoServer&) = delete;
    DemoServer& operator=(const DemoServer&) = delete;

    // "http://127.0.0.1:<port>"; empty when the server did not start, and error() says why.
    const QString& base() const { return m_base; }
    const std::string& error() const { return m_error; }

    // Closes its input; false when the server did not end on it.
    bool stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return true;
        m_process.closeWriteChannel();
        return m_process.waitForFinished(10000);
    }

private:
    QProcess m_process;
    QString m_base;
    std::string m_error;
};

} // namespace qelt::test
