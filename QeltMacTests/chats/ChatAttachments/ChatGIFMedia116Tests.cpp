#include "ChatAttachments/ChatGIFMedia116.h"

#include "../../foundation/Media/GIFFixture.h"
#include "Harness/TestTask.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QCoro/QCoroSignal>
#include <gtest/gtest.h>

#include <atomic>

#include <sys/stat.h>

using namespace qelt;
using namespace qelt::test;
using Failure = ChatGIFDecoder116::Failure;

namespace {

class Gate : public QObject {
    Q_OBJECT
public:
    void open()
    {
        opened = true;
        Q_EMIT released();
    }
    bool opened = false;
Q_SIGNALS:
    void released();
};

struct Fixture {
    std::atomic<quint64> generation{1};
    QHash<QUrl, QByteArray> remote;
    QHash<QUrl, std::shared_ptr<Gate>> gates;
    int fetches = 0;
    QTemporaryDir transfer;
    std::unique_ptr<ChatGIFMedia116> media;

    Fixture()
    {
        media = std::make_unique<ChatGIFMedia116>(
            [this](const APIRequestSession& s) { return s.scope.generation == generation.load(); },
            [this](QUrl url) -> QCoro::Task<QByteArray> {
                ++fetches;
                if (auto gate = gates.value(url); gate && !gate->opened)
                    co_await qCoro(gate.get(), &Gate::released);
                if (!remote.contains(url))
                    throw ChatGIFDecoder116::Error(Failure::invalid);
                co_return QByteArray(remote.value(url));
            },
            nullptr, nullptr, transfer.path());
    }

    APIRequestSession session() const
    {
        APIRequestSession s;
        s.scope.user = QStringLiteral("u1");
        s.scope.generation = generation.load();
        return s;
    }
    ChatGIFMedia116::Key key(int n, QByteArray bytes = gif(2, 2, {GIFFrame{2, 2, 10, 1}}))
    {
        const QUrl url(QStringLiteral("https://api.test/uploads/%1.gif").arg(n));
        remote.insert(url, bytes);
        return ChatGIFMedia116::Key{session(), url, false};
    }
    ChatGIFDecoded116 get(const ChatGIFMedia116::Key& key, const QUuid& lease)
    {
        return runTask(media->media(key, lease, [] { return true; }));
    }
    std::optional<Failure> failure(const ChatGIFMedia116::Key& key, const QUuid& lease)
    {
        try {
            get(key, lease);
        } catch (const ChatGIFDecoder116::Error& error) {
            return error.failure;
        }
        return std::nullopt;
    }
};

// Eight frames of 480 x 480: about 7 MiB once decoded.
QByteArray heavyGIF(quint8 colour)
{
    QList<GIFFrame> frames;
    for (int i = 0; i < 8; ++i)
        frames.append(GIFFrame{480, 480, 10, quint8((colour + i) % 200)});
    return gif(480, 480, frames);
}

} // namespace

TEST(ChatGIFMedia116, ANinthViewFailsBeforeLoadingUntilOneReleases)
{
    Fixture f;
    QList<QUuid> leases;
    for (int i = 0; i < 8; ++i) {
        leases << QUuid::createUuid();
        f.get(f.key(i), leases.last());
    }
    const QUuid ninth = QUuid::createUuid();
    EXPECT_EQ(f.failure(f.key(8), ninth), Failure::tooLarge);
    EXPECT_EQ(f.fetches, 8);
    f.media->release(leases.first());
    EXPECT_EQ(f.failure(f.key(8), ninth), std::nullopt);
    // A view asking again under its own lease replaces what it held.
    f.get(f.key(0), ninth);
    EXPECT_EQ(f.media->leaseCount(), 8);
}

TEST(ChatGIFMedia116, AThirdSimultaneousMissFailsAtOnce)
{
    Fixture f;
    const auto a = f.key(1), b = f.key(2), c = f.key(3);
    f.gates.insert(a.url, std::make_shared<Gate>());
    f.gates.insert(b.url, std::make_shared<Gate>());
    auto first = f.media->media(a, QUuid::createUuid(), [] { return true; });
    auto second = f.media->media(b, QUuid::createUuid(), [] { return true; });
    EXPECT_EQ(f.media->inFlight(), 2);
    EXPECT_EQ(f.failure(c, QUuid::createUuid()), Failure::tooLarge);
    f.gates.value(a.url)->open();
    runTask(std::move(first));
    EXPECT_EQ(f.media->inFlight(), 1);
    EXPECT_EQ(f.failure(c, QUuid::createUuid()), std::nullopt);
    f.gates.value(b.url)->open();
    runTask(std::move(second));
    EXPECT_EQ(f.media->inFlight(), 0);
}

TEST(ChatGIFMedia116, KeepsTheLastTwelveAndServesHitsWithoutLoading)
{
    Fixture f;
    for (int i = 0; i < 13; ++i) {
        const QUuid lease = QUuid::createUuid();
        f.get(f.key(i), lease);
        f.media->release(lease);
    }
    EXPECT_EQ(f.media->entryCount(), 12);
    EXPECT_FALSE(f.media->holds(f.key(0)));
    EXPECT_TRUE(f.media->holds(f.key(12)));
    f.get(f.key(5), QUuid::createUuid());
    EXPECT_EQ(f.fetches, 13);
}

TEST(ChatGIFMedia116, ALoadFinishingAfterInvalidateStoresNothing)
{
    Fixture f;
    const auto key = f.key(1);
    f.gates.insert(key.url, std::make_shared<Gate>());
    auto load = f.media->media(key, QUuid::createUuid(), [] { return true; });
    f.media->invalidate();
    f.gates.value(key.url)->open();
    EXPECT_THROW(runTask(std::move(load)), CancellationError);
    EXPECT_EQ(f.media->inFlight(), 0);
    EXPECT_EQ(f.media->entryCount(), 0);
    EXPECT_EQ(f.media->leaseCount(), 0);
}

TEST(ChatGIFMedia116, AnotherSessionIsPurgedAndAStaleOneRefused)
{
    Fixture f;
    const auto old = f.key(1);
    f.get(old, QUuid::createUuid());
    f.generation = 2;
    EXPECT_THROW(f.get(old, QUuid::createUuid()), CancellationError);
    f.get(f.key(2), QUuid::createUuid());
    EXPECT_EQ(f.media->entryCount(), 1);
    EXPECT_EQ(f.media->leaseCount(), 1);
    auto signedOut = f.key(3);
    signedOut.session.scope.user.reset();
    EXPECT_THROW(f.get(signedOut, QUuid::createUuid()), CancellationError);
    EXPECT_THROW(runTask(f.media->media(f.key(4), QUuid::createUuid(), [] { return false; })), CancellationError);
}

TEST(ChatGIFMedia116, LeasesOverTheBudgetEvictEveryEntryThenFail)
{
    Fixture f;
    QList<QUuid> leases;
    for (int i = 0; i < 4; ++i) {
        leases << QUuid::createUuid();
        f.get(f.key(i, heavyGIF(quint8(i * 10))), leases.last());
    }
    ASSERT_EQ(f.media->entryCount(), 4);
    const qint64 held = f.media->decodedBytes();
    EXPECT_LT(held, ChatGIFMedia116::memoryBudget);
    const QUuid fifth = QUuid::createUuid();
    EXPECT_EQ(f.failure(f.key(4, heavyGIF(50)), fifth), Failure::tooLarge);
    EXPECT_EQ(f.media->entryCount(), 0);
    EXPECT_EQ(f.media->leaseCount(), 4);
    EXPECT_EQ(f.media->decodedBytes(), held) << "entries and leases share frames, counted once";
    EXPECT_EQ(f.media->inFlight(), 0);
}

TEST(ChatGIFMedia116, AStickerFromALocalFileNeedsNoDownload)
{
    Fixture f;
    QTemporaryDir dir;
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    const QString path = dir.filePath(QStringLiteral("sticker.png"));
    ASSERT_TRUE(image.save(path, "PNG"));
    const ChatGIFMedia116::Key key{f.session(), QUrl::fromLocalFile(path), true};
    const auto decoded = f.get(key, QUuid::createUuid());
    EXPECT_EQ(decoded.frames.size(), 1);
    EXPECT_EQ(f.fetches, 0);
}

TEST(ChatGIFMedia116, ResolvesOnlyTheAPIsOwnUploads)
{
    const QString base = QStringLiteral("https://api.test");
    const struct {
        const char* attachment;
        const char* expected;
    } cases[] = {
        {"/uploads/a.gif", "https://api.test/uploads/a.gif"},
        {"https://api.test/uploads/b.gif", "https://api.test/uploads/b.gif"},
        {"https://other.test/uploads/b.gif", nullptr},
        {"http://api.test/uploads/b.gif", nullptr},
        {"https://api.test:8443/uploads/b.gif", nullptr},
        // The origin is compared as written, case included.
        {"https://API.test/uploads/b.gif", nullptr},
        {"HTTPS://api.test/uploads/b.gif", nullptr},
        {"https://user@api.test/uploads/b.gif", nullptr},
        {"/uploads/../secret", nullptr},
        {"/uploads/%2e%2e/secret", nullptr},
        {"/uploads/%2E%2E%2Fsecret", nullptr},
        {"/avatars/a.gif", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const auto url = ChatGIFMedia116::resolveURL(QString::fromLatin1(c.attachment), base);
        if (c.expected) {
            EXPECT_EQ(url, QUrl(QString::fromLatin1(c.expected))) << c.attachment;
        } else {
            EXPECT_EQ(url, std::nullopt) << c.attachment;
        }
    }
    EXPECT_EQ(ChatGIFMedia116::resolveURL(std::nullopt, base), std::nullopt);
}

namespace {
class RecordingFiles : public ChatGIFFileCache {
public:
    QHash<QUrl, QByteArray> stored;
    QList<QString> handedPaths;
    unsigned folderMode = 0;
    std::optional<QString> cachedFile(const QUrl&) override { return std::nullopt; }
    void store(const QString& file, const QUrl& url) override
    {
        handedPaths << file;
        QFile copy(file);
        if (copy.open(QIODevice::ReadOnly))
            stored.insert(url, copy.readAll());
        struct stat info {};
        if (::stat(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), &info) == 0)
            folderMode = info.st_mode & 0777;
    }
};
} // namespace

TEST(ChatGIFMedia116, ADownloadReachesTheFileCacheThroughAPrivateFolderAndLeavesNothing)
{
    RecordingFiles files;
    QTemporaryDir dir;
    const QString transfer = dir.filePath(QStringLiteral("transfer"));
    const QByteArray bytes = gif(2, 2, {GIFFrame{2, 2, 10, 1}});
    const QUrl url(QStringLiteral("https://api.test/uploads/x.gif"));
    ChatGIFMedia116 media([](const APIRequestSession&) { return true; },
                          [bytes](QUrl) -> QCoro::Task<QByteArray> { co_return QByteArray(bytes); }, &files, nullptr,
                          transfer);
    APIRequestSession session;
    session.scope.user = QStringLiteral("u1");
    runTask(media.media(ChatGIFMedia116::Key{session, url, false}, QUuid::createUuid(), [] { return true; }));
    EXPECT_EQ(files.stored.value(url), bytes);
    ASSERT_EQ(files.handedPaths.size(), 1);
    EXPECT_TRUE(files.handedPaths[0].startsWith(transfer + QLatin1Char('/')));
    EXPECT_EQ(files.folderMode, 0700u);
    EXPECT_FALSE(QFile::exists(files.handedPaths[0]));
}

#include "ChatGIFMedia116Tests.moc"
