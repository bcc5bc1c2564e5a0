#include "ChannelRooms/ChannelMediaLoader.h"

#include "Api/SecureAddress.h"

#include "Harness/TestTask.h"
#include "Support/AppPaths.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qelt;
using qelt::test::runTask;
using Case = ChannelMediaError::Case;

namespace {

// A loopback HTTP/1.1 server with one scripted answer per path; it counts requests.
class ScriptedServer {
public:
    struct Answer {
        Answer(int status = 200, QByteArray type = {}, QByteArray body = {}, bool declareLength = true,
               QByteArray location = {})
            : status(status), type(std::move(type)), body(std::move(body)), declareLength(declareLength),
              location(std::move(location))
        {
        }
        int status;
        QByteArray type;
        QByteArray body;
        bool declareLength;
        QByteArray location;
    };

    ScriptedServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
            }
        });
    }
    void answer(const QByteArray& path, Answer a) { m_answers.insert(path, std::move(a)); }
    QUrl url(const QByteArray& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()) + QString::fromLatin1(path));
    }
    int requests = 0;
    QList<QByteArray> accepts;

private:
    void serve(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        ++requests;
        const QByteArray head = buffer.left(buffer.indexOf("\r\n\r\n"));
        buffer.clear();
        const QByteArray path = head.split(' ').value(1);
        for (const QByteArray& line : head.split('\n'))
            if (line.toLower().startsWith("accept:"))
                accepts << line.mid(7).trimmed();
        const Answer a = m_answers.value(path, Answer{404, "text/plain", "missing"});
        QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\nConnection: close\r\n";
        if (!a.type.isEmpty())
            out += "Content-Type: " + a.type + "\r\n";
        if (!a.location.isEmpty())
            out += "Location: " + a.location + "\r\n";
        if (a.declareLength)
            out += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
        out += "\r\n" + a.body;
        socket->write(out);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QByteArray, Answer> m_answers;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

std::optional<ChannelMediaError> errorOf(QCoro::Task<QByteArray> task)
{
    try {
        runTask(std::move(task));
    } catch (const ChannelMediaError& error) {
        return error;
    }
    return std::nullopt;
}

QByteArray video(int size = 64)
{
    QByteArray bytes(size, 'v');
    if (size >= 8)
        bytes.replace(4, 4, "ftyp");
    return bytes;
}

} // namespace

TEST(ChannelMediaLoader, RefusesAddressesOutsideTheRuleWithoutARequest)
{
    // The same rule as every media address: a plain host and a usable port too.
    const char* refused[] = {"http://example.org/a.png", "https://user@example.org/a.png", "https://example.org/a.png#x",
                             "ftp://example.org/a.png", "https:///a.png", "", "https://example.org:0/a.png",
                             "https://a%40b/a.png"};
    for (const char* address : refused)
        EXPECT_EQ(errorOf(ChannelMediaLoader::fetch(QUrl(QString::fromLatin1(address)), ChannelMediaLoader::Kind::image, 100)),
                  ChannelMediaError(Case::invalidURL))
            << address;
    EXPECT_TRUE(SecureAddress::isMediaAddress(QUrl(QStringLiteral("https://example.org/a.png"))));
    EXPECT_TRUE(SecureAddress::isMediaAddress(QUrl(QStringLiteral("http://127.0.0.1:8080/a.png"))));
}

TEST(ChannelMediaLoader, ChecksStatusTypeAndBody)
{
    ScriptedServer server;
    server.answer("/upper.png", {200, "IMAGE/PNG; charset=x", "png!"});
    server.answer("/page", {200, "text/html", "<html>"});
    server.answer("/gone", {404, "image/png", "png"});
    server.answer("/empty", {200, "image/png", ""});
    server.answer("/untyped.mp4", {200, "", video()});
    server.answer("/octet.mp4", {200, "application/octet-stream", video()});
    EXPECT_EQ(runTask(ChannelMediaLoader::fetch(server.url("/upper.png"), ChannelMediaLoader::Kind::image, 100)), "png!");
    EXPECT_EQ(server.accepts.value(0), "image/*");
    const struct {
        const char* path;
        ChannelMediaLoader::Kind kind;
        std::optional<ChannelMediaError> error;
    } cases[] = {
        {"/page", ChannelMediaLoader::Kind::image, ChannelMediaError(Case::unsupportedMedia)},
        {"/gone", ChannelMediaLoader::Kind::image, ChannelMediaError(Case::httpStatus, 404)},
        {"/empty", ChannelMediaLoader::Kind::image, ChannelMediaError(Case::invalidResponse)},
        {"/untyped.mp4", ChannelMediaLoader::Kind::video, ChannelMediaError(Case::unsupportedMedia)},
        {"/octet.mp4", ChannelMediaLoader::Kind::video, std::nullopt},
        {"/upper.png", ChannelMediaLoader::Kind::video, ChannelMediaError(Case::unsupportedMedia)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf(ChannelMediaLoader::fetch(server.url(c.path), c.kind, 1000)), c.error) << c.path;
}

TEST(ChannelMediaLoader, HoldsTheByteLimitWithAndWithoutADeclaredLength)
{
    ScriptedServer server;
    const qint64 limit = 4096;
    server.answer("/exact", {200, "image/jpeg", QByteArray(limit, 'x')});
    server.answer("/over", {200, "image/jpeg", QByteArray(limit + 1, 'x')});
    server.answer("/over-streamed", {200, "image/jpeg", QByteArray(limit + 1, 'x'), false});
    server.answer("/exact-streamed", {200, "image/jpeg", QByteArray(limit, 'x'), false});
    EXPECT_EQ(runTask(ChannelMediaLoader::fetch(server.url("/exact"), ChannelMediaLoader::Kind::image, limit)).size(), limit);
    EXPECT_EQ(runTask(ChannelMediaLoader::fetch(server.url("/exact-streamed"), ChannelMediaLoader::Kind::image, limit)).size(), limit);
    EXPECT_EQ(errorOf(ChannelMediaLoader::fetch(server.url("/over"), ChannelMediaLoader::Kind::image, limit)),
              ChannelMediaError(Case::tooLarge));
    EXPECT_EQ(errorOf(ChannelMediaLoader::fetch(server.url("/over-streamed"), ChannelMediaLoader::Kind::image, limit)),
              ChannelMediaError(Case::tooLarge));
}

TEST(ChannelMediaLoader, FollowsFiveRedirectsAndRefusesASixthOrAStepAway)
{
    ScriptedServer server;
    for (int i = 1; i <= 6; ++i)
        server.answer("/r" + QByteArray::number(i), {302, "text/html", "", true, "/r" + QByteArray::number(i - 1)});
    server.answer("/r0", {200, "image/gif", "gif!"});
    server.answer("/away", {301, "", "", true, "http://example.org/a.png"});
    EXPECT_EQ(runTask(ChannelMediaLoader::fetch(server.url("/r5"), ChannelMediaLoader::Kind::image, 100)), "gif!");
    EXPECT_EQ(server.accepts.size(), 6);
    EXPECT_EQ(server.accepts.count("image/*"), 6) << "every hop asks for the kind again";
    EXPECT_EQ(errorOf(ChannelMediaLoader::fetch(server.url("/r6"), ChannelMediaLoader::Kind::image, 100)),
              ChannelMediaError(Case::tooManyRedirects));
    EXPECT_EQ(errorOf(ChannelMediaLoader::fetch(server.url("/away"), ChannelMediaLoader::Kind::image, 100)),
              ChannelMediaError(Case::invalidURL));
}

TEST(ChannelMediaLoader, ACancelledTransferNeverStarts)
{
    ScriptedServer server;
    server.answer("/a.png", {200, "image/png", "png"});
    CancelToken cancel;
    cancel.cancel();
    EXPECT_THROW(runTask(ChannelMediaLoader::fetch(server.url("/a.png"), ChannelMediaLoader::Kind::image, 100, cancel)),
                 CancellationError);
    EXPECT_EQ(server.requests, 0);
}

TEST(ChannelMediaLoader, VideosComeOnceFromTheNetworkThenFromAPrivateCache)
{
    ScriptedServer server;
    QTemporaryDir dir;
    ChannelMediaLoader media(dir.filePath(QStringLiteral("cache")), dir.filePath(QStringLiteral("copies")));
    server.answer("/v.mp4", {200, "video/mp4", video(2048)});
    auto first = runTask(ChannelMediaFile::load(server.url("/v.mp4"), media));
    auto second = runTask(ChannelMediaFile::load(server.url("/v.mp4"), media));
    EXPECT_EQ(server.requests, 1);
    EXPECT_NE(first->path(), second->path());
    EXPECT_TRUE(QFileInfo(first->path()).fileName().startsWith(QLatin1String("channel-media-")));
    for (const QString& folder : {dir.filePath(QStringLiteral("cache")), dir.filePath(QStringLiteral("copies"))}) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder.toStdString();
    }
    struct stat copy {};
    ASSERT_EQ(::stat(QFile::encodeName(first->path()).constData(), &copy), 0);
    EXPECT_EQ(copy.st_mode & 0777, 0600u);
    first->removeFile();
    first->removeFile();
    EXPECT_FALSE(QFile::exists(first->path()));
    EXPECT_TRUE(QFile::exists(second->path()));
    const QString secondPath = second->path();
    second.reset();
    EXPECT_FALSE(QFile::exists(secondPath));
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("cache"))).entryList(QDir::Files).size(), 1);
}

TEST(ChannelMediaLoader, AVideoStillLoadingWhenItsLoaderGoesFinishesWithoutIt)
{
    ScriptedServer server;
    server.answer("/v.mp4", {200, "video/mp4", video(2048)});
    QTemporaryDir dir;
    auto media = std::make_unique<ChannelMediaLoader>(dir.filePath(QStringLiteral("cache")),
                                                      dir.filePath(QStringLiteral("copies")));
    // Suspended on the worker's look-up when the loader goes; the rest runs on copies.
    auto loading = ChannelMediaFile::load(server.url("/v.mp4"), *media);
    media.reset();
    const std::shared_ptr<ChannelMediaFile> file = runTask(std::move(loading));
    ASSERT_TRUE(file);
    EXPECT_TRUE(QFile::exists(file->path()));
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("cache"))).entryList(QDir::Files).size(), 1);
}

TEST(ChannelMediaLoader, ADamagedCachedVideoIsDownloadedAgainAndABadBodyLeavesNoFile)
{
    ScriptedServer server;
    QTemporaryDir dir;
    ChannelMediaLoader media(dir.filePath(QStringLiteral("cache")), dir.filePath(QStringLiteral("copies")));
    server.answer("/v.mp4", {200, "video/quicktime", video(100)});
    runTask(ChannelMediaFile::load(server.url("/v.mp4"), media));
    const QString cached = *media.cache().cachedFile(server.url("/v.mp4"));
    QFile damage(cached);
    ASSERT_TRUE(damage.open(QIODevice::WriteOnly));
    damage.write(QByteArray(100, 'x'));
    damage.close();
    runTask(ChannelMediaFile::load(server.url("/v.mp4"), media));
    EXPECT_EQ(server.requests, 2);

    server.answer("/short.mp4", {200, "video/mp4", video(11)});
    server.answer("/unsigned.mp4", {200, "video/mp4", QByteArray(64, 'x')});
    for (const char* path : {"/short.mp4", "/unsigned.mp4"}) {
        try {
            runTask(ChannelMediaFile::load(server.url(path), media));
            ADD_FAILURE() << path;
        } catch (const ChannelMediaError& error) {
            EXPECT_EQ(error, ChannelMediaError(Case::unsupportedMedia)) << path;
        }
    }
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("copies"))).entryList(QDir::Files).isEmpty());
}

TEST(ChannelMediaLoader, TheVideoCacheTrimsTheOldestToItsBound)
{
    QTemporaryDir dir;
    MediaFileCache cache(dir.filePath(QStringLiteral("cache")), 250);
    const QString source = dir.filePath(QStringLiteral("src.mp4"));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(video(100));
    file.close();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(cache.store(source, QUrl(QStringLiteral("https://cdn.test/%1.mp4").arg(i))));
        QFile stored(*cache.cachedFile(QUrl(QStringLiteral("https://cdn.test/%1.mp4").arg(i))));
        ASSERT_TRUE(stored.open(QIODevice::ReadWrite));
        stored.setFileTime(QDateTime::currentDateTimeUtc().addSecs(i - 10), QFileDevice::FileModificationTime);
    }
    EXPECT_FALSE(cache.cachedFile(QUrl(QStringLiteral("https://cdn.test/0.mp4"))));
    EXPECT_TRUE(cache.cachedFile(QUrl(QStringLiteral("https://cdn.test/2.mp4"))));
}

TEST(ChannelMediaLoader, TheFirstLoaderOfAFolderSweepsCopiesLeftByAnEarlierProcess)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("copies"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto write = [&](const QString& name) {
        QFile file(QDir(folder).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        return file.fileName();
    };
    const QString old = write(QStringLiteral("left.mp4"));
    QFile(old).open(QIODevice::ReadWrite);
    {
        QFile touch(old);
        ASSERT_TRUE(touch.open(QIODevice::ReadWrite));
        ASSERT_TRUE(touch.setFileTime(QDateTime::currentDateTimeUtc().addDays(-2), QFileDevice::FileModificationTime));
    }
    const QString outside = dir.filePath(QStringLiteral("keep.mp4"));
    QFile(outside).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(outside, QDir(folder).filePath(QStringLiteral("link.mp4"))));
    {
        ChannelMediaLoader loader(dir.filePath(QStringLiteral("cache")), folder);
        // A copy this process makes is newer than its start and stays.
        write(QStringLiteral("fresh.mp4"));
    }
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_FALSE(QFileInfo(QDir(folder).filePath(QStringLiteral("link.mp4"))).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("fresh.mp4"))));

    // Within the same process a second loader of the folder sweeps nothing.
    const QString again = write(QStringLiteral("again.mp4"));
    {
        QFile touch(again);
        ASSERT_TRUE(touch.open(QIODevice::ReadWrite));
        ASSERT_TRUE(touch.setFileTime(QDateTime::currentDateTimeUtc().addDays(-2), QFileDevice::FileModificationTime));
    }
    { ChannelMediaLoader second(dir.filePath(QStringLiteral("cache")), folder); }
    EXPECT_TRUE(QFileInfo::exists(again));
}

// The cache lives in "vamo-channel-public-v1"; the folder of earlier versions goes with
// what it held, once the first loader of the caches folder is made.
TEST(ChannelMediaLoader, TheEarlierVersionsCacheFolderIsRemoved)
{
    const QString earlier = qelt::AppPaths::cachesDirectory() + QStringLiteral("/channel-public-v1");
    ASSERT_TRUE(QDir().mkpath(earlier + QStringLiteral("/videos")));
    QFile old(earlier + QStringLiteral("/videos/a.mp4"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    qelt::ChannelMediaLoader loader;
    EXPECT_TRUE(qelt::test::waitUntil([&] { return !QDir(earlier).exists(); }, std::chrono::seconds(5)));
}

