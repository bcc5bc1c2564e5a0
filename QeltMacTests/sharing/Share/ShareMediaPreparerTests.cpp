/*
 * Runs ShareMediaPreparer over files written into a temporary staging folder and checks what comes
 * back: a ShareJob::File, or a thrown ShareRejected or CancellationError. The fixture's item()
 * writes a source file and describes it as a ShareIncoming; prepare() drives the coroutine to its
 * end, so a test can look at the result or catch the exception on the next line. Photos, the GIF
 * and plain files go through the preparer's own path. For videos the tests hand the preparer a
 * coroutine lambda that records its arguments and returns a scripted outcome, so no movie is
 * compressed.
 */
#include "Extension/ShareMediaPreparer.h"
#include "Media/ImageProcessor.h"
#include "Media/VideoProcessor.h"
#include "Share/ShareRules.h"

#include "Harness/TempHome.h"
#include "Harness/TestTask.h"
#include "ShareTestParts.h"

#include <QtCore/QBuffer>
#include <QtGui/QImageWriter>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// One request to the scripted video processor, kept so that a test can check the limit and owner
// the preparer passed on.
struct VideoCall {
    QUrl url;
    qint64 limit;
    QString owner;
};

class ShareMediaPreparerTest : public TempHomeTest {
protected:
    // A given size sets both the file's length on disk and the size the item claims; without one
    // both are bytes.size(). Leaving out `original` makes `name` the original name, so an item
    // without a name has to be made by resetting originalName afterwards.
    ShareIncoming item(const QString& name, ShareKind kind, const QByteArray& bytes, std::optional<qint64> size = {},
                       std::optional<QString> original = {})
    {
        const QString path = staging.filePath(QStringLiteral("in_") + name);
        writeFile(path, bytes);
        if (size) {
            // ReadWrite keeps the bytes just written, where WriteOnly would empty the file. The
            // truncate then stretches the file with zeros or cuts it: size 5'000'000 leaves "not a
            // jpeg" at the front of a 5,000,000-byte file, and size 0 leaves an empty one.
            QFile f(path);
            f.open(QIODevice::ReadWrite);
            EXPECT_EQ(::ftruncate(f.handle(), *size), 0);
        }
        return ShareIncoming{path, original ? original : std::optional<QString>(name), QStringLiteral("x/y"), kind,
                             size ? size : std::optional<qint64>(bytes.size())};
    }
    // Exceptions thrown by the coroutine come out of this call, which the try blocks and
    // EXPECT_THROW below rely on. The default `cancel` is evaluated at each call, so no two calls
    // share a cancellation unless a test passes its own.
    ShareJob::File prepare(ShareMediaPreparer& preparer, const ShareIncoming& it, std::vector<double>* progress = nullptr,
                           std::shared_ptr<ShareCancellation> cancel = std::make_shared<ShareCancellation>())
    {
        // The callback holds the raw `progress` pointer, so the vector must outlive the run; with
        // null, reports are dropped.
        return runTask(preparer.prepare(it, staging.path(), [progress](double f) { if (progress) progress->push_back(f); },
                                        cancel));
    }
    // Sources ("in_…") and prepared files land in this one folder. ShareJob::File::file is a name
    // inside it, hence staging.filePath() wherever a result is opened.
    QTemporaryDir staging;
};

QByteArray jpeg(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 7) & 255, (y * 3) & 255, (x ^ y) & 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(image);
    return bytes;
}

// A JPEG that no decoder draws (no frame), with the place it was taken at in its Exif block.
QByteArray undrawableJpegWithLocation()
{
    // The explicit length keeps the zero bytes, at which a plain C string would end. "II" marks
    // little-endian order, so u16 and u32 below append the low byte first.
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    auto u16 = [&](quint32 v) { tiff.append(char(v & 255)).append(char(v >> 8 & 255)); };
    auto u32 = [&](quint32 v) { u16(v & 0xFFFF); u16(v >> 16); };
    // 8 bytes of header, 2 of entry count, 12 for the single entry and 4 for the next-directory
    // link: the GPS directory begins at 26, which is where the appends below have got to when it
    // is written.
    const quint32 gpsOffset = 8 + 2 + 12 + 4;
    u16(1);
    u16(0x8825); u16(4); u32(1); u32(gpsOffset); // the GPS directory
    u32(0);
    u16(1);
    // Three rationals take 24 bytes and do not fit the entry's 4-byte value field, so it holds
    // their offset instead: 26 + 2 + 12 + 4 = 44. Adding a directory entry moves both offsets.
    u16(0x0002); u16(5); u32(3); u32(gpsOffset + 2 + 12 + 4); // its latitude, three rationals
    u32(0);
    for (quint32 v : {55u, 1u, 45u, 1u, 30u, 1u})
        u32(v);
    QByteArray jpeg("\xFF\xD8\xFF\xE1", 4);
    // The segment length counts its own two bytes and the six of the Exif mark: 2 + 6 + 68 = 76.
    // JPEG writes it high byte first, the reverse of the block inside.
    const int length = 2 + 6 + int(tiff.size());
    jpeg.append(char(length >> 8)).append(char(length & 255)).append(QByteArray("Exif\0\0", 6)).append(tiff);
    return jpeg.append("\xFF\xD9", 2);
}

} // namespace

TEST_F(ShareMediaPreparerTest, APhotoThatCannotBeProcessedIsSentByteForByte)
{
    ShareMediaPreparer preparer;
    const QByteArray bytes = undrawableJpegWithLocation();
    // The whole file is 82 bytes, well within the limit, so a failed decode ends in a copy and not
    // in a ShareRejected.
    const ShareJob::File copied = prepare(preparer, item(QStringLiteral("e.jpg"), ShareKind::image, bytes));
    EXPECT_EQ(copied.kind, ShareKind::image);
    EXPECT_EQ(copied.size, bytes.size());
    QFile staged(staging.filePath(copied.file));
    ASSERT_TRUE(staged.open(QIODevice::ReadOnly));
    EXPECT_EQ(staged.readAll(), bytes) << "its metadata, the location included, stays as it came";
}

TEST_F(ShareMediaPreparerTest, PhotosAreProcessedOrSentAsTheyCameWithinTheLimit)
{
    ShareMediaPreparer preparer;
    const ShareJob::File photo = prepare(preparer, item(QStringLiteral("a.jpg"), ShareKind::image, jpeg(3000, 2000)));
    EXPECT_TRUE(photo.file.startsWith(QStringLiteral("prep_")));
    EXPECT_TRUE(QFile::exists(staging.filePath(photo.file)));
    EXPECT_TRUE(photo.name->startsWith(QStringLiteral("image_")));
    EXPECT_EQ(photo.kind, ShareKind::image);
    EXPECT_EQ(photo.size, QFileInfo(staging.filePath(photo.file)).size());
    // The 3000-pixel width comes down to 1600, which tells a processed photo from a copied one.
    EXPECT_EQ(QImage(staging.filePath(photo.file)).width(), 1600);

    // Undecodable: sent as it is within the limit, refused with its name beyond it.
    const ShareJob::File copied = prepare(preparer, item(QStringLiteral("b.jpg"), ShareKind::image, "not a jpeg", 5'000'000));
    // A copy keeps the name and even the made-up type of the incoming item, unlike the processed
    // photo above, which was renamed.
    EXPECT_EQ(copied.name, QStringLiteral("b.jpg"));
    EXPECT_EQ(copied.mime, QStringLiteral("x/y"));
    EXPECT_EQ(copied.size, 5'000'000);
    EXPECT_TRUE(copied.file.endsWith(QStringLiteral(".jpg")));
    struct Refused {
        std::optional<qint64> size;
        std::optional<QString> name;
        QString message;
    } refused[] = {
        {30'000'000, QStringLiteral("c.jpg"), QStringLiteral("Фото «c.jpg» не удалось подготовить.")},
        {0, QStringLiteral("c.jpg"), QStringLiteral("Фото «c.jpg» не удалось подготовить.")},
    };
    // A file stretched to 30,000,000 bytes and one cut to 0 end in the same text: an undecodable
    // photo is copied neither when it is too large nor when it is empty.
    for (const Refused& r : refused) {
        ShareIncoming it = item(QStringLiteral("c.jpg"), ShareKind::image, "broken", r.size, r.name);
        try {
            prepare(preparer, it);
            // Reached only when prepare() returned normally; without it a missing refusal would
            // pass unnoticed.
            ADD_FAILURE() << "not refused";
        } catch (const ShareRejected& e) {
            EXPECT_EQ(e.text(), r.message);
        }
    }
    // The file on disk is six bytes and would fit, but with no size given the item is refused, so
    // an unknown size does not count as within the limit.
    ShareIncoming unnamed = item(QStringLiteral("d.jpg"), ShareKind::image, "broken");
    unnamed.originalName.reset();
    unnamed.size.reset();
    EXPECT_THROW(prepare(preparer, unnamed), ShareRejected);
}

TEST_F(ShareMediaPreparerTest, AGIFTheServerWouldRefuseIsRefusedHere)
{
    ShareMediaPreparer preparer;
    QByteArray gif("GIF89a\x02\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\xff"
                   ",\x00\x00\x00\x00\x02\x00\x01\x00\x00\x02\x02\x44\x01\x00;", 34);
    // The padding alone is as long as the limit, so the item is over it by just the picture bytes
    // in front.
    gif.append(QByteArray(int(ShareLimits::maxFileBytes), '\0'));
    try {
        prepare(preparer, item(QStringLiteral("big.gif"), ShareKind::image, gif));
        ADD_FAILURE() << "not refused";
    } catch (const ShareRejected& e) {
        EXPECT_EQ(e.text(), QStringLiteral("GIF «big.gif» тяжелее 23 МБ — отправить не получится."));
    }
}

TEST_F(ShareMediaPreparerTest, FilesAreCopiedWithinTheLimit)
{
    ShareMediaPreparer preparer;
    // The limit is inclusive: a file of exactly maxFileBytes is copied, and one byte more is
    // refused.
    const ShareJob::File exact =
        prepare(preparer, item(QStringLiteral("a.pdf"), ShareKind::file, "%PDF", ShareLimits::maxFileBytes));
    EXPECT_EQ(exact.size, ShareLimits::maxFileBytes);
    EXPECT_TRUE(exact.file.endsWith(QStringLiteral(".pdf")));
    try {
        prepare(preparer, item(QStringLiteral("b.pdf"), ShareKind::file, "%PDF", ShareLimits::maxFileBytes + 1));
        ADD_FAILURE() << "not refused";
    } catch (const ShareRejected& e) {
        EXPECT_EQ(e.text(), ShareTexts::tooBig(QStringLiteral("b.pdf"), ShareLimits::maxFileBytes + 1));
    }
    ShareIncoming bare = item(QStringLiteral("noext"), ShareKind::file, "x");
    bare.url = staging.filePath(QStringLiteral("in_noext"));
    const ShareJob::File bin = prepare(preparer, bare);
    // A name without an extension still gives a staged file with one.
    EXPECT_TRUE(bin.file.endsWith(QStringLiteral(".bin")));
}

TEST_F(ShareMediaPreparerTest, VideosGoThroughTheVideoProcessor)
{
    // The lambda below captures these by reference, so they are declared before the preparer and
    // outlive it. Each step sets `answer` first and then calls prepare().
    std::vector<VideoCall> calls;
    VideoProcessor::Outcome answer;
    std::unique_ptr<VideoPreparationJob> job;
    const QString compressed = staging.filePath(QStringLiteral("out.mp4"));
    ShareMediaPreparer preparer([&](QUrl url, qint64 limit, QString owner, std::function<void(VideoPreparationJob*)> onStart)
                                    -> QCoro::Task<VideoProcessor::Outcome> {
        calls.push_back({url, limit, owner});
        if (answer.compressed) {
            job = std::make_unique<VideoPreparationJob>(owner);
            // 10 is set before onStart hands the job over and 60 after it. The preparer has to
            // report the value it finds as well as later changes, as fractions: {0.1, 0.6}.
            job->setProgress(10);
            onStart(job.get());
            job->setProgress(60);
        }
        co_return answer;
    });
    const ShareIncoming clip = item(QStringLiteral("clip.mov"), ShareKind::video, "movie");

    // Ready and not compressed: the outcome points back at the source, so the clip is copied under
    // its own name. onStart is not called, which is why no progress arrives.
    answer = VideoProcessor::Outcome{VideoProcessor::Outcome::Kind::ready, QUrl::fromLocalFile(clip.url), false, 5};
    std::vector<double> progress;
    const ShareJob::File same = prepare(preparer, clip, &progress);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].limit, ShareLimits::maxFileBytes);
    EXPECT_EQ(calls[0].owner, QStringLiteral("share"));
    EXPECT_EQ(same.name, QStringLiteral("clip.mov"));
    EXPECT_TRUE(same.file.endsWith(QStringLiteral(".mov")));
    EXPECT_TRUE(progress.empty());

    // The outcome's file must exist before prepare() runs; "smaller" is the 7 bytes the outcome
    // claims.
    writeFile(compressed, "smaller");
    answer = VideoProcessor::Outcome{VideoProcessor::Outcome::Kind::ready, QUrl::fromLocalFile(compressed), true, 7};
    const ShareJob::File made = prepare(preparer, clip, &progress);
    EXPECT_EQ(made.name, QStringLiteral("video.mp4"));
    EXPECT_EQ(made.mime, QStringLiteral("video/mp4"));
    EXPECT_EQ(made.size, 7);
    EXPECT_TRUE(made.file.startsWith(QStringLiteral("prep_")) && made.file.endsWith(QStringLiteral(".mp4")));
    // The compressed file is taken over and not left beside its "prep_" result.
    EXPECT_FALSE(QFile::exists(compressed));
    EXPECT_EQ(progress, (std::vector<double>{0.1, 0.6}));

    answer = VideoProcessor::Outcome{VideoProcessor::Outcome::Kind::tooLarge, {}, false, 31'457'280};
    try {
        prepare(preparer, clip);
        ADD_FAILURE() << "not refused";
    } catch (const ShareRejected& e) {
        EXPECT_EQ(e.text(), ShareTexts::videoTooBig(31'457'280));
    }
    // Neither outcome is a refusal: both surface as CancellationError, with no text for the user.
    for (VideoProcessor::Outcome::Kind kind : {VideoProcessor::Outcome::Kind::cancelled, VideoProcessor::Outcome::Kind::busy}) {
        answer = VideoProcessor::Outcome{kind, {}, false, {}, VideoProcessor::Busy::otherOwner};
        EXPECT_THROW(prepare(preparer, clip), CancellationError);
    }
    // The process's own share video still winding down: asked once more, then the
    // cancellation, as for any other video that is being compressed.
    calls.clear();
    answer = VideoProcessor::Outcome{VideoProcessor::Outcome::Kind::busy, {}, false, {}, VideoProcessor::Busy::sameOwner};
    EXPECT_THROW(prepare(preparer, clip), CancellationError);
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(ShareMediaPreparerTest, CancellingDuringACompressionCancelsItsJob)
{
    std::unique_ptr<VideoPreparationJob> job;
    auto cancel = std::make_shared<ShareCancellation>();
    ShareMediaPreparer preparer([&](QUrl, qint64, QString owner, std::function<void(VideoPreparationJob*)> onStart)
                                    -> QCoro::Task<VideoProcessor::Outcome> {
        job = std::make_unique<VideoPreparationJob>(owner);
        onStart(job.get());
        // Cancelled from inside the compression, after onStart has handed the job over. By then
        // the preparer must have tied the cancellation to the job, because the next line reads the
        // job's state at once and picks the outcome from it.
        cancel->cancel();
        co_return VideoProcessor::Outcome{job->isCancelled() ? VideoProcessor::Outcome::Kind::cancelled : VideoProcessor::Outcome::Kind::ready,
                                   {}, false, {}};
    });
    EXPECT_THROW(prepare(preparer, item(QStringLiteral("v.mp4"), ShareKind::video, "v"), nullptr, cancel), CancellationError);
    ASSERT_TRUE(job);
    EXPECT_TRUE(job->isCancelled());
}
