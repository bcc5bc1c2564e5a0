#include "Services/FeedWiring.h"

#include "ChannelRooms/ChannelMediaLoader.h"

#include "Harness/TestTask.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace qelt;
using qelt::test::runTask;

namespace {

QByteArray pngBytes()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

std::pair<ChannelMedia, QUrl> item(const QString& kind, const QString& url)
{
    ChannelMedia m;
    m.kind = kind;
    m.url = url;
    return {m, QUrl(url)};
}

} // namespace

TEST(FeedMediaSaving, SavesOneAfterAnotherUnderNewNamesAndStopsAtTheFirstFailure)
{
    struct Case {
        const char* name;
        std::vector<QString> kinds; // "ok", "video", "fail", "text" per item
        int stopWantingAfter;       // fetches before the saving is no longer wanted; -1 never
        QString notice;
        int files;
    };
    const Case cases[] = {
        {"all saved", {"ok", "video"}, -1, QStringLiteral("Сохранено: 2"), 2},
        {"the second of three fails", {"ok", "fail", "ok"}, -1,
         QStringLiteral("Сохранено 1 из 3. Остальные файлы не сохранены."), 1},
        {"bytes that are no picture", {"text", "ok"}, -1,
         QStringLiteral("Сохранено 0 из 2. Остальные файлы не сохранены."), 0},
        {"no longer wanted after the first download", {"ok", "ok"}, 1,
         QStringLiteral("Сохранено 0 из 2. Остальные файлы не сохранены."), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        std::vector<std::pair<ChannelMedia, QUrl>> media;
        for (std::size_t i = 0; i < c.kinds.size(); ++i)
            media.push_back(item(c.kinds[i] == QLatin1String("video") ? QStringLiteral("video") : QStringLiteral("image"),
                                 QStringLiteral("https://example.org/m/%1/same.jpg").arg(i)));
        auto fetched = std::make_shared<int>(0);
        FeedWiring::MediaSaving saving;
        saving.fetch = [kinds = c.kinds, fetched](QUrl url, bool) -> QCoro::Task<QByteArray> {
            const QString kind = kinds.at(std::size_t(url.path().section(u'/', 2, 2).toInt()));
            ++*fetched;
            if (kind == QLatin1String("fail"))
                throw std::runtime_error("no answer");
            co_return kind == QLatin1String("text") ? QByteArray("plain words") : pngBytes();
        };
        saving.stillWanted = [fetched, limit = c.stopWantingAfter] { return limit < 0 || *fetched < limit; };
        const QString notice = runTask(FeedWiring::saveMediaItems(media, folder.path(), saving));
        EXPECT_EQ(notice, c.notice);
        const QStringList files = QDir(folder.path()).entryList(QDir::Files);
        EXPECT_EQ(files.size(), c.files);
        for (const QString& f : files)
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^VAMO-[0-9A-F-]{36}\\.(png|mp4)$")).match(f).hasMatch()) << f.toStdString();
    }
}

// A video is saved from the public media's own copy: one in its cache needs no download,
// and a cached file that is no video is not taken for one.
TEST(FeedMediaSaving, AVideoComesFromThePublicMediaCopy)
{
    QTemporaryDir dir;
    ChannelMediaLoader loader(dir.filePath(QStringLiteral("cache")), dir.filePath(QStringLiteral("copies")));
    const auto cache = [&](const QString& name, const QByteArray& bytes, const QUrl& url) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        ASSERT_TRUE(loader.cache().store(file.fileName(), url));
    };
    const QByteArray video = QByteArray("\0\0\0\x18", 4) + "ftypmp42" + QByteArray(20, 'v');
    // Nothing answers at either address: only the cache can give the bytes.
    const QUrl cached(QStringLiteral("http://127.0.0.1:9/v/cached.mp4"));
    const QUrl notVideo(QStringLiteral("http://127.0.0.1:9/v/page.mp4"));
    cache(QStringLiteral("video.mp4"), video, cached);
    cache(QStringLiteral("page.mp4"), QByteArray("<html>no video here</html>"), notVideo);

    EXPECT_EQ(runTask(FeedWiring::savedVideoBytes(cached, loader)), video);
    EXPECT_THROW(runTask(FeedWiring::savedVideoBytes(notVideo, loader)), std::exception);
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("copies"))).entryList(QDir::Files).isEmpty()) << "the copies are let go";
}
