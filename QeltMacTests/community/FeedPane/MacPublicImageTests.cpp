// Public pictures: the memory cache's bounds and key, the thumbnail decode with its byte
// and pixel limits, and the loader's order of memory, disk and download under a sign-in
// that may change while a picture loads.

#include "FeedViewFixture.h"

#include "FeedParts/FeedPostList.h"
#include "FeedParts/MacPublicImage.h"
#include "Runtime/PublicImageLoader.h"
#include "Harness/InkHeight.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QBuffer>
#include <QtCore/QScopeGuard>
#include <QtCore/QtEndian>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QScrollBar>
#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace qelt;

namespace {

// Milliseconds, as an upper bound for qWaitFor. A wait ends once its condition holds, so only a
// failing test takes this long.
constexpr int patience = 120'000;

QByteArray encoded(const QImage& image, const char* format)
{
    // The buffer writes straight into this array, which is declared first so that it outlives the
    // buffer.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage filled(int width, int height, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    // A new QImage has uninitialised pixels, so it is filled to make the encoded bytes the same on
    // each run.
    image.fill(Qt::darkCyan);
    return image;
}

// The CRC-32 that PNG chunks carry, computed bit by bit. A wrong checksum could make the decoder
// refuse the header before looking at the size, and the pixel limit would then not be what the
// test exercises.
quint32 crc32(const QByteArray& data)
{
    quint32 crc = 0xffffffffu;
    for (const char c : data) {
        crc ^= quint8(c);
        // The low bit decides whether the polynomial is mixed in: 0u - 1u is all ones and lets it
        // through, 0u - 0u is zero and masks it out.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose header declares a picture of that size; its data are cut short.
QByteArray pngDeclaring(quint32 width, quint32 height)
{
    // The chunk's type comes first in this array because the checksum covers type and data
    // together, but not the length.
    QByteArray ihdr("IHDR");
    auto appendBig = [](QByteArray& to, quint32 value) {
        // PNG stores its numbers with the most significant byte first, whatever the byte order of
        // the machine.
        const quint32 big = qToBigEndian(value);
        to.append(reinterpret_cast<const char*>(&big), 4);
    };
    appendBig(ihdr, width);
    appendBig(ihdr, height);
    // Eight bits per channel, colour type 6 (RGB with alpha), then the standard compression and
    // filter methods and no interlacing.
    ihdr.append(char(8)).append(char(6)).append(char(0)).append(char(0)).append(char(0));
    // The length is given explicitly so that the signature is taken as eight raw bytes.
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // The length counts the data alone: 4 bytes of width, 4 of height and the 5 single bytes make
    // 13, without the four letters of the type.
    appendBig(png, 13);
    png.append(ihdr);
    appendBig(png, crc32(ihdr));
    return png;
}

APIRequestSession sessionOf(const char* user, quint64 generation)
{
    APIRequestSession session;
    session.scope.user = QString::fromLatin1(user);
    session.scope.generation = generation;
    return session;
}

// Ports over a settable sign-in, a disk cache in memory and a download answering from a table.
struct World {
    // The ports capture this object and read its fields when they are called, so a test may change
    // the session or the tables while a loader exists. For the same reason the World has to
    // outlive the loader and must not be moved, which is why tests declare it first.
    APIRequestSession session = sessionOf("anna", 1);
    QHash<QUrl, QByteArray> disk;
    QHash<QUrl, QByteArray> server;
    int diskReads = 0;
    int diskWrites = 0;
    int downloads = 0;
    // From this check of the sign-in on (1: the one before decoding, 2: after it), the
    // sign-in is no longer current.
    std::optional<int> staleFromCheck;
    // Counts every call of isCurrent over the World's life, so staleFromCheck refers to a single
    // load only if the World serves just one.
    int checks = 0;
    // Runs inside the download, before it answers.
    std::function<void()> duringDownload;
    // How long the download takes to answer.
    int delayMs = 0;

    PublicImagePorts ports()
    {
        PublicImagePorts p;
        p.session = [this] { return session; };
        // The count goes up before it is compared. With staleFromCheck at 2, the first call sees 1
        // and still answers true, the second sees 2 and answers false.
        p.isCurrent = [this](const APIRequestSession& s) {
            ++checks;
            return s == session && !(staleFromCheck && checks >= *staleFromCheck);
        };
        p.cachedBytes = [this](QUrl url) -> QCoro::Task<std::optional<QByteArray>> {
            ++diskReads;
            if (disk.contains(url))
                co_return disk.value(url);
            co_return std::nullopt;
        };
        // Stored bytes go into the same table that cachedBytes reads, so a later load finds them
        // there. The table is keyed by address alone and knows nothing of the session.
        p.storeBytes = [this](const QUrl& url, const QByteArray& bytes) {
            ++diskWrites;
            disk.insert(url, bytes);
        };
        // The address is taken by value: the coroutine may be suspended on the timer below, and a
        // reference could outlive what it points to.
        p.fetch = [this](QUrl url) -> QCoro::Task<QByteArray> {
            ++downloads;
            // Called before any suspension and before the table is looked up, so it also runs for
            // an address that will fail.
            if (duringDownload)
                duringDownload();
            // Without a delay the coroutine does not suspend at all and answers within the call.
            if (delayMs > 0) {
                QTimer timer;
                timer.setSingleShot(true);
                timer.start(delayMs);
                co_await qCoro(timer).waitForTimeout();
            }
            // The exception travels through the task to whoever awaits it, which is how a failed
            // download looks to the loader.
            if (!server.contains(url))
                throw std::runtime_error("404");
            co_return server.value(url);
        };
        return p;
    }
};

// The same address is written out in the cards' media JSON below, and the two must stay equal for
// the server table to answer the cards.
const QUrl photoURL(QStringLiteral("https://cdn.example.org/p/1.png"));

// The flag separates a load that has not answered from one that answered with a null picture.
struct Answer {
    bool came = false;
    QImage image;
};

void waitForEnd(const PublicImageLoader& loader)
{
    // A failed assertion here leaves only this helper; the calling test goes on with its own
    // checks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return loader.loadsRunning() == 0; }, patience));
}

} // namespace

TEST(PublicThumbnailCache, KeepsAtMostItsCountAndCostDroppingTheLeastRecentlyUsed)
{
    struct Case {
        const char* name;
        qint64 costLimit;
        int countLimit;
        QSize size;
        int inserted;
        int kept;
    };
    // Each case lets one limit decide. A hundred 8 by 8 pictures cost 256 bytes each, 25,600
    // together, so the count limit acts first. A single 64 by 64 picture costs 16,384 bytes
    // against a budget of 1,000 and is not kept at all.
    const Case cases[] = {
        {"a hundred entries", PublicThumbnailCache::defaultCostLimit, PublicThumbnailCache::defaultCountLimit,
         QSize(8, 8), 101, 100},
        // 4 MiB each: eight fit 32 MiB exactly, the ninth pushes the oldest out.
        {"32 MiB of pixels", PublicThumbnailCache::defaultCostLimit, PublicThumbnailCache::defaultCountLimit,
         QSize(1024, 1024), 9, 8},
        {"one entry bigger than the whole budget", 1000, 10, QSize(64, 64), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PublicThumbnailCache cache(c.costLimit, c.countLimit);
        // The keys are the insertion numbers, and nothing is looked up in between, so the order of
        // insertion is also the order of use.
        for (int i = 0; i < c.inserted; ++i)
            cache.insert(QString::number(i), filled(c.size.width(), c.size.height(), QImage::Format_ARGB32));
        EXPECT_EQ(cache.count(), c.kept);
        EXPECT_LE(cache.cost(), c.costLimit);
        // The cost is exact and not just within the limit: ARGB32 takes 4 bytes a pixel, and
        // dropped entries must have given theirs back.
        EXPECT_EQ(cache.cost(), qint64(c.kept) * c.size.width() * 4 * c.size.height());
        // The first in went first.
        EXPECT_TRUE(cache.find(QStringLiteral("0")).isNull());
        // With nothing kept, the last picture inserted is gone as well, so there is none to look
        // for.
        if (c.kept > 0) {
            EXPECT_FALSE(cache.find(QString::number(c.inserted - 1)).isNull());
        }
    }
}

TEST(PublicThumbnailCache, AHitCountsAsAUseAndAReplacedKeyIsCountedOnce)
{
    PublicThumbnailCache cache(PublicThumbnailCache::defaultCostLimit, 2);
    cache.insert(QStringLiteral("a"), filled(4, 4));
    cache.insert(QStringLiteral("b"), filled(4, 4));
    // This lookup is part of the scenario: it makes "a" the more recently used of the two, so
    // inserting "c" into a cache of two drops "b" although "a" is older.
    ASSERT_FALSE(cache.find(QStringLiteral("a")).isNull());
    cache.insert(QStringLiteral("c"), filled(4, 4));
    EXPECT_FALSE(cache.find(QStringLiteral("a")).isNull());
    EXPECT_TRUE(cache.find(QStringLiteral("b")).isNull());
    // Inserting under a kept key replaces the picture. The count stays at 2, and the cost of the
    // old 4 by 4 picture must be taken off before that of the 8 by 8 one is added.
    cache.insert(QStringLiteral("c"), filled(8, 8));
    EXPECT_EQ(cache.count(), 2);
    EXPECT_EQ(cache.cost(), PublicThumbnailCache::costOf(filled(4, 4)) + PublicThumbnailCache::costOf(filled(8, 8)));
    EXPECT_EQ(cache.find(QStringLiteral("c")).size(), QSize(8, 8));
}

TEST(PublicImageLoader, TheKeyIsTheUserTheGenerationAndTheAddress)
{
    // The address enters the key in its encoded form, so the space appears as %20.
    EXPECT_EQ(PublicImageLoader::cacheKey(sessionOf("u7", 3), QUrl(QStringLiteral("https://h.example/a b.jpg"))),
              QStringLiteral("u7:3:https://h.example/a%20b.jpg"));
    // A default session has an empty user and generation 0, and still gives a well-formed key.
    EXPECT_EQ(PublicImageLoader::cacheKey(APIRequestSession{}, photoURL),
              QStringLiteral(":0:https://cdn.example.org/p/1.png"));
    // The generation alone changes the key, so the same user signing in anew does not find
    // pictures kept under the earlier sign-in.
    EXPECT_NE(PublicImageLoader::cacheKey(sessionOf("u7", 3), photoURL),
              PublicImageLoader::cacheKey(sessionOf("u7", 4), photoURL));
}

TEST(PublicImageLoader, DecodesThumbnailsWithinTheByteAndPixelLimits)
{
    const QByteArray small = encoded(filled(100, 50), "PNG");
    // Bytes after the picture's end are read past: the file's size alone decides.
    QByteArray atLimit = small;
    // Padding by the limit less the picture's own size makes the array exactly byteLimit long, and
    // the copy below is a single byte longer. Both contain the same valid picture, so only the
    // length can explain different results.
    atLimit.append(QByteArray(PublicImageLoader::byteLimit - small.size(), '\0'));
    QByteArray overLimit = atLimit;
    overLimit.append('\0');
    struct Case {
        const char* name;
        QByteArray bytes;
        QSize expected; // invalid: no picture
    };
    // The longer side is brought to 2048 and the other follows: 3000 * 2048 / 4000 = 1536, and
    // 1000 * 2048 / 4096 = 500. Pictures under that size are not enlarged. The last case declares
    // 20000 * 20000 = 400,000,000 pixels in a file of a few dozen bytes, so the byte limit cannot
    // be what stops it.
    const Case cases[] = {
        {"a large photo is scaled to 2048 on its long side", encoded(filled(4000, 3000), "JPEG"), QSize(2048, 1536)},
        {"a tall one too", encoded(filled(1000, 4096), "PNG"), QSize(500, 2048)},
        {"a small one keeps its size", small, QSize(100, 50)},
        {"exactly the byte limit", atLimit, QSize(100, 50)},
        {"one byte over the limit", overLimit, QSize()},
        {"bytes that are no picture", QByteArray("<html>not found</html>"), QSize()},
        {"nothing", QByteArray(), QSize()},
        {"a header declaring 400 megapixels", pngDeclaring(20000, 20000), QSize()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = PublicImageLoader::decodeThumbnail(c.bytes);
        // A null QImage reports a size of 0 by 0, while a default QSize is -1 by -1, so the null
        // case is mapped by hand to match the table.
        EXPECT_EQ(image.isNull() ? QSize() : image.size(), c.expected);
    }
}

TEST(PublicImageLoader, ASecondLoadOfTheSessionComesFromMemoryAnotherSessionFromDisk)
{
    World world;
    world.server.insert(photoURL, encoded(filled(300, 200), "PNG"));
    PublicThumbnailCache cache;
    PublicImageLoader loader(world.ports(), &cache);
    QObject context;

    Answer first;
    loader.load(photoURL, &context, [&](const QImage& image) { first = {true, image}; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.came; }, patience));
    EXPECT_EQ(first.image.size(), QSize(300, 200));
    EXPECT_EQ(world.downloads, 1);
    EXPECT_EQ(world.diskWrites, 1);
    EXPECT_EQ(cache.count(), 1);

    Answer again;
    loader.load(photoURL, &context, [&](const QImage& image) { again = {true, image}; });
    EXPECT_TRUE(again.came); // at once, from memory
    // The single disk read is the miss of the first load; the second load did not get as far as
    // the disk.
    EXPECT_EQ(world.diskReads, 1);
    EXPECT_EQ(world.downloads, 1);
    EXPECT_EQ(loader.peek(photoURL).size(), QSize(300, 200));

    // The new generation changes the memory key, so the kept picture is no longer found, while the
    // disk still has its bytes under the address.
    world.session = sessionOf("anna", 2);
    EXPECT_TRUE(loader.peek(photoURL).isNull());
    Answer later;
    loader.load(photoURL, &context, [&](const QImage& image) { later = {true, image}; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return later.came; }, patience));
    EXPECT_EQ(later.image.size(), QSize(300, 200));
    EXPECT_EQ(world.diskReads, 2);
    EXPECT_EQ(world.downloads, 1);
    // Bytes from the disk are not written back.
    EXPECT_EQ(world.diskWrites, 1);
    // The entry of the earlier session was not removed; it stays beside the new one until the
    // cache's limits push it out.
    EXPECT_EQ(cache.count(), 2);
}

TEST(PublicImageLoader, FailuresEndInTheFailedLookAndWriteNothing)
{
    struct Case {
        const char* name;
        bool onServer;
        QByteArray bytes;
        bool onDisk;
    };
    // The third case puts one byte too many on the disk and nothing on the server. The load must
    // end there: unusable disk bytes do not lead to a download, hence the expected count of 0.
    const Case cases[] = {
        {"the download fails", false, {}, false},
        {"the download is no picture", true, QByteArray("garbage"), false},
        {"the disk keeps bytes over the limit", false, QByteArray(PublicImageLoader::byteLimit + 1, 'x'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        if (c.onServer)
            world.server.insert(photoURL, c.bytes);
        if (c.onDisk)
            world.disk.insert(photoURL, c.bytes);
        PublicThumbnailCache cache;
        PublicImageLoader loader(world.ports(), &cache);
        // The view is declared after the loader it draws on, so it is destroyed first.
        MacPublicImage view(MacPublicImage::loaderOf(&loader));
        view.setURL(photoURL);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.state() != MacPublicImage::State::loading; }, patience));
        EXPECT_EQ(view.state(), MacPublicImage::State::failed);
        EXPECT_EQ(cache.count(), 0);
        // In the second case the bytes did arrive, so a zero here means that a download is not
        // stored before it has proved to be a picture.
        EXPECT_EQ(world.diskWrites, 0);
        EXPECT_EQ(world.downloads, c.onDisk ? 0 : 1);
    }
}

TEST(PublicImageLoader, ASignInThatChangesWhileAPictureLoadsDropsItSilently)
{
    struct Case {
        const char* name;
        int staleFrom;
    };
    for (const Case c : {Case{"before decoding", 1}, Case{"after decoding", 2}}) {
        SCOPED_TRACE(c.name);
        World world;
        world.server.insert(photoURL, encoded(filled(2600, 1300), "JPEG"));
        world.staleFromCheck = c.staleFrom;
        PublicThumbnailCache cache;
        PublicImageLoader loader(world.ports(), &cache);
        MacPublicImage view(MacPublicImage::loaderOf(&loader));
        view.setURL(photoURL);
        waitForEnd(loader);
        // Equal counts show where the load stopped: at 1 it ended without reaching the check after
        // decoding, at 2 it passed the first check and ended at the second.
        EXPECT_EQ(world.checks, c.staleFrom);
        // The view is not told of a failure, because a changed sign-in says nothing about the
        // picture. It stays in the state setURL left it in.
        EXPECT_EQ(view.state(), MacPublicImage::State::loading);
        EXPECT_EQ(cache.count(), 0);
        EXPECT_EQ(world.diskWrites, 0);
    }
}

TEST(PublicImageLoader, PaintedRowsShareOneLoadAndDoNotAskAgainAfterAFailure)
{
    World world;
    world.server.insert(photoURL, encoded(filled(64, 64), "PNG"));
    const QUrl missing(QStringLiteral("https://cdn.example.org/p/missing.png"));
    PublicThumbnailCache cache;
    PublicImageLoader loader(world.ports(), &cache);
    // Plain objects stand in for rows, since the loader needs them just as the context a callback
    // belongs to.
    QObject row, otherRow;
    int rowTold = 0, otherTold = 0, failureTold = 0;
    // Before the test starts to wait, the photo is asked for ten times and the missing address
    // five times. Two downloads in all, one for each address, show that the requests were joined.
    for (int paint = 0; paint < 5; ++paint) {
        loader.picture(photoURL, &row, [&] { ++rowTold; });
        loader.picture(photoURL, &otherRow, [&] { ++otherTold; });
        EXPECT_TRUE(loader.picture(missing, &row, [&] { ++failureTold; }).isNull());
    }
    waitForEnd(loader);
    // At most once per row and address (a row that found the picture kept is not told).
    EXPECT_EQ(rowTold, 1);
    EXPECT_LE(otherTold, 1);
    EXPECT_EQ(failureTold, 1);
    EXPECT_EQ(world.downloads, 2);
    EXPECT_EQ(loader.picture(photoURL, &row, {}).size(), QSize(64, 64));
    // The failure is remembered for painting: asking again returns a null picture and starts no
    // load. Otherwise each repaint of a row with a broken picture would start another download.
    EXPECT_TRUE(loader.picture(missing, &row, {}).isNull());
    EXPECT_EQ(loader.loadsRunning(), 0);
    EXPECT_EQ(world.downloads, 2);
    // A view loading it again asks again.
    MacPublicImage view(MacPublicImage::loaderOf(&loader));
    // A view's own load does not heed that remembered failure, so the count of downloads goes from
    // 2 to 3.
    view.setURL(missing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.state() == MacPublicImage::State::failed; }, patience));
    EXPECT_EQ(world.downloads, 3);
}

TEST(PublicImageLoader, ALoadWhoseViewWentTellsNobodyAndKeepsNothing)
{
    World world;
    world.server.insert(photoURL, encoded(filled(64, 64), "PNG"));
    PublicThumbnailCache cache;
    PublicImageLoader loader(world.ports(), &cache);
    bool told = false;
    // Held by a bare pointer because it has to die in the middle of the load. The hook deletes it,
    // and it runs once since there is a single download.
    auto* gone = new QObject;
    world.duringDownload = [&] { delete gone; };
    loader.load(photoURL, gone, [&](const QImage&) { told = true; });
    waitForEnd(loader);
    // Stopped before decoding: the sign-in was not even asked.
    EXPECT_EQ(world.checks, 0);
    EXPECT_FALSE(told);
    EXPECT_EQ(cache.count(), 0);
}

TEST(MacPublicImage, AnOlderLoadThatFailsLeavesTheNewAddressLoading)
{
    // The view gets a loading function that merely collects the callbacks, so the test decides
    // when and in which order the two loads answer.
    QList<std::function<void(const QImage&)>> pending;
    MacPublicImage view([&](const QUrl&, QObject*, std::function<void(const QImage&)> deliver) {
        pending << std::move(deliver);
    });
    view.setURL(QUrl(QStringLiteral("https://example.org/old.jpg")));
    view.setURL(QUrl(QStringLiteral("https://example.org/new.jpg")));
    ASSERT_EQ(pending.size(), 2);
    // A null picture means failure. It belongs to the old address, so the view must ignore it and
    // go on waiting for the new one.
    pending[0](QImage());
    EXPECT_EQ(view.state(), MacPublicImage::State::loading);
    pending[1](filled(10, 10));
    EXPECT_EQ(view.state(), MacPublicImage::State::shown);
}

TEST(PublicImageLoader, TheFeedsCardsPaintTheirPhotosThroughIt)
{
    World world;
    QImage red = filled(120, 90);
    red.fill(Qt::red);
    world.server.insert(photoURL, encoded(red, "PNG"));
    PublicThumbnailCache cache;
    PublicImageLoader loader(world.ports(), &cache);
    FeedPostList list(FeedPostList::Actions{});
    list.setPictures(&loader);
    list.resize(600, 800);
    FeedPostCardInput card;
    card.post.id = QStringLiteral("p1");
    card.post.author.id = QStringLiteral("a1");
    card.post.text = QStringLiteral("Текст");
    card.post.media = test::json(R"([{"url": "https://cdn.example.org/p/1.png", "width": 120, "height": 90}])");
    list.setCards({card});
    const FeedPostCardLayout* layout = list.layoutOf(QStringLiteral("p1"));
    ASSERT_NE(layout, nullptr);
    // The collage's rect is relative to its card, so the card's corner is added to get a point in
    // the list. With one photo the middle of the collage lies inside its tile.
    const QPoint inTile = (list.cardRect(QStringLiteral("p1")).topLeft() + layout->collageRect().center()).toPoint();
    // Painting is what asks for the picture, and grab paints the list without its being shown.
    list.grab();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loader.peek(photoURL).isNull(); }, patience));
    EXPECT_EQ(world.downloads, 1);
    const QImage shot = list.viewport()->grab().toImage();
    // PNG loses nothing, so the pixel must be exactly red.
    EXPECT_EQ(shot.pixelColor(inTile), QColor(Qt::red));
    // Repaints take it from memory.
    list.grab();
    EXPECT_EQ(world.downloads, 1);
}

namespace {

// Whether every point of the middle of `rect`, where a spinner or a mark would lie, has one colour.
bool uniform(const QImage& shot, const QRect& rect)
{
    // A square of 40 by 40 pixels about the middle, so the rect must be at least that large and
    // lie within the shot.
    const QRect inside(rect.center() - QPoint(20, 20), QSize(40, 40));
    const QRgb first = shot.pixel(inside.topLeft());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (shot.pixel(x, y) != first)
                return false;
    return true;
}

std::vector<FeedPostCardInput> postsWithPhotos(int count, const char* media)
{
    std::vector<FeedPostCardInput> cards;
    for (int i = 0; i < count; ++i) {
        FeedPostCardInput card;
        card.post.id = QStringLiteral("p%1").arg(i);
        card.post.author.id = QStringLiteral("a1");
        card.post.text = QStringLiteral("Пост %1").arg(i);
        // Only the first post has photos. The others are text that makes the list long enough to
        // scroll.
        if (i == 0)
            card.post.media = test::json(media);
        cards.push_back(card);
    }
    return cards;
}

} // namespace

// A collage's tile spins while its photo loads and shows the photo mark once it failed; the
// failed photo is not asked again while its card stays on screen, and is when the card
// comes back on screen.
TEST(PublicPictureTiles, AFeedTileShowsItsLoadAndFailureAndAsksAgainWhenBackOnScreen)
{
    World world;
    // The server's table stays empty, so the download fails, but 300 ms late: the first shot is
    // taken while the tile is still loading.
    world.delayMs = 300;
    PublicThumbnailCache cache;
    PublicImageLoader loader(world.ports(), &cache);
    FeedPostList list(FeedPostList::Actions{});
    list.setPictures(&loader);
    list.resize(600, 500);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    list.setCards(postsWithPhotos(12, R"([{"url": "https://cdn.example.org/p/1.png", "width": 120, "height": 90}])"));
    const FeedPostCardLayout* layout = list.layoutOf(QStringLiteral("p0"));
    ASSERT_NE(layout, nullptr);
    // The rect holds for the list scrolled to the top, which is where each shot compared with it
    // is taken.
    const QRect tile = layout->collageRect().translated(list.cardRect(QStringLiteral("p0")).topLeft()).toRect();
    QImage shot = list.viewport()->grab().toImage();
    EXPECT_EQ(list.pictureTiles().state(photoURL), MacPublicImage::State::loading);
    EXPECT_TRUE(list.pictureTiles().isSpinning());
    EXPECT_FALSE(uniform(shot, tile)) << "a spinner turns on the plate";
    waitForEnd(loader);
    EXPECT_EQ(world.downloads, 1);
    // Repainting after the failure must not start a new load, which the two counts below confirm.
    for (int paint = 0; paint < 3; ++paint)
        shot = list.viewport()->grab().toImage();
    EXPECT_EQ(list.pictureTiles().state(photoURL), MacPublicImage::State::failed);
    EXPECT_FALSE(uniform(shot, tile)) << "the photo mark lies on the plate";
    EXPECT_EQ(loader.loadsRunning(), 0);
    EXPECT_EQ(world.downloads, 1);

    // The scroll range has to exceed the card's bottom edge; otherwise the card would still be
    // partly in view at the far end and would not count as having left the screen.
    ASSERT_GT(list.verticalScrollBar()->maximum(), list.cardRect(QStringLiteral("p0")).bottom());
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
    // Each grab paints the list at its new position, first without the card and then with it
    // again. Moving the scroll bar without painting would not show the list a screen that lacks
    // the card.
    list.viewport()->grab();
    list.verticalScrollBar()->setValue(0);
    list.viewport()->grab();
    waitForEnd(loader);
    EXPECT_EQ(world.downloads, 2);
}

// The collage is clipped as one rounded rectangle: its outer corners are round, the corners
// where its tiles meet square.
TEST(PublicPictureTiles, TheCollageIsRoundedAsAWholeAndItsTilesMeetSquare)
{
    World world;
    QImage red = filled(120, 90);
    red.fill(Qt::red);
    world.server.insert(photoURL, encoded(red, "PNG"));
    world.server.insert(QUrl(QStringLiteral("https://cdn.example.org/p/2.png")), encoded(red, "PNG"));
    PublicThumbnailCache cache;
    PublicImageLoader loader(world.ports(), &cache);
    FeedPostList list(FeedPostList::Actions{});
    list.setPictures(&loader);
    list.resize(600, 800);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    list.setCards(postsWithPhotos(1, R"([{"url": "https://cdn.example.org/p/1.png", "width": 120, "height": 90},
                                         {"url": "https://cdn.example.org/p/2.png", "width": 120, "height": 90}])"));
    const FeedPostCardLayout* layout = list.layoutOf(QStringLiteral("p0"));
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(layout->collage().tiles.size(), 2u);
    // The first grab starts both loads, and the one after the wait shows the finished photos.
    list.viewport()->grab();
    waitForEnd(loader);
    const QImage shot = list.viewport()->grab().toImage();
    // Tile frames are relative to the collage and the collage to its card, so both corners are
    // added.
    const QPointF origin = list.cardRect(QStringLiteral("p0")).topLeft() + layout->collageRect().topLeft();
    const QRectF first = layout->collage().tiles[0].frame.translated(origin);
    const QRectF second = layout->collage().tiles[1].frame.translated(origin);
    EXPECT_EQ(shot.pixelColor(first.center().toPoint()), QColor(Qt::red));
    // The photos are red up to their edges, so a point just inside an outer corner is not red only
    // if the rounding cut it off. The same points at the inner corners must stay red.
    EXPECT_NE(shot.pixelColor((first.topLeft() + QPointF(1, 1)).toPoint()), QColor(Qt::red));
    EXPECT_NE(shot.pixelColor((second.topRight() + QPointF(-2, 1)).toPoint()), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor((first.topRight() + QPointF(-2, 1)).toPoint()), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor((second.topLeft() + QPointF(1, 1)).toPoint()), QColor(Qt::red));
}

// The «+N» plate covers the last tile of a collage with more photos than tiles: while that
// photo loads no spinner turns under the plate, where the other tiles' spinners do turn.
TEST(PublicPictureTiles, NoSpinnerTurnsUnderTheCountOfTheCollagesOtherPhotos)
{
    World world;
    // The delay is far longer than the 200 ms between the two shots below, so the photos are still
    // loading in both.
    world.delayMs = 1000;
    PublicThumbnailCache cache;
    PublicImageLoader loader(world.ports(), &cache);
    FeedPostList list(FeedPostList::Actions{});
    list.setPictures(&loader);
    list.resize(600, 800);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QByteArray media = "[";
    // Six photos are more than the collage has tiles for, so one tile has to carry the count. Each
    // entry but the first brings its own comma.
    for (int i = 1; i <= 6; ++i)
        media += QByteArray(i > 1 ? "," : "") + R"({"url": "https://cdn.example.org/p/)" + QByteArray::number(i)
            + R"(.png", "width": 120, "height": 90})";
    list.setCards(postsWithPhotos(1, (media + "]").constData()));
    const FeedPostCardLayout* layout = list.layoutOf(QStringLiteral("p0"));
    ASSERT_NE(layout, nullptr);
    const QPointF origin = list.cardRect(QStringLiteral("p0")).topLeft() + layout->collageRect().topLeft();
    std::optional<QRect> covered, uncovered;
    // The tile with a positive extraCount goes to covered, and each other tile overwrites
    // uncovered, so the last of them is kept. Trimming 2 pixels from each side keeps the gaps and
    // neighbouring tiles out of the comparison.
    for (const FeedCollage::Tile& tile : layout->collage().tiles)
        (tile.extraCount > 0 ? covered : uncovered) = tile.frame.translated(origin).toRect().adjusted(2, 2, -2, -2);
    ASSERT_TRUE(covered && uncovered);
    const QImage first = list.viewport()->grab().toImage();
    // Gives a spinner time to turn, so that two shots of it differ.
    QTest::qWait(200);
    const QImage later = list.viewport()->grab().toImage();
    EXPECT_NE(first.copy(*uncovered), later.copy(*uncovered)) << "a tile in view shows its spinner turning";
    EXPECT_EQ(first.copy(*covered), later.copy(*covered)) << "nothing turns under the count";
    waitForEnd(loader);
}

// The failed look's photo mark is set at body size in the text's colour: it grows with the
// text scale.
TEST(MacPublicImage, TheFailedMarkIsInkOfTheTextThatFollowsTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // The theme is shared by the whole test program, so the scale is put back on leaving the test,
    // even when an assertion ends it early.
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    const auto markHeight = [&](double scale) {
        // The scale is set before painting, while image and plate keep their size, so a change in
        // the mark's height comes from the text scale.
        theme.setTextScale(scale);
        QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            MacPublicImage::paintPlate(painter, QRectF(image.rect()), MacPublicImage::State::failed, std::nullopt);
        }
        return test::inkHeight(image, image.rect(), theme.colors().text, 90);
    };
    const int plain = markHeight(1.0);
    const int large = markHeight(1.5);
    // Guards the division below and ensures that there is a mark to measure. Heights are whole
    // pixels, so a tiny one would make the ratio too coarse.
    ASSERT_GT(plain, 5);
    // Rounding to pixels calls for some leeway: a mark of 20 should grow to about 30, and heights
    // from 26 to 34 are accepted.
    EXPECT_NEAR(double(large) / plain, 1.5, 0.2);
}
