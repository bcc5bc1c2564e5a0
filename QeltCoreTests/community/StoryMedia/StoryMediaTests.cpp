/*
 * Checks how story pictures and videos get from server bytes to something a viewer can show. The
 * earlier tests take the parts alone: decoding within bounds, the private temporary video file,
 * and the queue that runs one job at a time. The loader tests join them: a loader is admitted by
 * its context, fetches from a fake server or reuses cached media after a server check, and gives
 * its media up on revocation. Results arrive through the Qt event loop, so the waits keep it
 * turning.
 */
#include "StoryMedia/ProtectedStoryLoader114.h"
#include "Api/APIError.h"
#include "StoryMedia/StoryImageDecoding.h"
#include "StoryMedia/StoryMediaContext114.h"
#include "StoryMedia/StoryMediaQueue114.h"
#include "StoryMedia/StoryVideoFile114.h"

#include "Push/EndpointFixture.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QtEndian>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QCoro/QCoroFuture>

#include <sys/stat.h>

using namespace qelt;
using namespace qelt::test;

namespace {

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The tests compare sizes, not pixels, so one solid colour is enough and keeps even a 4000 by 3000
// picture small once encoded.
QImage filled(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

// Builds one MP4 box in either header form. In the large form the 32-bit size field holds 1 and
// the real size follows the type as 64 bits, making the header 16 bytes: a payload of 100 declares
// 116.
QByteArray box(const char* type, qint64 payload, bool large = false)
{
    QByteArray out;
    if (large) {
        out += QByteArray("\0\0\0\x01", 4) + type;
        quint64 size = quint64(16 + payload);
        char be[8];
        qToBigEndian(size, be);
        out += QByteArray(be, 8);
    } else {
        char be[4];
        qToBigEndian(quint32(8 + payload), be);
        out += QByteArray(be, 4) + type;
    }
    out += QByteArray(payload, 'x');
    return out;
}

// The PNG chunk checksum, so that a rewritten header still reads as a whole header.
quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        // The mask 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small PNG whose header declares another canvas size.
QByteArray pngDeclaring(int width, int height)
{
    // The offsets follow from the PNG layout: 8 signature bytes, 4 of chunk length and 4 of chunk
    // type put the width at 16 and the height at 20. The 13 header bytes end at 28, so their
    // checksum sits at 29.
    QByteArray png = encoded(filled(8, 8), "PNG");
    char be[4];
    qToBigEndian(quint32(width), be);
    png.replace(16, 4, QByteArray(be, 4));
    qToBigEndian(quint32(height), be);
    png.replace(20, 4, QByteArray(be, 4));
    // The checksum covers the chunk type and its 13 data bytes, 17 in all from offset 12. It must
    // be computed after both sides are rewritten, or the picture could be refused for a bad
    // checksum and not for its size.
    qToBigEndian(crc32(png.mid(12, 17)), be);
    png.replace(29, 4, QByteArray(be, 4));
    return png;
}

// lstat looks at the entry itself and does not follow a symbolic link. The mask drops the file
// type bits, so the result compares directly with values such as 0600.
mode_t modeOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
    return info.st_mode & 07777;
}

TEST(StoryImageDecoding, PicturesAreFittedAndWhatIsNotAWholePictureWithinBoundsIsRefused)
{
    // The longer side becomes 512 and the other follows: 3000 * 512 / 4000 = 384. The 600 by 100
    // picture below is already within its bound and must not be enlarged.
    const QImage wide = decodeStoryImage(encoded(filled(4000, 3000), "JPEG"), 512);
    EXPECT_EQ(wide.size(), QSize(512, 384));
    EXPECT_EQ(decodeStoryImage(encoded(filled(600, 100), "PNG"), 2048).size(), QSize(600, 100));

    const QByteArray huge = pngDeclaring(30000, 30000); // past the pixel bound, within the side bound
    const QByteArray tall = pngDeclaring(10, 40000);      // past the side bound
    const QByteArray jpeg = encoded(filled(400, 300), "JPEG");
    // The two pictures cut off late still have intact headers, so their dimensions can be read.
    // They must be refused for the missing data, not returned half filled.
    const std::vector<std::pair<const char*, QByteArray>> refused = {
        {"empty", QByteArray()},
        {"random bytes", QByteArray(4096, '\x5a')},
        {"truncated", jpeg.left(40)},
        {"cut off in the middle", jpeg.left(jpeg.size() / 2)},
        {"PNG cut off in the middle", encoded(filled(400, 300), "PNG").chopped(20)},
        {"huge canvas", huge},
        {"too tall", tall},
    };
    for (const auto& [name, bytes] : refused)
        EXPECT_THROW(decodeStoryImage(bytes, 2048), StoryImageDecodeError) << name;
}

// A JPEG whose EXIF block says the camera was held sideways (orientation 6: turn 90° clockwise).
QByteArray jpegTakenSideways(int width, int height)
{
    QByteArray jpeg = encoded(filled(width, height), "JPEG");
    // The length is passed because the block contains zero bytes, where a plain string conversion
    // would stop. The break before "Exif" is needed too: E is a hex digit, and in one literal it
    // would be read as part of the escape before it.
    const QByteArray exif("\xFF\xE1\x00\x22"
                          "Exif\x00\x00"
                          "MM\x00\x2A\x00\x00\x00\x08"
                          "\x00\x01"
                          "\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00"
                          "\x00\x00\x00\x00",
                          36);
    // Offset 2 is right behind the start-of-image marker, ahead of the other segments.
    jpeg.insert(2, exif);
    return jpeg;
}

TEST(StoryImageDecoding, TheLongerSideIsBoundedAndASidewaysPhotoComesBackUpright)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        int side;
        QSize expected;
    };
    // The expected sizes are those after turning. The 800 by 600 photo is fitted to 400 by 300 and
    // comes back as 300 by 400; since the bound applies to the longer side, the turn does not
    // affect it. The portrait PNG gives 300 * 512 / 1200 = 128.
    const std::vector<Case> cases = {
        {"photo for the viewer", encoded(filled(4000, 3000), "JPEG"), StoryImageDecoding::photoSide, QSize(2048, 1536)},
        {"photo as a thumbnail", encoded(filled(4000, 3000), "JPEG"), StoryImageDecoding::thumbnailSide, QSize(512, 384)},
        {"portrait PNG as a thumbnail", encoded(filled(300, 1200), "PNG"), StoryImageDecoding::thumbnailSide, QSize(128, 512)},
        {"sideways, within the bound", jpegTakenSideways(400, 300), StoryImageDecoding::photoSide, QSize(300, 400)},
        {"sideways, fitted", jpegTakenSideways(800, 600), 400, QSize(300, 400)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeStoryImage(c.bytes, c.side).size(), c.expected) << c.name;
}

TEST(StoryVideoFile, TheTopBoxesMustCoverTheBytesExactly)
{
    const QByteArray whole = box("ftyp", 16) + box("moov", 40) + box("mdat", 100);
    QByteArray many;
    // Each of these boxes is well formed, 8 bytes with no payload, so the sheer number of them is
    // what makes the "too many boxes" row fail.
    for (int i = 0; i < 4097; ++i)
        many += box("free", 0);
    // A size of 0 means that the box runs to the end of the data, which is accepted for the last
    // one. In the "cut short" row the header promises a 64-bit size but just two of its eight
    // bytes follow. In "box past the end" the mdat box declares 108 bytes and 107 are there.
    const std::vector<std::tuple<const char*, QByteArray, bool>> cases = {
        {"ftyp moov mdat", whole, true},
        {"4 trailing bytes", whole + "abcd", false},
        {"last box runs to the end", box("ftyp", 16) + box("moov", 40) + QByteArray("\0\0\0\0mdat", 8) + "payload",
         true},
        {"64-bit size", box("ftyp", 16) + box("moov", 40) + box("mdat", 100, true), true},
        {"64-bit size cut short", box("ftyp", 16) + box("moov", 40) + QByteArray("\0\0\0\x01mdat\0\0", 10), false},
        {"empty mdat", box("ftyp", 16) + box("moov", 40) + box("mdat", 0), false},
        {"no moov", box("ftyp", 16) + box("mdat", 100), false},
        {"box past the end", whole.left(whole.size() - 1), false},
        {"too many boxes", box("ftyp", 16) + box("moov", 40) + box("mdat", 100) + many, false},
    };
    for (const auto& [name, bytes, playable] : cases)
        EXPECT_EQ(StoryVideoFile114::hasPlayableBoxes(bytes), playable) << name;
}

TEST(StoryVideoFile, AVideoIsPrivateAndGoesWithItsLastHolderOrItsRemovalOnce)
{
    const QByteArray whole = box("ftyp", 16) + box("moov", 40) + box("mdat", 100);
    std::shared_ptr<StoryVideoFile114> file = StoryVideoFile114::write(whole);
    const QString folder = QFileInfo(file->path()).absolutePath();
    // The folder and the file are both closed to other users of the machine, the folder with 0700
    // and the file with 0600.
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(file->path()), 0600u);
    QFile read(file->path());
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    EXPECT_EQ(read.readAll(), whole);
    // A second holder keeps the file on disk when the first one lets go.
    std::shared_ptr<StoryVideoFile114> held = file;
    file.reset();
    EXPECT_TRUE(QFile::exists(held->path()));
    held->remove();
    // Removing again must do nothing. An explicit removal also does not wait for the last holder,
    // since held still points to the object.
    held->remove();
    EXPECT_TRUE(held->removed());
    EXPECT_FALSE(QFileInfo::exists(folder));

    std::shared_ptr<StoryVideoFile114> again = StoryVideoFile114::write(whole);
    const QString second = QFileInfo(again->path()).absolutePath();
    EXPECT_NE(second, folder);
    // No remove() this time: dropping the last pointer is enough to delete the file together with
    // its folder.
    again.reset();
    EXPECT_FALSE(QFileInfo::exists(second));

    EXPECT_THROW(StoryVideoFile114::write(QByteArray()), std::runtime_error);
    EXPECT_THROW(StoryVideoFile114::write(QByteArray(StoryVideoFile114::maxBytes + 1, '\0')), std::runtime_error);
    // The limit itself is allowed, and one byte more is not. The returned pointer is dropped at
    // the end of the statement, so this large file does not stay on disk.
    EXPECT_NO_THROW(StoryVideoFile114::write(QByteArray(StoryVideoFile114::maxBytes, '\0')));
}

// Any bytes of an allowed size are written; the walk and the play check come after, and
// a file that fails them stays for its caller to remove.
TEST(StoryVideoFile, BytesThatAreNoWholeVideoAreWrittenAndFailTheirCheckLeavingTheFile)
{
    const QByteArray whole = box("ftyp", 16) + box("moov", 40) + box("mdat", 100);
    // Approves whatever path it gets, so the first failure below can come from the box walk alone.
    const auto plays = [](const QString&) { return true; };
    const std::shared_ptr<StoryVideoFile114> broken = StoryVideoFile114::write(whole + "abcd");
    EXPECT_THROW(broken->verifyPlayable(whole + "abcd", plays), std::runtime_error);
    EXPECT_FALSE(broken->validatedAsset115());
    EXPECT_TRUE(QFile::exists(broken->path()));

    // The opposite case: the boxes are whole and the play check says no. Either refusal leaves the
    // file without its validated mark, which the last video earns by passing both.
    const std::shared_ptr<StoryVideoFile114> silent = StoryVideoFile114::write(whole);
    EXPECT_THROW(silent->verifyPlayable(whole, [](const QString&) { return false; }), std::runtime_error);
    EXPECT_FALSE(silent->validatedAsset115());

    const std::shared_ptr<StoryVideoFile114> good = StoryVideoFile114::write(whole);
    good->verifyPlayable(whole, plays);
    EXPECT_TRUE(good->validatedAsset115());
}

// Each job takes the slot, notes its number and holds the slot until the test lets it go.
struct QueueRun {
    // Runs jobs against one queue and records how each ended. A job does not hand the slot on by
    // itself; the test calls handOff() for it.
    StoryMediaQueue114 queue;
    QStringList ran;
    QStringList refused;

    // The name and token are taken by value because the coroutine outlives the call that starts
    // it, and references to the caller's temporaries would dangle. The tests drop the returned
    // task, and the job carries on without it.
    QCoro::Task<void> job(QString name, CancelToken cancel)
    {
        try {
            auto waiting = queue.acquire(cancel);
            co_await std::move(waiting);
        } catch (const APIError& error) {
            // Separates a full queue from other API errors, so the tests can tell why a job was
            // turned away.
            const auto* transport = error.as<APIError::Transport>();
            refused << name + (transport && transport->code == URLErrorCode::resourceUnavailable ? " full" : " other");
            co_return;
        } catch (const CancellationError&) {
            refused << name + " cancelled";
            co_return;
        }
        // Reached once the slot is held, so the order of this list is the order in which the slot
        // was given out.
        ran << name;
    }
};

TEST(StoryMediaQueue, OneRunsTwentyFourWaitInOrderAndCancelledOnesNeverRun)
{
    QueueRun run;
    // Each job gets a copy of its token, and cancelling the one in the vector reaches that copy.
    std::vector<CancelToken> tokens(26);
    // Job 0 takes the slot at once, 1 to 24 fill the waiting line, and 25 finds no room and is
    // refused immediately instead of waiting.
    for (int i = 0; i < 26; ++i)
        run.job(QString::number(i), tokens[size_t(i)]);
    EXPECT_EQ(run.ran, QStringList{"0"});
    EXPECT_EQ(run.queue.waiting(), 24);
    EXPECT_EQ(run.refused, QStringList{"25 full"});
    tokens[3].cancel();
    tokens[4].cancel();
    // The cancelled jobs get turns of the event loop to leave the line, which brings it from 24 to
    // 22.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(run.queue.waiting(), 22);
    QStringList expected{"0"};
    // Jobs 3 and 4 are passed over without a hand-off. If a cancelled job still had a place in
    // line, it would use up one of these turns and the wait for the next name would time out.
    for (int i = 1; i < 25; ++i) {
        if (i == 3 || i == 4)
            continue;
        run.queue.handOff();
        // The next job resumes through the event loop, not inside handOff(), so each one must be
        // seen running before the slot moves on again.
        ASSERT_TRUE(QTest::qWaitFor([&] { return run.ran.size() == expected.size() + 1; }, 2000)) << i;
        expected << QString::number(i);
    }
    EXPECT_EQ(run.ran, expected);
    EXPECT_TRUE(run.refused.contains("3 cancelled"));
    EXPECT_TRUE(run.refused.contains("4 cancelled"));
    // Job 24 was the last in line. Handing on with nobody waiting frees the slot.
    run.queue.handOff();
    EXPECT_FALSE(run.queue.isBusy());
    // Cancelled before asking: refused without taking the slot.
    CancelToken gone;
    gone.cancel();
    run.job("late", gone);
    EXPECT_FALSE(run.queue.isBusy());
    EXPECT_TRUE(run.refused.contains("late cancelled"));
}

TEST(StoryMediaQueue, AWaiterCancelledAsTheSlotComesPassesItOn)
{
    QueueRun run;
    std::vector<CancelToken> tokens(3);
    for (int i = 0; i < 3; ++i)
        run.job(QString::number(i), tokens[size_t(i)]);
    ASSERT_EQ(run.ran, QStringList{"0"});
    // The slot is handed to 1, which is cancelled before it gets to run.
    run.queue.handOff();
    // The event loop has not turned since the hand-off, so this falls in the gap between job 1
    // being given the slot and resuming. If the slot were not passed on from there, job 2 would
    // wait forever.
    tokens[1].cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.ran.size() == 2; }, 2000));
    EXPECT_EQ(run.ran, (QStringList{"0", "2"})) << "the cancelled waiter never runs and does not keep the slot";
    EXPECT_TRUE(run.refused.contains("1 cancelled"));
    EXPECT_EQ(run.queue.waiting(), 0);
    EXPECT_TRUE(run.queue.isBusy()) << "2 holds it";
    run.queue.handOff();
    EXPECT_FALSE(run.queue.isBusy());
}

// The body runs in the slot; whatever it answers or throws reaches its caller unchanged and
// the slot passes to the next in line.
TEST(StoryMediaQueue, PerformRunsTheBodyInTheSlotAndHandsItOnHoweverTheBodyEnds)
{
    StoryMediaQueue114 queue;
    QStringList order;
    std::optional<QByteArray> bytes;
    QString failure;
    // Keeps the first body suspended inside the slot, so the second call is certain to find it
    // taken.
    OneShot<bool> release;
    // The captures live in the lambda object, not in the coroutine. Both lambdas are named
    // variables so that they outlive the suspended work; calling a temporary would leave it with
    // dangling captures.
    auto first = [&]() -> QCoro::Task<void> {
        bytes = co_await queue.perform<QByteArray>(CancelToken(), [&]() -> QCoro::Task<QByteArray> {
            order << "first";
            co_await release.future();
            co_return QByteArray("photo");
        });
    };
    auto second = [&]() -> QCoro::Task<void> {
        try {
            co_await queue.perform<bool>(CancelToken(), [&]() -> QCoro::Task<bool> {
                order << "second";
                throw ValidationError(QStringLiteral("refused by the server"));
                // Not reached, but this keyword is what makes the lambda a coroutine, so that the
                // exception travels through the task.
                co_return true;
            });
        } catch (const ValidationError& error) {
            failure = error.description();
        }
    };
    first();
    second();
    EXPECT_EQ(order, QStringList{"first"}) << "the second waits for the slot";
    EXPECT_EQ(queue.waiting(), 1);
    release.settle(true);
    // The failure text is the last thing to be set, so waiting for it covers the end of both
    // calls.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failure.isEmpty(); }, 2000));
    EXPECT_EQ(bytes, QByteArray("photo"));
    EXPECT_EQ(order, (QStringList{"first", "second"}));
    // The prefix comes from the error's own description(); the message inside it is the one thrown
    // in the body.
    EXPECT_EQ(failure, QStringLiteral("invalid: refused by the server"));
    EXPECT_FALSE(queue.isBusy()) << "a body that threw still hands the slot on";
}

// A loader over the fake server's protected media: a photo and a video story of u2.
class ProtectedStoryLoaderTest : public EndpointTest {
protected:
    // Signs in, puts the two stories on the fake server, then builds a visible context that
    // loaders can be admitted to. The tests count requests, so those made here are cleared last.
    void SetUp() override
    {
        signIn(QStringLiteral("u1"));
        const QByteArray photo = encoded(filled(3000, 2000), "JPEG");
        const QByteArray video = box("ftyp", 16) + box("moov", 40) + box("mdat", 100);
        // The media travel as base64 inside the JSON, and the fake server hands out the decoded
        // bytes on the stories' media paths.
        const QJsonObject knob{{"contract", true},
                               {"stories", QJsonArray{QJsonObject{{"id", "p1"}, {"authorId", "u2"},
                                                                  {"bytes", QString::fromLatin1(photo.toBase64())}},
                                                      QJsonObject{{"id", "v1"}, {"authorId", "u2"}, {"kind", "video"},
                                                                  {"durationMs", 4000}, {"type", "video/mp4"},
                                                                  {"bytes", QString::fromLatin1(video.toBase64())}}}}};
        const APIRequest request(HTTPMethod::Post, QStringLiteral("/__features/stories"), {},
                                 APIRequest::Body::json(JSONValue::fromData(QJsonDocument(knob).toJson())), false);
        // Run to completion, so the stories exist before a loader can ask for them.
        runTask(client->transport().send(request));
        context = std::make_unique<StoryMediaContext114>(*client);
        // The desktop asks its codecs; here the test says what plays and sees what was asked.
        context->setPlayableCheck([this](const QString& path) {
            checked << path;
            return plays;
        });
        context->setVisible(true);
        server->clearRequests();
    }
    // Describes a story as the loader receives it. Without the thumb flag there is no thumbnail
    // path, and the loader has just the original to fetch.
    StatusItem story(const QString& id, bool photo, bool thumb) const
    {
        StatusItem item;
        item.id = id;
        item.kind = photo ? QStringLiteral("photo") : QStringLiteral("video");
        item.protectedMedia114 = true;
        // A photo's original goes into videoUrl as well; the kind tells the two apart.
        item.videoUrl = "/api/statuses/stories/media/" + id + "/original";
        if (thumb)
            item.thumbUrl = "/api/statuses/stories/media/" + id + "/thumb";
        // The same story expires at the same time for every loader of it.
        item.expiresAt114 = expiry;
        return item;
    }
    static bool eventually(const std::function<bool()>& condition)
    {
        // Generous: the suite runs beside other builds.
        QDeadlineTimer deadline(30000);
        while (!condition() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return condition();
    }
    // Counts downloads alone. The server's log for a path also holds requests with other methods,
    // such as the check made before kept media are shown again.
    qsizetype gets(const QString& path)
    {
        qsizetype n = 0;
        for (const QJsonValue& entry : server->requests(path))
            n += entry.toObject()["method"].toString() == "GET";
        return n;
    }

    std::unique_ptr<StoryMediaContext114> context;
    // Paths handed to the play check, in order. They are the one way for a test to learn where a
    // rejected video was written, since the loader does not publish that path.
    QStringList checked;
    bool plays = true;
    // An hour ahead and fixed when the fixture is created, so the stories do not run out during a
    // test.
    const Date expiry = Date::fromMicroseconds(Date::now().microsecondsSinceEpoch + 3600LL * 1000000);
};

TEST_F(ProtectedStoryLoaderTest, APhotoStoryShowsItsThumbnailThenItsBoundedPicture)
{
    ProtectedStoryLoader114 loader(story("p1", true, true), false, context.get());
    QStringList heard;
    QObject::connect(&loader, &StoryMediaLoader114::thumbnailChanged, [&] {
        // The signal also fires when the thumbnail is cleared, so an empty one is not counted as
        // shown.
        if (!loader.thumbnail().isNull())
            heard << "thumbnail";
    });
    QObject::connect(&loader, &StoryMediaLoader114::imageChanged, [&] { heard << "image"; });
    loader.localActive = true;
    loader.resume();
    // Admission is settled inside resume(), before the event loop turns. An empty optional would
    // mean not admitted.
    EXPECT_EQ(loader.admitted(), true);
    ASSERT_TRUE(eventually([&] { return !loader.image().isNull(); }));
    EXPECT_EQ(heard, (QStringList{"thumbnail", "image"}));
    // The 3000 by 2000 photo is bounded to 2048 on its longer side: 2000 * 2048 / 3000 is 1365
    // after rounding. The thumbnail is let go once the full picture is there.
    EXPECT_EQ(loader.image().size(), QSize(2048, 1365));
    EXPECT_TRUE(loader.thumbnail().isNull());
    EXPECT_FALSE(loader.failed());
    EXPECT_EQ(gets("/api/statuses/stories/media/p1/original"), 1);
    // Admitted and loaded: resuming again fetches nothing.
    loader.resume();
    QCoreApplication::processEvents();
    EXPECT_EQ(gets("/api/statuses/stories/media/p1/original"), 1);

    bool revoked = false;
    // revoke() calls this before it returns. It takes the picture and the admission away but does
    // not mark the story as failed.
    loader.onRevoked = [&] { revoked = true; };
    loader.revoke();
    EXPECT_TRUE(revoked);
    EXPECT_TRUE(loader.image().isNull());
    EXPECT_EQ(loader.admitted(), std::nullopt);
    EXPECT_FALSE(loader.failed());
}

TEST_F(ProtectedStoryLoaderTest, AVideoStoryIsWrittenToAPrivateFileThatGoesWithTheRevocation)
{
    ProtectedStoryLoader114 loader(story("v1", false, false), false, context.get());
    loader.localActive = true;
    loader.resume();
    ASSERT_TRUE(eventually([&] { return !loader.videoPath().isEmpty(); }));
    // Copied now, because the revocation empties videoPath() while the file itself must still be
    // looked for.
    const QString path = loader.videoPath();
    EXPECT_EQ(modeOf(path), 0600u);
    loader.revoke();
    EXPECT_TRUE(loader.videoPath().isEmpty());
    // Kept by the context's cache for the next showing, until the cache lets it go.
    EXPECT_TRUE(QFile::exists(path));
    // The revoked loader no longer leases the file, so emptying the cache deletes it.
    context->cache115().removeAll();
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(ProtectedStoryLoaderTest, AVideoThatDoesNotPlayFailsItsStoryLeavesNoFileAndIsNeverKept)
{
    // Whole MP4 boxes, yet no video in them (an audio file, a zero length): the check says so.
    plays = false;
    {
        ProtectedStoryLoader114 loader(story("v1", false, false), false, context.get());
        loader.localActive = true;
        loader.resume();
        ASSERT_TRUE(eventually([&] { return loader.failed(); }));
        EXPECT_TRUE(loader.videoPath().isEmpty());
        // One question to the check, and its path leads to the leftovers: both the file and its
        // folder must be gone.
        ASSERT_EQ(checked.size(), 1);
        EXPECT_FALSE(QFileInfo::exists(checked.first()));
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(checked.first()).absolutePath()));
    }
    // Nothing was kept: the next showing downloads and asks again, and plays this time.
    plays = true;
    ProtectedStoryLoader114 again(story("v1", false, false), false, context.get());
    again.localActive = true;
    again.resume();
    ASSERT_TRUE(eventually([&] { return !again.videoPath().isEmpty(); }));
    // The earlier refusal is not remembered for the story. The second showing asks again, about
    // the file it then plays.
    EXPECT_EQ(checked.size(), 2);
    EXPECT_EQ(checked.last(), again.videoPath());
    EXPECT_EQ(gets("/api/statuses/stories/media/v1/original"), 2);

    // Without a check nothing is played.
    StoryMediaContext114 unchecked(*client);
    unchecked.setVisible(true);
    ProtectedStoryLoader114 blind(story("v1", false, false), false, &unchecked);
    blind.localActive = true;
    blind.resume();
    ASSERT_TRUE(eventually([&] { return blind.failed(); }));
    EXPECT_TRUE(blind.videoPath().isEmpty());
}

TEST_F(ProtectedStoryLoaderTest, MediaShownBeforeIsShownAgainAfterOneServerCheckWithoutASecondDownload)
{
    struct Case {
        const char* id;
        bool photo;
    };
    for (const Case& c : {Case{"p1", true}, Case{"v1", false}}) {
        SCOPED_TRACE(c.id);
        const QString original = QStringLiteral("/api/statuses/stories/media/%1/original").arg(c.id);
        const QString thumb = QStringLiteral("/api/statuses/stories/media/%1/thumb").arg(c.id);
        const auto shown = [&](ProtectedStoryLoader114& loader) {
            return c.photo ? !loader.image().isNull() : !loader.videoPath().isEmpty();
        };
        // This loader is destroyed before the next one starts, so what the second shows must come
        // from the context's cache.
        auto first = std::make_unique<ProtectedStoryLoader114>(story(c.id, c.photo, c.photo), false, context.get());
        first->localActive = true;
        first->resume();
        ASSERT_TRUE(eventually([&] { return shown(*first); }));
        const QString firstPath = first->videoPath();
        first.reset();
        server->clearRequests();

        ProtectedStoryLoader114 again(story(c.id, c.photo, c.photo), false, context.get());
        QStringList heard;
        QObject::connect(&again, &StoryMediaLoader114::thumbnailChanged, [&] {
            if (!again.thumbnail().isNull())
                heard << "thumbnail";
        });
        again.localActive = true;
        again.resume();
        ASSERT_TRUE(eventually([&] { return shown(again); }));
        // No GET, yet one request on the same path: the server is asked whether the story may
        // still be shown, and its bytes are not sent again.
        EXPECT_EQ(gets(original), 0);
        EXPECT_EQ(server->requests(original).size(), 1);
        // The full media were kept: the thumbnail is skipped altogether.
        EXPECT_TRUE(server->requests(thumb).isEmpty());
        EXPECT_TRUE(heard.isEmpty());
        if (!c.photo) {
            // The kept file itself is played, not a fresh copy of it.
            EXPECT_EQ(again.videoPath(), firstPath);
            EXPECT_TRUE(QFile::exists(firstPath));
        }
        EXPECT_FALSE(again.failed());
    }
}

TEST_F(ProtectedStoryLoaderTest, ACheckTheServerRefusesDropsThatStoryFromTheCacheAndFailsItsLoader)
{
    // Each loader goes out of scope at the end of its turn, which leaves one kept entry for each
    // story.
    for (const char* id : {"p1", "v1"}) {
        ProtectedStoryLoader114 loader(story(id, QString(id) == u"p1", false), false, context.get());
        loader.localActive = true;
        loader.resume();
        ASSERT_TRUE(eventually([&] { return !loader.image().isNull() || !loader.videoPath().isEmpty(); }));
    }
    ASSERT_EQ(context->cache115().count(), 2);
    // From here on the fake server answers 403 for p1, while v1 is unaffected.
    const QJsonObject knob{{"mediaStatus", QJsonObject{{"p1", 403}}}};
    const APIRequest request(HTTPMethod::Post, QStringLiteral("/__features/stories"), {},
                             APIRequest::Body::json(JSONValue::fromData(QJsonDocument(knob).toJson())), false);
    runTask(client->transport().send(request));
    server->clearRequests();
    ProtectedStoryLoader114 refused(story("p1", true, false), false, context.get());
    refused.localActive = true;
    refused.resume();
    ASSERT_TRUE(eventually([&] { return refused.failed(); }));
    EXPECT_TRUE(refused.image().isNull());
    // The refusal comes from the check alone. The kept picture is neither shown meanwhile nor
    // fetched again.
    EXPECT_EQ(gets("/api/statuses/stories/media/p1/original"), 0);
    // The other story stays kept.
    EXPECT_EQ(context->cache115().count(), 1);

    // Another sign-in empties it at once.
    signIn(QStringLiteral("u1"));
    // The new sign-in is for the same user. It is still another session, so the remaining entry
    // must go.
    ASSERT_TRUE(eventually([&] { return context->cache115().count() == 0; }));
}

TEST_F(ProtectedStoryLoaderTest, WhatIsRefusedOrComesAfterARevocationIsNeverShown)
{
    // Another story's path is refused before anything is fetched.
    StatusItem forged = story("p1", true, false);
    // The id says p1 while the path points to v1. The failure is there as soon as resume()
    // returns, without a turn of the event loop.
    forged.videoUrl = QStringLiteral("/api/statuses/stories/media/v1/original");
    ProtectedStoryLoader114 wrong(forged, false, context.get());
    wrong.resume();
    EXPECT_TRUE(wrong.failed());

    // An expired story fails at once.
    StatusItem old = story("p1", true, false);
    old.expiresAt114 = Date::fromMicroseconds(Date::now().microsecondsSinceEpoch - 1000000);
    ProtectedStoryLoader114 expired(old, false, context.get());
    expired.resume();
    EXPECT_TRUE(expired.failed());
    EXPECT_EQ(gets("/api/statuses/stories/media/p1/original"), 0);

    // Revoked while the answer is on its way: the late picture is dropped.
    server->force(QStringLiteral("/api/statuses/stories/media/p1/original"),
                  TestServer::Answer(200, encoded(filled(10, 10), "JPEG"),
                                     {{"Content-Type", "image/jpeg"}, {"Cache-Control", "private, no-store"},
                                      {"Vary", "Authorization"}, {"X-Content-Type-Options", "nosniff"}},
                                     400));
    ProtectedStoryLoader114 late(story("p1", true, false), false, context.get());
    late.resume();
    // Follows resume() directly, so the answer can no longer arrive before the revocation.
    late.revoke();
    // Long enough for the held-back answer to arrive. A shorter wait would pass even if the late
    // picture were accepted.
    QTest::qWait(700);
    EXPECT_TRUE(late.image().isNull());

    // A sign-in change revokes every loader of the context while it is shown.
    ProtectedStoryLoader114 shown(story("p1", true, false), false, context.get());
    shown.localActive = true;
    shown.resume();
    ASSERT_TRUE(eventually([&] { return !shown.image().isNull(); }));
    signIn(QStringLiteral("u1"));
    ASSERT_TRUE(eventually([&] { return shown.image().isNull(); }));
    EXPECT_EQ(shown.admitted(), std::nullopt);
}

// Shown again after a change of session while hidden, the viewer takes that session as its
// owner without emptying the cache (what another session kept is never served: its entries
// are not current); while shown, a change empties it within the watch's beat.
TEST_F(ProtectedStoryLoaderTest, ASessionTakenWhileHiddenBecomesTheOwnerAndOnlyAChangeWhileShownEmptiesTheCache)
{
    ProtectedStoryLoader114 loader(story("p1", true, false), false, context.get());
    loader.localActive = true;
    loader.resume();
    ASSERT_TRUE(eventually([&] { return !loader.image().isNull(); }));
    // Emptying says so without a key; a story dropped alone names its key.
    QSignalSpy invalidations(&context->cache115(), &StoryMediaCache115::invalidated);
    const auto emptied = [&] {
        // Each recorded emission is a list of arguments, and the first holds the optional key.
        // Counting those without a key picks out the times the whole cache was emptied.
        return std::count_if(invalidations.begin(), invalidations.end(), [](const QList<QVariant>& event) {
            return !event.at(0).value<std::optional<StoryCacheKey115>>().has_value();
        });
    };
    // The order matters: the session changes between hiding and showing, so the context meets the
    // new one when it becomes visible and not while it is watching.
    context->setVisible(false);
    signIn(QStringLiteral("u1"));
    context->setVisible(true);
    // Several beats of the owner watch pass, so a mistaken emptying would have had time to happen.
    QTest::qWait(3 * StoryMediaContext114::ownerWatchMs);
    EXPECT_EQ(emptied(), 0);
    // Shown under the new session all the same.
    EXPECT_TRUE(eventually([&] { return !loader.image().isNull(); }));
    signIn(QStringLiteral("u1"));
    EXPECT_TRUE(eventually([&] { return emptied() == 1; }));
}

// A thumbnail-only loader pushed out by a full one is only reset: its owner still wants it,
// so it starts again when the viewer is shown anew.
TEST_F(ProtectedStoryLoaderTest, AThumbnailLoaderPushedOutStartsAgainWhenTheViewerIsShownAnew)
{
    // The second argument makes this a thumbnail-only loader, the kind that gives way when a full
    // one needs a place.
    ProtectedStoryLoader114 small(story("p1", true, true), true, context.get());
    small.localActive = true;
    small.resume();
    ASSERT_EQ(small.admitted(), std::optional(true));
    std::vector<std::unique_ptr<ProtectedStoryLoader114>> full;
    // Together with the small loader this asks for one place more than there is. Admission happens
    // inside resume(), so nothing has to be waited for.
    for (int i = 0; i < StoryMediaContext114::maxAdmitted; ++i) {
        full.push_back(std::make_unique<ProtectedStoryLoader114>(story("p1", true, false), false, context.get()));
        full.back()->resume();
    }
    EXPECT_EQ(context->admittedCount(), StoryMediaContext114::maxAdmitted);
    EXPECT_EQ(small.admitted(), std::nullopt);
    EXPECT_TRUE(small.localActive);
    // Hiding and showing gives the waiting loader its chance, and the full ones are destroyed in
    // between so that a place is free. The small loader is not resumed by the test: its
    // localActive flag, still set, brings it back.
    context->setVisible(false);
    // The full ones are let go of by their owner meanwhile.
    full.clear();
    context->setVisible(true);
    EXPECT_EQ(small.admitted(), std::optional(true));
}

// A coroutine that takes its bytes by value, so they live in its frame until read. The lambda that
// calls it below is an ordinary function and just passes the task on.
QCoro::Task<QByteArray> served(QByteArray bytes)
{
    co_return bytes;
}

TEST_F(ProtectedStoryLoaderTest, TheLoadersReachTheServerAndTheSignInOnlyThroughTheContextsOperations)
{
    using Variant = StoryMediaPorts114::Variant;
    const StoryMediaPorts114 bound =
        StoryMediaPorts114::over(*client, StoryMediaTransport114(*client, StoryMediaTransport114::ephemeral()));
    QStringList fetched;
    bool signedIn = true;
    // A copy of the real operations in which two are replaced by wrappers. The others still reach
    // the client.
    StoryMediaPorts114 watched = bound;
    // The real fetch is copied into the lambda and called from there, so requests still go to the
    // server. The path is noted before it is moved away.
    watched.fetch = [&fetched, fetch = bound.fetch](QString path, QString storyID, Variant variant,
                                                   APIRequestSession session, StoryMediaPorts114::Admission admission,
                                                   TaskContext ctx) {
        fetched << path;
        return fetch(std::move(path), std::move(storyID), variant, std::move(session), std::move(admission),
                     std::move(ctx));
    };
    // An empty result is how the operations say that nobody is signed in. The flag is captured by
    // reference, so the test can sign out while the context exists.
    watched.capture = [&signedIn, capture = bound.capture] { return signedIn ? capture() : std::nullopt; };
    {
        StoryMediaContext114 over(watched);
        over.setVisible(true);
        ProtectedStoryLoader114 loader(story("p1", true, false), false, &over);
        loader.localActive = true;
        loader.resume();
        ASSERT_TRUE(eventually([&] { return !loader.image().isNull(); }));
        EXPECT_EQ(fetched, QStringList{"/api/statuses/stories/media/p1/original"});
        EXPECT_EQ(gets("/api/statuses/stories/media/p1/original"), 1);
        // Nobody signed in, as the operations tell it: nothing starts, nothing is asked.
        signedIn = false;
        fetched.clear();
        ProtectedStoryLoader114 signedOut(story("v1", false, false), false, &over);
        signedOut.localActive = true;
        signedOut.resume();
        QCoreApplication::processEvents();
        // Without a session the loader is not even admitted, so the wrapped fetch is not reached.
        EXPECT_EQ(signedOut.admitted(), std::nullopt);
        EXPECT_TRUE(fetched.isEmpty());
    }
    // Operations without a server: the picture comes from them alone.
    server->clearRequests();
    StoryMediaPorts114 local = bound;
    local.fetch = [picture = encoded(filled(300, 200), "JPEG")](QString, QString, Variant, APIRequestSession,
                                                              StoryMediaPorts114::Admission, TaskContext) {
        return served(picture);
    };
    StoryMediaContext114 offline(local);
    offline.setVisible(true);
    ProtectedStoryLoader114 loader(story("p1", true, false), false, &offline);
    loader.localActive = true;
    loader.resume();
    ASSERT_TRUE(eventually([&] { return !loader.image().isNull(); }));
    // The server's own photo would come out as 2048 by 1365. This size shows that the picture came
    // from the replaced operation.
    EXPECT_EQ(loader.image().size(), QSize(300, 200));
    EXPECT_EQ(gets("/api/statuses/stories/media/p1/original"), 0);
}

// The sign-in's status or user changing empties what the pipeline holds even while the
// viewer is hidden and the owner watch sleeps; a pipeline already gone hears nothing.
TEST_F(ProtectedStoryLoaderTest, EachChangeOfTheSignInEmptiesThePipelineWhileItLives)
{
    // A plain object plays the part of the sign-in, with its name change as the signal that
    // something about the user has changed.
    QObject signIns;
    const StoryMediaResetSource source = [&signIns](QObject* receiver, std::function<void()> action) {
        // Connecting with the receiver as context ends the connection when the receiver is
        // destroyed, which the last step of the test depends on.
        QObject::connect(&signIns, &QObject::objectNameChanged, receiver, std::move(action));
    };
    auto made = StoryMediaContext114::make(*client, source);
    made->setPlayableCheck([](const QString&) { return true; });
    made->setVisible(true);
    auto loader = std::make_unique<ProtectedStoryLoader114>(story("p1", true, false), false, made.get());
    loader->localActive = true;
    loader->resume();
    ASSERT_TRUE(eventually([&] { return !loader->image().isNull(); }));
    // Hidden first, so that the owner watch cannot be what empties the cache.
    made->setVisible(false);
    ASSERT_EQ(made->cache115().count(), 1);

    QSignalSpy invalidations(&made->cache115(), &StoryMediaCache115::invalidated);
    // The signal is delivered directly, so the effects can be checked on the next lines without
    // turning the event loop. The name has to differ from the current one, or Qt emits nothing.
    signIns.setObjectName(QStringLiteral("u3"));
    EXPECT_EQ(made->cache115().count(), 0);
    // The loader still exists, yet its lease is gone too: the reset takes the shown picture as
    // well as the kept entry.
    EXPECT_EQ(made->cache115().leaseCount(), 0);
    ASSERT_EQ(invalidations.size(), 1);
    EXPECT_FALSE(invalidations.at(0).at(0).value<std::optional<StoryCacheKey115>>().has_value());
    // Shown again, the story is asked for anew, not taken from what the first sign-in kept.
    const qsizetype before = gets("/api/statuses/stories/media/p1/original");
    made->setVisible(true);
    EXPECT_TRUE(eventually([&] { return !loader->image().isNull(); }));
    // Exactly one more GET means a full download, not the lighter check used for media that are
    // still kept.
    EXPECT_EQ(gets("/api/statuses/stories/media/p1/original"), before + 1);

    made->setVisible(false);
    // The loader goes first because it points to the context.
    loader.reset();
    made.reset();
    // With the context destroyed, a surviving connection would run its action on a dead object
    // here.
    signIns.setObjectName(QStringLiteral("u4"));
}

TEST_F(ProtectedStoryLoaderTest, MediaTheServerRefusesFailsTheStoryAndShowsNothing)
{
    // Both statuses must end alike. The loader asks for a thumbnail and a picture, and neither may
    // appear.
    for (const int status : {403, 404}) {
        SCOPED_TRACE(status);
        const QJsonObject knob{{"mediaStatus", QJsonObject{{"p1", status}}}};
        const APIRequest request(HTTPMethod::Post, QStringLiteral("/__features/stories"), {},
                                 APIRequest::Body::json(JSONValue::fromData(QJsonDocument(knob).toJson())), false);
        runTask(client->transport().send(request));
        ProtectedStoryLoader114 loader(story("p1", true, true), false, context.get());
        loader.localActive = true;
        loader.resume();
        ASSERT_TRUE(eventually([&] { return loader.failed(); }));
        EXPECT_TRUE(loader.image().isNull());
        EXPECT_TRUE(loader.thumbnail().isNull());
        // Refused while still admitted: it stays failed until it is revoked.
        EXPECT_EQ(loader.admitted(), true);
        // Revoking clears the failure together with the admission.
        loader.revoke();
        EXPECT_FALSE(loader.failed());
    }
}

} // namespace
