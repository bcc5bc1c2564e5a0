#include "Media/MediaFileCache.h"
#include "MediaCache/MediaAddress.h"
#include "MediaCache/MediaFileService.h"

#include "Harness/TempHome.h"
#include "Harness/TestServer.h"
#include "Harness/TestTask.h"

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtNetwork/QNetworkAccessManager>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qelt {

using test::runTask;
using test::TestServer;
using Case = MediaFileError::Case;

TEST(MediaAddress, JoinsPathsToTheServerAndTakesOnlyItsOriginOrItsMediaHosts)
{
    const QUrl server(QStringLiteral("https://qelt.example"));
    const QStringList hosts{QStringLiteral("cdn.qelt.example")};
    struct Row {
        const char* text;
        const char* resolved; // nullptr: refused
    };
    const Row rows[] = {
        {"/uploads/a.jpg", "https://qelt.example/uploads/a.jpg"},
        {"/uploads/a.jpg?v=2#frag", "https://qelt.example/uploads/a.jpg?v=2"},
        {"https://qelt.example/uploads/a.jpg", "https://qelt.example/uploads/a.jpg"},
        {"https://QELT.example:443/uploads/a.jpg", "https://QELT.example:443/uploads/a.jpg"},
        {"https://cdn.qelt.example/uploads/a.jpg", "https://cdn.qelt.example/uploads/a.jpg"},
        {"https://cdn.qelt.example:8443/uploads/a.jpg", nullptr},
        {"https://evil.example/uploads/a.jpg", nullptr},
        {"http://qelt.example/uploads/a.jpg", nullptr},
        {"//evil.example/uploads/a.jpg", nullptr},
        {"uploads/a.jpg", nullptr},
        {"file:///home/user/.ssh/id_ed25519", nullptr},
        {"https://user:pass@qelt.example/uploads/a.jpg", nullptr},
        {"/uploads/a\njpg", nullptr},
        {"", nullptr},
    };
    for (const Row& row : rows) {
        const auto url = MediaAddress::resolve(QString::fromUtf8(row.text), server, hosts);
        if (!row.resolved)
            EXPECT_FALSE(url) << row.text << " -> " << url->toString().toStdString();
        else
            EXPECT_EQ(url, QUrl(QString::fromUtf8(row.resolved))) << row.text;
    }
    // A server with a trailing slash or a path gives the same address, never "//uploads".
    EXPECT_EQ(MediaAddress::resolve("/uploads/a.jpg", QUrl("https://qelt.example/"), {}),
              QUrl("https://qelt.example/uploads/a.jpg"));
    EXPECT_EQ(MediaAddress::resolve("/uploads/a.jpg", QUrl("https://qelt.example/api"), {}),
              QUrl("https://qelt.example/uploads/a.jpg"));
    // Plain http only where the server itself is on this machine.
    EXPECT_TRUE(MediaAddress::resolve("/uploads/a.jpg", QUrl("http://127.0.0.1:8080"), {}));
    EXPECT_FALSE(MediaAddress::resolve("/uploads/a.jpg", QUrl("http://192.168.1.2:8080"), {}));
    EXPECT_FALSE(MediaAddress::resolve("http://127.0.0.1:9090/uploads/a.jpg", QUrl("http://127.0.0.1:8080"), {}));
}

namespace {

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// A file last written `secondsAgo`, as a transfer left behind.
QString writeAgedFile(const QString& path, const QByteArray& bytes, int secondsAgo)
{
    writeFile(path, bytes);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadWrite));
    EXPECT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-secondsAgo), QFileDevice::FileModificationTime));
    return path;
}

QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class MediaFileServiceTest : public ::testing::Test {
protected:
    test::TempHome home;
    TestServer server;
    QNetworkAccessManager network;
    QString root = home.cacheHome() + QStringLiteral("/qelt/qelt-media-cache");
    int tokenReads = 0;
    std::unique_ptr<MediaFileService> files = make({});
    std::unique_ptr<AccountLifetime::Owner> account;

    // The scope of a new sign-in, which the files follow.
    void signIn()
    {
        account = std::make_unique<AccountLifetime::Owner>();
        files->followAccount(account->lifetime());
    }
    void signOut() { account->end(); }

    std::unique_ptr<MediaFileService> make(MediaFileService::Options options)
    {
        options.server = server.url(QStringLiteral("/"));
        auto cache = std::make_shared<MediaFileCache>(root, 64 * 1024 * 1024);
        auto token = [this]() -> QCoro::Task<std::optional<QString>> {
            ++tokenReads;
            co_return QStringLiteral("media-token");
        };
        return std::make_unique<MediaFileService>(network, cache, token, options);
    }

    void place(const QString& path, QJsonObject file)
    {
        file.insert(QStringLiteral("path"), path);
        server.control("POST", QStringLiteral("/api/__media/files"), file);
    }
    int hits(const QString& path)
    {
        return server.control("GET", QStringLiteral("/api/__media/hits")).value(path).toInt();
    }
    QUrl at(const QString& path) { return server.url(path); }
    QStringList leftInCache() const
    {
        return QDir(root).entryList(QDir::Files | QDir::Hidden | QDir::System)
               + QDir(root + QStringLiteral("/auto-download090")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot
                                                                               | QDir::Hidden | QDir::System);
    }
    MediaFileError failure(const QUrl& url)
    {
        try {
            runTask(files->file(url));
        } catch (const MediaFileError& error) {
            return error;
        }
        ADD_FAILURE() << "no failure for " << url.toString().toStdString();
        return MediaFileError(Case::network);
    }
};

} // namespace

TEST_F(MediaFileServiceTest, PartsACrashLeftAreSweptWhenTheServiceStarts)
{
    files.reset();
    ASSERT_TRUE(QDir().mkpath(root));
    const QString left = root + QStringLiteral("/0123456789abcdef0123456789abcdef01234567.jpg.0C1D.part");
    {
        QFile f(left);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("half a picture");
        f.flush();
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-120), QFileDevice::FileModificationTime));
    }
    // An automatic download's part goes once it is an hour old; a younger one may be another
    // program's transfer still running.
    const QString transfers = root + QStringLiteral("/auto-download090");
    ASSERT_TRUE(QDir().mkpath(transfers));
    const auto leave = [&transfers](const char* name, int secondsAgo) {
        return writeAgedFile(transfers + QLatin1Char('/') + QLatin1String(name), "half a voice", secondsAgo);
    };
    const QString stale = leave("6B1D2E3F-4A5B-6C7D-8E9F-A0B1C2D3E4F5.part", 7200);
    const QString young = leave("7B1D2E3F-4A5B-6C7D-8E9F-A0B1C2D3E4F5.part", 1800);
    files = make({});
    // The next look-up runs after the sweep on the same worker.
    EXPECT_EQ(runTask(files->cachedFile(at(QStringLiteral("/uploads/none.jpg")))), std::nullopt);
    EXPECT_FALSE(QFile::exists(left));
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(young));
    EXPECT_EQ(files->transferFolder(), transfers);
    EXPECT_EQ(leftInCache(), QStringList{QFileInfo(young).fileName()});
}

TEST_F(MediaFileServiceTest, ADownloadLandsInTheCacheOnceWithTheBearerToTheServerOnly)
{
    place("/uploads/chat/a.ogg", {{"base64", QString::fromLatin1(QByteArray("voice-bytes").toBase64())}});
    const QString path = runTask(files->file(at("/uploads/chat/a.ogg")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "voice-bytes");
    EXPECT_TRUE(path.startsWith(root + QLatin1Char('/')));
    EXPECT_TRUE(path.endsWith(QLatin1String(".ogg")));
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);

    EXPECT_EQ(runTask(files->file(at("/uploads/chat/a.ogg"))), path);
    EXPECT_EQ(runTask(files->cachedFile(at("/uploads/chat/a.ogg"))), path);
    EXPECT_EQ(hits("/uploads/chat/a.ogg"), 1);
    const QJsonArray requests = server.requests(QStringLiteral("/uploads/chat/a.ogg"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].toObject()["headers"].toObject()["authorization"].toString(), "Bearer media-token");
}

TEST_F(MediaFileServiceTest, TheIndexAnswersAtOnceWhatIsOnDiskFromTheStartOnAndForgetsWhatGoes)
{
    const QUrl downloaded = at("/uploads/ix/a.jpg");
    const QUrl stored = at("/uploads/ix/sent.jpg");
    place("/uploads/ix/a.jpg", {{"bytes", 500}});
    EXPECT_FALSE(files->holds(downloaded));
    runTask(files->file(downloaded));
    EXPECT_TRUE(files->holds(downloaded));
    EXPECT_FALSE(files->holds(at("/uploads/ix/other.jpg")));
    const QString own = home.path() + QStringLiteral("/own.jpg");
    {
        QFile f(own);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("own picture");
    }
    ASSERT_TRUE(runTask(files->store(own, stored)));
    EXPECT_TRUE(files->holds(stored));
    // Never this computer's files, nor another host's.
    EXPECT_FALSE(files->holds(QUrl::fromLocalFile(own)));
    EXPECT_FALSE(files->holds(QUrl(QStringLiteral("https://elsewhere.example/uploads/ix/a.jpg"))));

    // A new run knows the folder's files once its one scan is in, before any look-up of them.
    files = make({});
    runTask(files->cachedFile(at("/uploads/ix/none.jpg"))); // queued behind the scan
    EXPECT_TRUE(files->holds(downloaded));
    EXPECT_TRUE(files->holds(stored));

    // Another account's claim drops them with the files; the same account's keeps them.
    files->claim(QStringLiteral("u1"));
    runTask(files->cachedFile(at("/uploads/ix/none.jpg")));
    EXPECT_FALSE(files->holds(downloaded));
    runTask(files->file(downloaded));
    files->claim(QStringLiteral("u1"));
    runTask(files->cachedFile(at("/uploads/ix/none.jpg")));
    EXPECT_TRUE(files->holds(downloaded));
    files->wipe();
    EXPECT_FALSE(files->holds(downloaded));
}

TEST_F(MediaFileServiceTest, TheIndexForgetsWhatTheBudgetPushedOut)
{
    files.reset();
    auto cache = std::make_shared<MediaFileCache>(root, 1000);
    MediaFileService::Options options;
    options.server = server.url(QStringLiteral("/"));
    files = std::make_unique<MediaFileService>(network, cache, MediaFileService::TokenSource(), options);
    place("/uploads/ix/old.jpg", {{"bytes", 600}});
    place("/uploads/ix/new.jpg", {{"bytes", 600}});
    runTask(files->file(at("/uploads/ix/old.jpg")));
    ASSERT_TRUE(files->holds(at("/uploads/ix/old.jpg")));
    runTask(files->file(at("/uploads/ix/new.jpg")));
    EXPECT_TRUE(files->holds(at("/uploads/ix/new.jpg")));
    EXPECT_FALSE(files->holds(at("/uploads/ix/old.jpg")));
    EXPECT_EQ(leftInCache().size(), 1);
}

TEST_F(MediaFileServiceTest, EveryoneAskingWhileItDownloadsSharesTheOneDownload)
{
    place("/uploads/v.mp4", {{"bytes", 200'000}, {"chunkBytes", 50'000}, {"chunkMs", 20}});
    auto both = [](MediaFileService* files, QUrl url) -> QCoro::Task<QStringList> {
        auto first = files->file(url);
        auto second = files->file(url);
        files->prefetch(url);
        QStringList out;
        out << co_await std::move(first);
        out << co_await std::move(second);
        co_return out;
    };
    const QStringList paths = runTask(both(files.get(), at("/uploads/v.mp4")));
    EXPECT_EQ(paths[0], paths[1]);
    EXPECT_EQ(QFileInfo(paths[0]).size(), 200'000);
    EXPECT_EQ(hits("/uploads/v.mp4"), 1);
    EXPECT_EQ(files->downloadsStarted(), 1);
}

TEST_F(MediaFileServiceTest, FailuresAreToldAndLeaveNothingInTheCache)
{
    place("/uploads/gone.jpg", {{"status", 404}, {"bytes", 10}});
    place("/uploads/broken.jpg", {{"status", 503}, {"bytes", 10}});
    place("/uploads/empty.jpg", {{"status", 204}});
    place("/uploads/ok-but-empty.jpg", {{"status", 200}});
    MediaFileService::Options bounded;
    bounded.maxDownloadBytes = 1000;
    auto small = make(bounded);
    place("/uploads/big-declared.bin", {{"bytes", 5000}});
    place("/uploads/big-streamed.bin", {{"bytes", 5000}, {"noLength", true}, {"chunkBytes", 700}});
    place("/uploads/away.jpg", {{"location", server.altURL("/uploads/gone.jpg").toString()}});

    struct Row {
        const char* path;
        MediaFileError expected;
        MediaFileService* through;
    };
    const Row rows[] = {
        {"/uploads/gone.jpg", MediaFileError(Case::notFound, 404), files.get()},
        {"/uploads/broken.jpg", MediaFileError(Case::httpStatus, 503), files.get()},
        {"/uploads/empty.jpg", MediaFileError(Case::empty), files.get()},
        {"/uploads/ok-but-empty.jpg", MediaFileError(Case::empty), files.get()},
        {"/uploads/big-declared.bin", MediaFileError(Case::tooLarge, 1000), small.get()},
        {"/uploads/big-streamed.bin", MediaFileError(Case::tooLarge, 1000), small.get()},
        {"/uploads/away.jpg", MediaFileError(Case::refusedAddress), files.get()},
    };
    for (const Row& row : rows) {
        try {
            runTask(row.through->file(at(QString::fromUtf8(row.path))));
            ADD_FAILURE() << row.path << " did not fail";
        } catch (const MediaFileError& error) {
            EXPECT_EQ(error, row.expected) << row.path << ": " << error.description().toStdString();
            EXPECT_FALSE(error.userMessage().isEmpty());
        }
    }
    EXPECT_TRUE(leftInCache().isEmpty()) << leftInCache().join(", ").toStdString();
    // An empty answer is not cached: the next ask asks the server again.
    failure(at("/uploads/empty.jpg"));
    EXPECT_EQ(hits("/uploads/empty.jpg"), 2);
}

TEST_F(MediaFileServiceTest, AddressesOutsideTheServersMediaAreNeverFetched)
{
    const QString secret = writeFile(home.path() + QStringLiteral("/secret.txt"), "private");
    place("/uploads/a.jpg", {{"bytes", 10}});
    server.clearRequests();
    const QUrl refused[] = {QUrl::fromLocalFile(secret), server.altURL("/uploads/a.jpg"),
                            QUrl("https://evil.example/uploads/a.jpg")};
    for (const QUrl& url : refused) {
        EXPECT_EQ(failure(url), MediaFileError(Case::refusedAddress)) << url.toString().toStdString();
        EXPECT_FALSE(runTask(files->cachedFile(url)));
    }
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(tokenReads, 0);
}

TEST_F(MediaFileServiceTest, ARedirectWithinTheOriginIsFollowed)
{
    place("/uploads/real.jpg", {{"bytes", 64}});
    place("/uploads/moved.jpg", {{"location", "/uploads/real.jpg"}, {"status", 301}});
    const QString path = runTask(files->file(at("/uploads/moved.jpg")));
    EXPECT_EQ(QFileInfo(path).size(), 64);
    EXPECT_EQ(hits("/uploads/real.jpg"), 1);
}

TEST_F(MediaFileServiceTest, ALongDownloadReportsItsProgressUpToTheWhole)
{
    place("/uploads/long.mp4", {{"bytes", 400'000}, {"chunkBytes", 40'000}, {"chunkMs", 15}});
    std::vector<std::pair<qint64, qint64>> seen;
    QObject::connect(files.get(), &MediaFiles::progress, [&](const QUrl& url, qint64 received, qint64 total) {
        EXPECT_EQ(url, at("/uploads/long.mp4"));
        seen.emplace_back(received, total);
    });
    runTask(files->file(at("/uploads/long.mp4")));
    ASSERT_GE(seen.size(), 3u);
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_LT(seen[i - 1].first, seen[i].first);
    EXPECT_EQ(seen.back(), std::make_pair(qint64(400'000), qint64(400'000)));
}

TEST_F(MediaFileServiceTest, ADownloadOfAnAccountThatSignedOutWritesNothing)
{
    place("/uploads/slow.bin", {{"bytes", 100'000}, {"chunkBytes", 10'000}, {"chunkMs", 30}});
    signIn();
    QTimer::singleShot(60, files.get(), [this] { signOut(); });
    EXPECT_THROW(runTask(files->file(at("/uploads/slow.bin"))), CancellationError);
    EXPECT_TRUE(leftInCache().isEmpty()) << leftInCache().join(", ").toStdString();
    EXPECT_FALSE(runTask(files->cachedFile(at("/uploads/slow.bin"))));
}

TEST_F(MediaFileServiceTest, TheNextAccountDownloadsAFileAnEndedAccountWasStillFetching)
{
    // Slow enough that the first download is still on its way when its account ends.
    place("/uploads/shared.bin", {{"bytes", 100'000}, {"chunkBytes", 10'000}, {"chunkMs", 300}});
    signIn();
    auto first = files->file(at("/uploads/shared.bin"));
    ASSERT_TRUE(qelt::test::waitUntil([&] { return hits("/uploads/shared.bin") == 1; }));
    signOut();
    signIn();
    // Not joined to the ended account's download, which answers a cancellation.
    auto second = files->file(at("/uploads/shared.bin"));
    EXPECT_THROW(runTask(std::move(first)), CancellationError);
    const QString path = runTask(std::move(second));
    EXPECT_EQ(QFileInfo(path).size(), 100'000);
    EXPECT_EQ(hits("/uploads/shared.bin"), 2);
}

TEST_F(MediaFileServiceTest, PicturesDecodeToTheirBoundAndAnythingElseIsTold)
{
    place("/uploads/p.png", {{"base64", QString::fromLatin1(pngBytes(800, 400).toBase64())}, {"contentType", "image/png"}});
    place("/uploads/not.png", {{"bytes", 300}});
    const QImage image = runTask(files->image(at("/uploads/p.png"), 200));
    EXPECT_EQ(image.size(), QSize(200, 100));
    try {
        runTask(files->image(at("/uploads/not.png"), 200));
        ADD_FAILURE() << "decoded garbage";
    } catch (const MediaFileError& error) {
        EXPECT_EQ(error.which, Case::undecodable);
    }
}

TEST_F(MediaFileServiceTest, SentMediaAreStoredUnderTheirServerAddress)
{
    const QString sent = writeFile(home.path() + QStringLiteral("/sent.jpg"), "just sent");
    EXPECT_TRUE(runTask(files->store(sent, at("/uploads/chat/f9.jpg"))));
    EXPECT_FALSE(runTask(files->store(sent, QUrl("https://evil.example/uploads/x.jpg"))));
    EXPECT_TRUE(runTask(files->cachedFile(at("/uploads/chat/f9.jpg"))));
    runTask(files->file(at("/uploads/chat/f9.jpg")));
    EXPECT_EQ(hits("/uploads/chat/f9.jpg"), 0);
}

TEST_F(MediaFileServiceTest, SentMediaAreSeededOnlyWhileTheSendIsAdmitted)
{
    signIn();
    const QString sent = writeFile(home.path() + QStringLiteral("/sent.jpg"), "just sent");
    const QUrl full = at("/uploads/chat/s1.jpg"), thumb = at("/uploads/chat/s1-thumb.jpg");
    int asked = 0;
    const auto admitting = [&](bool admitted) {
        return [&asked, admitted](std::function<void()> place) -> QCoro::Task<bool> {
            ++asked;
            if (admitted)
                place();
            co_return admitted;
        };
    };
    // Refused: nothing placed, no part left.
    EXPECT_FALSE(runTask(files->seed(sent, {full, thumb}, admitting(false))));
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(leftInCache().isEmpty()) << leftInCache().join(u' ').toStdString();

    EXPECT_FALSE(files->holds(full));
    EXPECT_TRUE(runTask(files->seed(sent, {full, thumb}, admitting(true))));
    EXPECT_TRUE(files->holds(full));
    EXPECT_TRUE(files->holds(thumb));
    for (const QUrl& url : {full, thumb}) {
        const auto cached = runTask(files->cachedFile(url));
        ASSERT_TRUE(cached) << url.toString().toStdString();
        QFile file(*cached);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "just sent");
    }
    EXPECT_EQ(leftInCache().size(), 2);

    // A sign-out while the copy is made: the admission is not even asked. A seed of a pipe
    // holds the service's one file worker until the sign-out is done, so the copy cannot
    // finish before it (a copy already done when awaited would go on at once).
    const QString pipe = home.path() + QStringLiteral("/held.pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    auto holding = files->seed(pipe, {at("/uploads/chat/held.jpg")}, admitting(true));
    const QUrl late = at("/uploads/chat/s2.mp4");
    auto seeding = files->seed(sent, {late}, admitting(true));
    signOut();
    const int writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ::close(writer);
    EXPECT_FALSE(runTask(std::move(holding)));
    EXPECT_FALSE(runTask(std::move(seeding)));
    EXPECT_EQ(asked, 4);
    EXPECT_FALSE(runTask(files->cachedFile(late)));
    EXPECT_EQ(leftInCache().size(), 2);
    EXPECT_FALSE(runTask(files->seed(sent, {QUrl("https://evil.example/uploads/x.jpg")}, admitting(true))));
}

TEST_F(MediaFileServiceTest, ACappedTransferMapsEveryAnswerAndLeavesNoFileOnFailure)
{
    using Failure = MediaAutoDownloadFailure090;
    place("/uploads/t/unauthorized.jpg", {{"status", 401}, {"bytes", 10}});
    place("/uploads/t/forbidden.jpg", {{"status", 403}, {"bytes", 10}});
    place("/uploads/t/teapot.jpg", {{"status", 418}, {"bytes", 10}});
    place("/uploads/t/busy.jpg", {{"status", 503}, {"bytes", 10}});
    place("/uploads/t/partial.jpg", {{"status", 206}, {"bytes", 10}});
    place("/uploads/t/ranged.jpg", {{"bytes", 10}, {"headers", QJsonObject{{"Content-Range", "bytes 0-9/10"}}}});
    place("/uploads/t/empty.jpg", {{"status", 200}});
    place("/uploads/t/declared.jpg", {{"bytes", 2000}});
    place("/uploads/t/created.jpg", {{"status", 201}, {"bytes", 2000}});
    place("/uploads/t/streamed.jpg", {{"bytes", 2000}, {"noLength", true}, {"chunkBytes", 700}, {"chunkMs", 5}});
    place("/uploads/t/real.jpg", {{"bytes", 10}});
    place("/uploads/t/moved.jpg", {{"location", "/uploads/t/real.jpg"}});
    struct Row {
        const char* path;
        Failure failure;
        qint64 bytes;
    };
    const Row rows[] = {
        {"/uploads/t/missing.jpg", Failure::forbidden, 0},   {"/uploads/t/unauthorized.jpg", Failure::unauthorized, 0},
        {"/uploads/t/forbidden.jpg", Failure::forbidden, 0}, {"/uploads/t/teapot.jpg", Failure::invalidResponse, 0},
        {"/uploads/t/busy.jpg", Failure::transport, 0},      {"/uploads/t/partial.jpg", Failure::invalidResponse, 0},
        {"/uploads/t/ranged.jpg", Failure::invalidResponse, 0}, {"/uploads/t/empty.jpg", Failure::invalidResponse, 0},
        {"/uploads/t/declared.jpg", Failure::tooLarge, 0},
        // Only a 200 is measured against the cap: another success is no file at all.
        {"/uploads/t/created.jpg", Failure::invalidResponse, 0},
        // The chunk that overflowed counts (-1: more than the cap, however the chunks arrived).
        {"/uploads/t/streamed.jpg", Failure::tooLarge, -1},
        {"/uploads/t/moved.jpg", Failure::invalidResponse, 0},
    };
    for (const Row& row : rows) {
        const auto outcome = runTask(files->transfer({at(QString::fromUtf8(row.path)), "auto-token"}, 1000, {}));
        EXPECT_FALSE(outcome.isDownloaded()) << row.path;
        EXPECT_EQ(outcome.failure, row.failure) << row.path;
        if (row.bytes < 0) {
            EXPECT_GT(outcome.bytes, 1000) << row.path;
            EXPECT_LE(outcome.bytes, 2000) << row.path;
        } else {
            EXPECT_EQ(outcome.bytes, row.bytes) << row.path;
        }
    }
    EXPECT_EQ(hits("/uploads/t/real.jpg"), 0); // the redirect is never followed

    // A transfer that runs past its whole time ends as a network failure, to be tried again.
    place("/uploads/t/slow.jpg", {{"bytes", 600}, {"noLength", true}, {"chunkBytes", 50}, {"chunkMs", 40}});
    MediaAutoDownloadRequest090 slow{at("/uploads/t/slow.jpg"), "auto-token"};
    EXPECT_EQ(slow.wholeTimeoutMs, 60'000);
    slow.wholeTimeoutMs = 100;
    const auto late = runTask(files->transfer(slow, 1000, {}));
    EXPECT_FALSE(late.isDownloaded());
    EXPECT_EQ(late.failure, Failure::transport);
    EXPECT_TRUE(retryable(late.failure));
    EXPECT_TRUE(leftInCache().isEmpty()) << leftInCache().join(", ").toStdString();

    // A cap below 1 and a cancelled token send nothing.
    server.clearRequests();
    CancelToken cancelled;
    cancelled.cancel();
    EXPECT_EQ(runTask(files->transfer({at("/uploads/t/real.jpg"), "auto-token"}, 0, {})).failure, Failure::cancelled);
    EXPECT_EQ(runTask(files->transfer({at("/uploads/t/real.jpg"), "auto-token"}, 100, cancelled)).failure,
              Failure::cancelled);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(MediaFileServiceTest, AnAutomaticDownloadIsPublishedWhereTheFeedLooksAndOnlyThen)
{
    place("/uploads/chat/auto.jpg", {{"bytes", 900}});
    const QUrl url = at("/uploads/chat/auto.jpg");
    MediaAutoDownloadEngine090::Ports ports = files->autoDownloadPorts();
    EXPECT_FALSE(runTask(ports.cached(url, MediaAutoDownloadKind090::photo)));
    const auto outcome = runTask(ports.transfer({url, "auto-token"}, 1000, {}));
    ASSERT_TRUE(outcome.isDownloaded());
    EXPECT_EQ(outcome.bytes, 900);
    const QJsonArray requests = server.requests(QStringLiteral("/uploads/chat/auto.jpg"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].toObject()["headers"].toObject()["authorization"].toString(), "Bearer auto-token");
    // Downloaded but not published: nobody sees it yet.
    EXPECT_FALSE(runTask(files->cachedFile(url)));
    EXPECT_FALSE(runTask(ports.prepare(at("/uploads/chat/other.jpg"), MediaAutoDownloadKind090::photo, *outcome.file)));
    auto prepared = runTask(ports.prepare(url, MediaAutoDownloadKind090::photo, *outcome.file));
    ASSERT_TRUE(prepared);
    EXPECT_FALSE(files->holds(url));
    EXPECT_TRUE(prepared->publish());
    EXPECT_TRUE(files->holds(url));
    prepared->afterPublish();
    prepared->discard();
    ports.discard(*outcome.file);
    EXPECT_TRUE(runTask(ports.cached(url, MediaAutoDownloadKind090::photo)));
    EXPECT_EQ(QFileInfo(runTask(files->file(url))).size(), 900);
    EXPECT_EQ(hits("/uploads/chat/auto.jpg"), 1);

    // Discarded without publishing: no file stays, nothing is cached.
    place("/uploads/chat/dropped.jpg", {{"bytes", 300}});
    const auto dropped = runTask(ports.transfer({at("/uploads/chat/dropped.jpg"), "auto-token"}, 1000, {}));
    ASSERT_TRUE(dropped.isDownloaded());
    ports.discard(*dropped.file);
    runTask(files->cachedFile(url)); // the worker has run the removal once this answers
    EXPECT_FALSE(QFileInfo::exists(*dropped.file));
    EXPECT_EQ(leftInCache().size(), 1);
}

// Its part lies by a UUID name in the folder of the automatic downloads, not among the
// cache's files, until it is published there by a rename or dropped.
TEST_F(MediaFileServiceTest, AnAutomaticDownloadsPartLiesInItsOwnFolderUntilPublishedOrDropped)
{
    const QString transfers = root + QStringLiteral("/auto-download090");
    const QRegularExpression uuidPart(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.part$"));
    MediaAutoDownloadEngine090::Ports ports = files->autoDownloadPorts();
    for (const bool publishing : {true, false}) {
        const QString path = publishing ? QStringLiteral("/uploads/chat/kept.ogg") : QStringLiteral("/uploads/chat/gone.ogg");
        place(path, {{"bytes", 700}});
        const QUrl url = at(path);
        const auto outcome = runTask(ports.transfer({url, "auto-token"}, 1000, {}));
        ASSERT_TRUE(outcome.isDownloaded());
        const QFileInfo part(*outcome.file);
        EXPECT_EQ(part.absolutePath(), transfers);
        EXPECT_TRUE(uuidPart.match(part.fileName()).hasMatch()) << part.fileName().toStdString();
        EXPECT_EQ(part.size(), 700);
        EXPECT_FALSE(QFile::exists(files->cache().filePath(url)));
        auto prepared = runTask(ports.prepare(url, MediaAutoDownloadKind090::voice, *outcome.file));
        ASSERT_TRUE(prepared);
        if (publishing) {
            EXPECT_TRUE(prepared->publish());
            EXPECT_EQ(QFileInfo(files->cache().filePath(url)).size(), 700);
            prepared->afterPublish();
        }
        prepared->discard();
        ports.discard(*outcome.file);
        runTask(files->cachedFile(url)); // the worker has run the removal once this answers
        EXPECT_FALSE(QFileInfo::exists(*outcome.file));
        EXPECT_TRUE(QDir(transfers).isEmpty());
        EXPECT_EQ(files->holds(url), publishing);
    }
}

TEST_F(MediaFileServiceTest, ASignOutOrACancelDuringAnAutomaticDownloadLeavesNothing)
{
    place("/uploads/slow-auto.bin", {{"bytes", 100'000}, {"chunkBytes", 10'000}, {"chunkMs", 30}});
    for (bool ending : {true, false}) {
        signIn();
        CancelToken cancel;
        bool started = false;
        auto connection = QObject::connect(files.get(), &MediaFiles::progress, [&] {
            if (started)
                return;
            started = true; // the answer is arriving: end it now
            if (ending)
                signOut();
            else
                cancel.cancel();
        });
        const auto outcome = runTask(files->transfer({at("/uploads/slow-auto.bin"), "auto-token"}, 1'000'000, cancel));
        QObject::disconnect(connection);
        EXPECT_TRUE(started);
        EXPECT_EQ(outcome.failure, MediaAutoDownloadFailure090::cancelled) << ending;
        EXPECT_FALSE(outcome.isDownloaded());
        EXPECT_TRUE(leftInCache().isEmpty()) << leftInCache().join(", ").toStdString();
    }
}

TEST(MediaFileError, LocalFailuresSayWhatFailedNotTheInternet)
{
    for (const MediaFileError& error : {MediaFileError(Case::disk, ENOSPC), MediaFileError(Case::disk, EACCES),
                                        MediaFileError(Case::undecodable), MediaFileError(Case::refusedAddress)})
        EXPECT_FALSE(error.userMessage().contains(QStringLiteral("интернет"))) << error.description().toStdString();
    EXPECT_TRUE(MediaFileError(Case::disk, ENOSPC).userMessage().contains(QStringLiteral("нет места")));
    EXPECT_TRUE(MediaFileError(Case::tooLarge, 26'214'400).userMessage().contains(QStringLiteral("25 МБ")));
}

// A file wanted for one reading (a contact card): fetched within its cap into a private
// folder of its own, handed over, then gone; the cache never sees it.
TEST_F(MediaFileServiceTest, AFileReadOnceComesWithinItsCapIntoItsFolderAndGoesOnceRead)
{
    const QString folder = home.path() + QStringLiteral("/read-once");
    const QRegularExpression uuidPart(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.part$"));
    place("/uploads/c/small.vcf", {{"base64", QString::fromLatin1(QByteArray("BEGIN:VCARD").toBase64())}});
    place("/uploads/c/declared.vcf", {{"bytes", 2000}});
    place("/uploads/c/streamed.vcf", {{"bytes", 2000}, {"noLength", true}, {"chunkBytes", 700}, {"chunkMs", 5}});
    place("/uploads/c/real.vcf", {{"bytes", 10}});
    place("/uploads/c/moved.vcf", {{"location", "/uploads/c/real.vcf"}});
    place("/uploads/c/busy.vcf", {{"status", 503}, {"bytes", 10}});
    struct Row {
        const char* path;
        bool read;
    };
    const Row rows[] = {
        {"/uploads/c/small.vcf", true},     {"/uploads/c/declared.vcf", false}, {"/uploads/c/streamed.vcf", false},
        {"/uploads/c/missing.vcf", false},  {"/uploads/c/moved.vcf", false},    {"/uploads/c/busy.vcf", false},
    };
    for (const Row& row : rows) {
        int reads = 0;
        QString seen;
        QByteArray bytes;
        QFile::Permissions permissions;
        const QUrl url = at(QString::fromUtf8(row.path));
        const bool came = runTask(files->readOnce(url, 1000, folder, [&](const QString& path) {
            ++reads;
            seen = path;
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                bytes = file.readAll();
            permissions = file.permissions();
        }));
        EXPECT_EQ(came, row.read) << row.path;
        EXPECT_EQ(reads, row.read ? 1 : 0) << row.path;
        if (row.read) {
            EXPECT_EQ(bytes, "BEGIN:VCARD");
            EXPECT_EQ(QFileInfo(seen).absolutePath(), folder);
            EXPECT_TRUE(uuidPart.match(QFileInfo(seen).fileName()).hasMatch()) << seen.toStdString();
            EXPECT_EQ(permissions & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
            EXPECT_FALSE(QFile::exists(seen));
        }
        EXPECT_TRUE(QDir(folder).isEmpty()) << row.path;
        EXPECT_FALSE(files->holds(url)) << row.path;
        EXPECT_FALSE(runTask(files->cachedFile(url))) << row.path;
    }
    EXPECT_TRUE(leftInCache().isEmpty()) << leftInCache().join(", ").toStdString();
    EXPECT_EQ(hits("/uploads/c/real.vcf"), 0); // the redirect is never followed
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
    const QJsonArray requests = server.requests(QStringLiteral("/uploads/c/small.vcf"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].toObject()["headers"].toObject()["authorization"].toString(), "Bearer media-token");

    // Another host's address is not fetched; a folder that is a link is not written through.
    server.clearRequests();
    const auto reader = [](const QString&) { ADD_FAILURE() << "read"; };
    EXPECT_FALSE(runTask(files->readOnce(QUrl("https://evil.example/uploads/c/small.vcf"), 1000, folder, reader)));
    const QString elsewhere = home.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString linked = home.path() + QStringLiteral("/linked");
    ASSERT_TRUE(QFile::link(elsewhere, linked));
    EXPECT_FALSE(runTask(files->readOnce(at("/uploads/c/small.vcf"), 1000, linked, reader)));
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(MediaFileServiceTest, AFolderOfFilesReadOnceLosesItsHourOldPartsOnItsFirstUse)
{
    const QString folder = home.path() + QStringLiteral("/read-once");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const auto leave = [&folder](const char* name, int secondsAgo) {
        return writeAgedFile(folder + QLatin1Char('/') + QLatin1String(name), "half a card", secondsAgo);
    };
    const QString stale = leave("6B1D2E3F-4A5B-6C7D-8E9F-A0B1C2D3E4F5.part", 7200);
    const QString young = leave("7B1D2E3F-4A5B-6C7D-8E9F-A0B1C2D3E4F5.part", 1800);
    const QString other = leave("notes.part", 7200);
    place("/uploads/c/a.vcf", {{"bytes", 10}});
    EXPECT_TRUE(runTask(files->readOnce(at("/uploads/c/a.vcf"), 1000, folder, [](const QString&) {})));
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(young));
    EXPECT_TRUE(QFile::exists(other));
}

} // namespace qelt
