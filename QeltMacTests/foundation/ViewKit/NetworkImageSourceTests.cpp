/*
 * Runs a NetworkImageSource against a small HTTP server on the loopback address, in the same
 * thread as the test. Client and server both advance only while the event loop turns, which here
 * happens inside QTRY_COMPARE_WITH_TIMEOUT; whatever a test does before that wait comes before any
 * reply. The server's request count then tells loads that shared a download from loads that each
 * made their own.
 */
#include "ViewKit/NetworkImageSource.h"

#include <QtCore/QBuffer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace qelt {

namespace {

// Answers every request with the same body, counting the requests.
class OneFileServer : public QTcpServer {
public:
    explicit OneFileServer(QByteArray body, QByteArray status = "200 OK")
        : m_body(std::move(body))
        , m_status(std::move(status))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting sockets, so the queue is
            // emptied each time.
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    ++requests;
                    socket->write("HTTP/1.1 " + m_status + "\r\nContent-Type: image/png\r\nContent-Length: " +
                                  QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body);
                    // Closes only after the bytes still waiting have been written, so the body is
                    // not cut short.
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Port 0 lets the system pick a free one; url() reads it back, so it is meaningful only
        // once listening.
        listen(QHostAddress::LocalHost, 0);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/uploads/p.png").arg(serverPort())); }
    int requests = 0;

private:
    QByteArray m_body;
    QByteArray m_status;
};

QByteArray png(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST(NetworkImageSource, DecodesAHugeRemotePictureToTheCapAndServesItFromMemory)
{
    OneFileServer server(png(QSize(4000, 3000)));
    ASSERT_TRUE(server.isListening());
    QNetworkAccessManager network;
    NetworkImageSource source(network, KitImageSource::kMaxSide);
    QObject context;
    QList<QImage> images;
    int calls = 0;
    auto deliver = [&](const QImage& image) {
        images << image;
        ++calls;
    };
    source.load(server.url(), &context, deliver);
    // Asked before the first reply can arrive, so it has to join the download already under way.
    source.load(server.url(), &context, deliver);
    QTRY_COMPARE_WITH_TIMEOUT(calls, 2, 20000);
    EXPECT_EQ(server.requests, 1);
    // The longer side comes down to 512 and the shape is kept: 3000 * 512 / 4000 = 384.
    for (const QImage& image : images)
        EXPECT_EQ(image.size(), QSize(512, 384));
    source.load(server.url(), &context, deliver);
    // No event loop runs between the load and this check, so the kept picture has to be delivered
    // before load() returns.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(source.requestsStarted(), 1);
}

TEST(NetworkImageSource, AFailedLoadDeliversNoPictureAndAGoneViewNothing)
{
    OneFileServer server("missing", "404 Not Found");
    QNetworkAccessManager network;
    NetworkImageSource source(network, 512);
    QObject context;
    int calls = 0;
    // Starts false, so only a null image handed to the callback can make it true.
    bool null = false;
    auto gone = std::make_unique<QObject>();
    int goneCalls = 0;
    source.load(server.url(), gone.get(), [&](const QImage&) { ++goneCalls; });
    source.load(server.url(), &context, [&](const QImage& image) {
        ++calls;
        null = image.isNull();
    });
    // Destroyed while its load is still pending, before the loop has turned.
    gone.reset();
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 20000);
    EXPECT_TRUE(null);
    EXPECT_EQ(goneCalls, 0);
}

} // namespace qelt
