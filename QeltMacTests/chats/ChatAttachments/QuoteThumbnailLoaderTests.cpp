// The quotes' thumbnail loader over a loopback server and a folder standing for the image cache.

#include "ChatAttachments/QuoteThumbnailLoader.h"

#include "MediaCache/MediaFiles.h"

#include <QtCore/QBuffer>
#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qelt {
namespace {

// Answers a path with its body; while held, requests wait until released.
class UploadsServer : public QTcpServer {
public:
    UploadsServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    if (!buffer->contains("\r\n\r\n"))
                        return;
                    const QByteArray head = buffer->left(buffer->indexOf("\r\n\r\n"));
                    ++requests;
                    if (head.toLower().contains("\nauthorization:"))
                        ++withCredentials;
                    const QByteArray path = head.split(' ').value(1);
                    if (held)
                        waiting.push_back({socket, path});
                    else
                        answer(socket, path);
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        listen(QHostAddress::LocalHost, 0);
    }
    QUrl url(const QString& path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path)); }
    void release()
    {
        held = false;
        for (const auto& [socket, path] : std::exchange(waiting, {}))
            if (socket)
                answer(socket, path);
    }
    QHash<QByteArray, QByteArray> bodies;
    bool held = false;
    int requests = 0;
    int withCredentials = 0;

private:
    void answer(QTcpSocket* socket, const QByteArray& path)
    {
        const bool known = bodies.contains(path);
        const QByteArray body = bodies.value(path);
        socket->write((known ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") + QByteArray("\r\nContent-Length: ")
                      + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }
    std::vector<std::pair<QPointer<QTcpSocket>, QByteArray>> waiting;
};

// The image cache: a folder, one file per address.
class FolderCache final : public MediaFiles {
public:
    QString pathOf(const QUrl& url) const
    {
        return folder.filePath(QString::fromLatin1(QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha1).toHex()));
    }
    std::optional<QUrl> address(const QString& text) const override { return QUrl(text); }
    QCoro::Task<QString> file(QUrl) override { co_return QString(); }
    QCoro::Task<std::optional<QString>> cachedFile(QUrl url) override
    {
        const QString path = pathOf(url);
        co_return QFile::exists(path) ? std::optional(path) : std::nullopt;
    }
    QCoro::Task<QImage> image(QUrl, int) override { co_return QImage(); }
    QCoro::Task<QImage> localImage(QString, int) override { co_return QImage(); }
    QCoro::Task<bool> store(QString file, QUrl url) override
    {
        ++stored;
        QFile::remove(pathOf(url));
        co_return QFile::copy(file, pathOf(url));
    }
    void prefetch(QUrl) override {}
    void put(const QUrl& url, const QByteArray& bytes)
    {
        QFile f(pathOf(url));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir folder;
    int stored = 0;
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

QByteArray write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return bytes;
}

class QuoteThumbnailLoaderTest : public ::testing::Test {
protected:
    QuoteThumbnailLoaderTest() { outbox = home.filePath(QStringLiteral("chat_outbox")); QDir().mkpath(outbox); }

    // What one load delivers, null for nothing; none when it never came.
    std::optional<QImage> loadOnce(const QUrl& url)
    {
        std::optional<QImage> got;
        QObject context;
        loader.load(url, &context, [&](const QImage& image) { got = image; });
        (void)QTest::qWaitFor([&] { return got.has_value(); }, 10000);
        return got;
    }

    QTemporaryDir home;
    QString outbox;
    UploadsServer server;
    FolderCache cache;
    QuoteThumbnailLoader loader{cache, [this] { return outbox; }};
};

} // namespace

// A preview not kept yet is downloaded without credentials, kept in the image cache and
// decoded to 112 pixels; asked again it comes from the cache with no request.
TEST_F(QuoteThumbnailLoaderTest, APreviewIsDownloadedOnceIntoTheImageCacheAndDecodedSmall)
{
    server.bodies["/uploads/t.png"] = png(QSize(400, 200));
    const QUrl url = server.url(QStringLiteral("/uploads/t.png"));
    const std::optional<QImage> first = loadOnce(url);
    ASSERT_TRUE(first && !first->isNull());
    EXPECT_EQ(first->size(), QSize(112, 56));
    EXPECT_EQ(server.requests, 1);
    EXPECT_EQ(server.withCredentials, 0);
    EXPECT_EQ(cache.stored, 1);
    EXPECT_TRUE(QFile::exists(cache.pathOf(url)));

    const std::optional<QImage> again = loadOnce(url);
    ASSERT_TRUE(again && !again->isNull());
    EXPECT_EQ(server.requests, 1);
    EXPECT_EQ(loader.activeLoads(), 0);
}

// What is larger than 512 KiB, missing or kept undecodable shows nothing; a kept entry that
// does not decode is not downloaded again, and a kept one too large counts as none.
TEST_F(QuoteThumbnailLoaderTest, TooLargeMissingOrUndecodablePreviewsGiveNothing)
{
    QByteArray big = png(QSize(20, 20));
    big.append(QByteArray(QuoteThumbnailLoader::maxBytes, 'x'));
    server.bodies["/uploads/big.png"] = big;
    server.bodies["/uploads/kept-big.png"] = png(QSize(30, 30));
    cache.put(server.url(QStringLiteral("/uploads/broken.png")), "not a picture");
    cache.put(server.url(QStringLiteral("/uploads/kept-big.png")), big);
    struct Case {
        const char* path;
        bool shown;
        int requests;
    };
    const Case cases[] = {
        {"/uploads/big.png", false, 1},
        {"/uploads/none.png", false, 1},
        {"/uploads/broken.png", false, 0},
        {"/uploads/kept-big.png", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const int before = server.requests;
        const std::optional<QImage> got = loadOnce(server.url(QString::fromLatin1(c.path)));
        ASSERT_TRUE(got);
        EXPECT_EQ(!got->isNull(), c.shown);
        EXPECT_EQ(server.requests - before, c.requests);
    }
    EXPECT_FALSE(QFile::exists(cache.pathOf(server.url(QStringLiteral("/uploads/big.png")))));
}

// A photo not yet sent is read only inside the outbox folder, also through a link, and only
// up to 512 KiB; it is never asked of the server.
TEST_F(QuoteThumbnailLoaderTest, APhotoNotYetSentIsReadOnlyFromTheOutboxAndUpTo512KiB)
{
    const QByteArray picture = png(QSize(50, 50));
    write(outbox + QStringLiteral("/in.png"), picture);
    write(home.filePath(QStringLiteral("elsewhere.png")), picture);
    QFile::link(home.filePath(QStringLiteral("elsewhere.png")), outbox + QStringLiteral("/link.png"));
    struct Case {
        QString path;
        bool shown;
    };
    const Case cases[] = {
        {outbox + QStringLiteral("/in.png"), true},
        {home.filePath(QStringLiteral("elsewhere.png")), false},
        {outbox + QStringLiteral("/link.png"), false},
        {outbox + QStringLiteral("/../elsewhere.png"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const std::optional<QImage> got = loadOnce(QUrl::fromLocalFile(c.path));
        ASSERT_TRUE(got);
        EXPECT_EQ(!got->isNull(), c.shown);
    }
    EXPECT_EQ(server.requests, 0);

    // The bound: exactly 512 KiB is read, one byte more is not.
    write(outbox + QStringLiteral("/edge"), QByteArray(QuoteThumbnailLoader::maxBytes, 'a'));
    write(outbox + QStringLiteral("/over"), QByteArray(QuoteThumbnailLoader::maxBytes + 1, 'a'));
    EXPECT_EQ(QuoteThumbnailLoader::readBounded(outbox + QStringLiteral("/edge")).size(), QuoteThumbnailLoader::maxBytes);
    EXPECT_TRUE(QuoteThumbnailLoader::readBounded(outbox + QStringLiteral("/over")).isEmpty());

    // Signed out: no outbox, nothing read.
    outbox.clear();
    const std::optional<QImage> none = loadOnce(QUrl::fromLocalFile(home.filePath(QStringLiteral("chat_outbox/in.png"))));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isNull());
}

// Two loads at once in all: a third gets nothing at once, asks nothing and is not queued;
// once they end, a new one loads.
TEST_F(QuoteThumbnailLoaderTest, AtMostTwoLoadAtOnceAndAThirdGetsNothingWithoutWaiting)
{
    for (const char* name : {"/uploads/a.png", "/uploads/b.png", "/uploads/c.png"})
        server.bodies[name] = png(QSize(10, 10));
    server.held = true;
    QObject context;
    std::vector<std::optional<QImage>> got(3);
    for (int i = 0; i < 3; ++i)
        loader.load(server.url(QStringLiteral("/uploads/%1.png").arg(QChar(u'a' + i))), &context,
                    [&got, i](const QImage& image) { got[std::size_t(i)] = image; });
    ASSERT_TRUE(got[2]);
    EXPECT_TRUE(got[2]->isNull());
    EXPECT_EQ(loader.activeLoads(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests == 2; }, 10000));
    server.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return got[0] && got[1]; }, 10000));
    EXPECT_FALSE(got[0]->isNull());
    EXPECT_EQ(server.requests, 2);
    EXPECT_EQ(loader.activeLoads(), 0);
    const std::optional<QImage> later = loadOnce(server.url(QStringLiteral("/uploads/c.png")));
    ASSERT_TRUE(later);
    EXPECT_FALSE(later->isNull());
}

// A photo turned by its orientation comes upright, its longer side 112.
TEST(QuoteThumbnailDecoding, APictureComesUprightAndSmall)
{
    QImage wide(400, 200, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(wide.save(&buffer, "JPEG"));
    // An Exif block right after the start marker: orientation 6, turned a quarter clockwise.
    const QByteArray tiff = QByteArray("MM\0*\0\0\0\x08", 8) + QByteArray("\0\x01", 2)
        + QByteArray("\x01\x12\0\x03\0\0\0\x01\0\x06\0\0", 12) + QByteArray(4, '\0');
    const QByteArray exif = QByteArray("Exif\0\0", 6) + tiff;
    const int length = int(exif.size()) + 2;
    jpeg.insert(2, QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + exif);
    EXPECT_EQ(QuoteThumbnailLoader::decodeThumbnail(jpeg).size(), QSize(56, 112));
    EXPECT_EQ(QuoteThumbnailLoader::decodeThumbnail(png(QSize(50, 30))).size(), QSize(50, 30));
    EXPECT_TRUE(QuoteThumbnailLoader::decodeThumbnail("no picture").isNull());
}

// A quote that moves on while its preview downloads gets nothing, and the picture is not kept.
TEST_F(QuoteThumbnailLoaderTest, AQuoteThatMovedOnGetsNothingAndNothingIsKept)
{
    server.bodies["/uploads/t.png"] = png(QSize(10, 10));
    server.held = true;
    bool told = false;
    auto context = std::make_unique<QObject>();
    const QUrl url = server.url(QStringLiteral("/uploads/t.png"));
    loader.load(url, context.get(), [&](const QImage&) { told = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests == 1; }, 10000));
    context.reset();
    server.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return loader.activeLoads() == 0; }, 10000));
    EXPECT_FALSE(told);
    EXPECT_EQ(cache.stored, 0);
}

} // namespace qelt
