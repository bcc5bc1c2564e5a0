#include "Media/MacStatusMedia.h"

#include "Harness/TempHome.h"
#include "Harness/TestTask.h"
#include "VideoFixture.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qelt;
using namespace qelt::test;

namespace {

mode_t modeOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

class MacStatusMediaTest : public TempHomeTest {
protected:
    QString source(const QString& name) const { return QDir(home.path()).filePath(name); }
    QStringList staged() const { return QDir(MacStatusMedia::folderPath()).entryList(QDir::Files, QDir::Name); }

    MacStatusMedia media;
};

TEST(StatusFileKind, NamesSayWhetherAFileIsAPhotoOrAVideo)
{
    const std::vector<std::pair<const char*, std::optional<StatusFileKind>>> cases = {
        {"/a/clip.MOV", StatusFileKind::video}, {"/a/clip.mp4", StatusFileKind::video},
        {"/a/shot.HEIC", StatusFileKind::photo}, {"/a/shot.png", StatusFileKind::photo},
        {"/a/Photo.JPG", StatusFileKind::photo}, {"/a/paper.pdf", std::nullopt}, {"/a/noext", std::nullopt},
    };
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(statusFileKind(name), kind) << name;
}

TEST_F(MacStatusMediaTest, AVideoIsMeasuredCompressedPreviewedAndItsCopiesRemovedAlone)
{
    const QString clip = source(QStringLiteral("clip"));
    makeTestVideo(clip, VideoSpec{320, 240, 25, 1.2, true, 90});
    const std::optional<qint64> duration = runTask(media.videoDurationMs(clip));
    ASSERT_TRUE(duration);
    EXPECT_NEAR(double(*duration), 1200, 80);
    QFile text(source(QStringLiteral("note.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a video");
    text.close();
    EXPECT_EQ(runTask(media.videoDurationMs(text.fileName())), std::nullopt);

    const QString stagedClip = MacStatusMedia::stageVideo(clip);
    EXPECT_TRUE(QFileInfo(stagedClip).fileName().startsWith("video-"));
    EXPECT_TRUE(stagedClip.endsWith(".mov")); // no extension: "mov"
    EXPECT_EQ(modeOf(stagedClip), 0600u);
    EXPECT_EQ(modeOf(MacStatusMedia::folderPath()), 0700u);
    EXPECT_TRUE(QFile::exists(clip)); // the source is never touched

    const QString compressed = runTask(media.compressVideo(stagedClip, StatusVideoQuality::low));
    EXPECT_EQ(QFileInfo(compressed).absolutePath(), QFileInfo(MacStatusMedia::folderPath()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(compressed).fileName().startsWith("compressed-"));
    EXPECT_TRUE(compressed.endsWith(".mp4"));
    EXPECT_TRUE(runTask(media.videoDurationMs(compressed)));

    const std::optional<QString> preview = runTask(media.videoThumbnail(compressed));
    ASSERT_TRUE(preview);
    const QImage frame(*preview);
    EXPECT_FALSE(frame.isNull());
    EXPECT_LE(std::max(frame.width(), frame.height()), MacStatusMedia::previewSide);
    EXPECT_GT(frame.height(), frame.width()); // turned upright as the player shows it

    runTask(media.removeCompressedVideos());
    EXPECT_FALSE(QFile::exists(compressed));
    EXPECT_TRUE(QFile::exists(stagedClip));
    EXPECT_TRUE(QFile::exists(*preview));
    EXPECT_EQ(runTask(media.videoThumbnail(text.fileName())), std::nullopt);
}

TEST_F(MacStatusMediaTest, APhotoIsPreparedUprightAndBoundedAndABadOneRefused)
{
    // Orientation 6: the stored 400x300 picture is shown 300 wide and 400 high.
    QImage wide(4000, 3000, QImage::Format_RGB32);
    wide.fill(Qt::darkGreen);
    const QString plain = source(QStringLiteral("wide.jpg"));
    ASSERT_TRUE(wide.save(plain, "JPEG"));
    const QString prepared = MacStatusMedia::preparePhoto(plain);
    EXPECT_TRUE(QFileInfo(prepared).fileName().startsWith("photo-"));
    EXPECT_EQ(QImage(prepared).size(), QSize(1600, 1200));
    EXPECT_EQ(modeOf(prepared), 0600u);

    const std::optional<QString> thumb = runTask(media.photoThumbnail(plain));
    ASSERT_TRUE(thumb);
    EXPECT_EQ(QImage(*thumb).size(), QSize(480, 360));

    QFile junk(source(QStringLiteral("junk.png")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("\x89PNG\r\n\x1a\n garbage");
    junk.close();
    EXPECT_THROW(MacStatusMedia::preparePhoto(junk.fileName()), std::exception);
    EXPECT_EQ(runTask(media.photoThumbnail(junk.fileName())), std::nullopt);

    // A PNG that declares a 40000x40000 canvas is refused before it is decoded.
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        small.save(&buffer, "PNG");
    }
    const auto be32 = [](quint32 v) {
        const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(bytes, 4);
    };
    png.replace(16, 8, be32(40000) + be32(40000));
    QFile huge(source(QStringLiteral("huge.png")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write(png);
    huge.close();
    EXPECT_TRUE(MacStatusMedia::readPhoto(huge.fileName(), 1600).isNull());
}

TEST_F(MacStatusMediaTest, DiscardingDeletesOnlyFilesDirectlyInTheFolder)
{
    const QString inside = MacStatusMedia::writeJPEG(QImage(4, 4, QImage::Format_RGB32), "card", 0.8);
    const QString outside = source(QStringLiteral("keep.jpg"));
    QFile(outside).open(QIODevice::WriteOnly);
    const QString folder = MacStatusMedia::folderPath();
    QDir().mkpath(folder + "-x");
    const QString sibling = folder + "-x/f.jpg";
    QFile(sibling).open(QIODevice::WriteOnly);
    const std::vector<QString> kept = {outside, sibling, folder + "/../../keep.jpg"};
    for (const QString& path : kept)
        discardStatusMediaFile(path);
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(QFile::exists(sibling));
    discardStatusMediaFile(std::nullopt);
    discardStatusMediaFile(inside);
    EXPECT_FALSE(QFile::exists(inside));

    MacStatusMedia::writeJPEG(QImage(4, 4, QImage::Format_RGB32), "photo", 0.8);
    MacStatusMedia::empty();
    EXPECT_TRUE(staged().isEmpty());
}

TEST_F(MacStatusMediaTest, TheSheetsPreviewAndACameraTakeGoThroughThePrivateFolder)
{
    const QString photo = source(QStringLiteral("wide.png"));
    ASSERT_TRUE(QImage(2400, 1200, QImage::Format_RGB32).save(photo, "PNG"));
    const QImage preview = MacStatusMedia::preview(photo, StatusFileKind::photo);
    EXPECT_EQ(preview.size(), QSize(900, 450));
    const QString clip = source(QStringLiteral("clip.mp4"));
    makeTestVideo(clip, VideoSpec{320, 240, 25, 1.2, true, 0});
    EXPECT_FALSE(MacStatusMedia::preview(clip, StatusFileKind::video).isNull());

    // A photo file past the bound is not read at all, whatever it holds.
    QFile big(source(QStringLiteral("big.png")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    QFile small(photo);
    ASSERT_TRUE(small.open(QIODevice::ReadOnly));
    big.write(small.readAll());
    ASSERT_TRUE(big.resize(MacStatusMedia::largestPhotoBytes + 1));
    big.close();
    EXPECT_TRUE(MacStatusMedia::preview(big.fileName(), StatusFileKind::photo).isNull());
    EXPECT_THROW(MacStatusMedia::preparePhoto(big.fileName()), std::runtime_error);

    const QString take = MacStatusMedia::stageShot(photo);
    EXPECT_TRUE(QFileInfo(take).fileName().startsWith(QStringLiteral("shot-")));
    EXPECT_TRUE(take.endsWith(QStringLiteral(".png")));
    EXPECT_EQ(QFileInfo(take).absolutePath(), QFileInfo(MacStatusMedia::folderPath()).absoluteFilePath());
    EXPECT_EQ(modeOf(take), 0600u);
    EXPECT_THROW(MacStatusMedia::stageShot(source(QStringLiteral("gone.jpg"))), std::runtime_error);
    // From the GUI thread the copy goes on the media worker.
    MacStatusMedia::discardLater(take);
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(take); }, std::chrono::seconds(60)));
    // Nothing outside the folder, though.
    MacStatusMedia::discardLater(photo);
    const QString marker = MacStatusMedia::stageShot(photo);
    MacStatusMedia::discardLater(marker);
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(marker); }, std::chrono::seconds(60)));
    EXPECT_TRUE(QFile::exists(photo));
}

} // namespace
