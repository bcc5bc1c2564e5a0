/*
 * Exercises the drawn stickers and the staging of GIFs for sending, through pixels, file modes and
 * bytes on disk rather than through mocks. The first two tests need no files; those on
 * StickerFiles write under a temporary home and compare what the staging leaves in the temp media
 * folder. The GIF tests work as a pair around the size limit: a file of exactly the limit is
 * copied, and one a byte longer is refused. Staging returns a task, so runTask drives it to its
 * result or its exception.
 */
#include "ChatMedia/ChatSticker116.h"

#include "../../foundation/Media/GIFFixture.h"
#include "Harness/TempHome.h"
#include "Harness/TestTask.h"
#include "Media/ChatGIFDecoder116.h"
#include "Media/TempMedia.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qelt;
using namespace qelt::test;

namespace {

mode_t modeOf(const QString& path)
{
    // Zeroed first, so a path that can't be read gives mode 0 and fails the comparison with 0600.
    // lstat reports on a link itself, not on the file it points to.
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    // Drops the file type bits: a regular file's 0100600 becomes 0600.
    return info.st_mode & 07777;
}

QString write(const QString& path, const QByteArray& bytes)
{
    // QFile creates the file but not its folders, so the parents must exist before open.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

QStringList gifCopies()
{
    // A folder that doesn't exist lists as empty too, so a staging that never got as far as
    // creating it also counts as having written nothing.
    return QDir(tempMediaPath()).entryList({"gif_*.gif"}, QDir::Files);
}

class StickerFiles : public TempHomeTest {};

} // namespace

TEST(ChatSticker116, RawValuesAndCases)
{
    EXPECT_EQ(fromRawValue<ChatSticker116>(u"heart"), ChatSticker116::heart);
    EXPECT_EQ(fromRawValue<ChatSticker116>(u"Heart"), std::nullopt);
    QStringList names;
    for (ChatSticker116 s : allCases<ChatSticker116>)
        names << rawValue(s);
    // Compares a list, so the order of the cases is fixed as well as their spelling.
    EXPECT_EQ(names, (QStringList{"sun", "heart", "star"}));
}

TEST(ChatSticker116, DrawnOnlyWhereTheShapesAre)
{
    const struct {
        ChatSticker116 sticker;
        QPoint probe;
        QColor expected;
    } cases[] = {
        {ChatSticker116::heart, {128, 185}, QColor::fromRgbF(0.94f, 0.25f, 0.35f)},
        {ChatSticker116::star, {128, 60}, QColor::fromRgbF(0.38f, 0.57f, 0.96f)},
        {ChatSticker116::sun, {220, 128}, QColor::fromRgbF(1.0f, 0.63f, 0.12f)},
        {ChatSticker116::sun, {128, 90}, QColor::fromRgbF(1.0f, 0.80f, 0.0f)},
        {ChatSticker116::heart, {108, 114}, QColor::fromRgbF(0.15f, 0.17f, 0.22f)},
    };
    for (const auto& c : cases) {
        const QImage image = ChatStickers116::render(c.sticker);
        // Stops here on a wrong size, because the probes and corners below are coordinates of a
        // 256 by 256 image.
        ASSERT_EQ(image.size(), QSize(256, 256));
        for (const QPoint corner : {QPoint(0, 0), QPoint(255, 0), QPoint(0, 255), QPoint(255, 255)})
            EXPECT_EQ(image.pixelColor(corner).alpha(), 0) << rawValue(c.sticker).toStdString();
        const QColor got = image.pixelColor(c.probe);
        EXPECT_EQ(got.alpha(), 255) << rawValue(c.sticker).toStdString();
        // Colours are stored in 8 bits, so a channel can't match its float exactly; 0.02 allows
        // about 5 steps of 255.
        EXPECT_NEAR(got.redF(), c.expected.redF(), 0.02) << rawValue(c.sticker).toStdString();
        EXPECT_NEAR(got.greenF(), c.expected.greenF(), 0.02) << rawValue(c.sticker).toStdString();
        EXPECT_NEAR(got.blueF(), c.expected.blueF(), 0.02) << rawValue(c.sticker).toStdString();
    }
}

TEST_F(StickerFiles, EveryStickerFileIsNewPrivateAndKnownAsOurs)
{
    const ProcessedImage a = ChatStickers116::pngFile(ChatSticker116::heart);
    const ProcessedImage b = ChatStickers116::pngFile(ChatSticker116::heart);
    // Both files carry the same name, so separate folders are what keeps the second from replacing
    // the first.
    EXPECT_NE(QFileInfo(a.url.toLocalFile()).absolutePath(), QFileInfo(b.url.toLocalFile()).absolutePath());
    EXPECT_EQ(QFileInfo(a.url.toLocalFile()).fileName(), "vamo-sticker116-heart.png");
    EXPECT_EQ(QFileInfo(b.url.toLocalFile()).fileName(), "vamo-sticker116-heart.png");
    EXPECT_EQ(modeOf(a.url.toLocalFile()), 0600u);
    EXPECT_EQ(a.format, ImageFileFormat::png);
    EXPECT_EQ(a.pixelWidth, 256);
    EXPECT_EQ(a.sizeBytes, QFileInfo(a.url.toLocalFile()).size());
    EXPECT_TRUE(ChatStickers116::isOwnFile(a.url));

    // The name alone makes nothing a sticker.
    const QString impostor = write(home.path() + "/vamo-sticker116-heart.png", "not ours");
    EXPECT_FALSE(ChatStickers116::isOwnFile(QUrl::fromLocalFile(impostor)));

    // A sticker is named with the prefix and drawn here; neither alone makes one.
    struct Case {
        const char* name;
        QUrl url;
        bool sticker;
    };
    // The second row pairs a real sticker file with another name, the third the right name with a
    // file written by the test: either half missing gives false.
    const Case cases[] = {
        {"vamo-sticker116-heart.png", a.url, true},
        {"сердце.png", a.url, false},
        {"vamo-sticker116-heart.png", QUrl::fromLocalFile(impostor), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatStickers116::isSticker(QString::fromUtf8(c.name), c.url), c.sticker) << c.name;
}

TEST_F(StickerFiles, GIFStagingKeepsTheLimitAndCopiesUnchanged)
{
    // Padding brings a tiny valid GIF to exactly the limit, which shows that the limit itself is
    // still accepted.
    const QByteArray exact = paddedTo(gif(4, 3, {GIFFrame{4, 3, 10, 1}}), ChatGIFDecoder116::maxInputBytes);
    ASSERT_EQ(exact.size(), ChatGIFDecoder116::maxInputBytes);
    const QString fits = write(home.path() + "/Мои гифки/кот смеётся.GIF", exact);
    const ProcessedImage staged = runTask(ChatStickers116::prepareGIFForSending(QUrl::fromLocalFile(fits)));
    EXPECT_TRUE(QFileInfo(staged.url.toLocalFile()).fileName().startsWith("gif_"));
    EXPECT_EQ(staged.format, ImageFileFormat::gif);
    EXPECT_EQ(staged.pixelWidth, 4);
    EXPECT_EQ(staged.pixelHeight, 3);
    EXPECT_EQ(staged.sizeBytes, exact.size());
    EXPECT_EQ(modeOf(staged.url.toLocalFile()), 0600u);
    QFile copy(staged.url.toLocalFile());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // The whole content is compared, so a re-encoded GIF or one with its padding cut off would
    // fail here.
    EXPECT_EQ(copy.readAll(), exact);
    const ProcessedImage again = runTask(ChatStickers116::prepareGIFForSending(QUrl::fromLocalFile(fits)));
    // Staging the same source again must not reuse or overwrite the first copy, which an earlier
    // message may still need.
    EXPECT_NE(again.url, staged.url);
    ASSERT_EQ(gifCopies().size(), 2);
}

TEST_F(StickerFiles, GIFStagingRefusesWithoutWritingAnything)
{
    // Real PNG bytes go under a .gif name below, so that the refusal has to come from the content
    // and not from the extension.
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    const QByteArray over = paddedTo(gif(4, 3, {GIFFrame{4, 3, 10, 1}}), ChatGIFDecoder116::maxInputBytes + 1);
    const QString good = write(home.path() + "/good.gif", gif(4, 3, {GIFFrame{4, 3, 10, 1}}));
    const QString link = home.path() + "/link.gif";
    // The target is a valid GIF, so being a link is the one reason left to refuse it.
    ASSERT_TRUE(QFile::link(good, link));
    // A huge canvas in a tiny file is refused from its header, before any decoding.
    const QString bomb = write(home.path() + "/bomb.gif", gif(60000, 60000, {GIFFrame{1, 1, 10, 1}}));

    const struct {
        const char* what;
        QString path;
    } cases[] = {
        {"png data", write(home.path() + "/picture.gif", png)},
        {"one byte over", write(home.path() + "/over.gif", over)},
        {"empty", write(home.path() + "/empty.gif", {})},
        {"a link", link},
        {"a folder", home.path()},
        {"a huge canvas", bomb},
    };
    for (const auto& c : cases) {
        EXPECT_ANY_THROW(runTask(ChatStickers116::prepareGIFForSending(QUrl::fromLocalFile(c.path)))) << c.what;
    }
    // The file is acceptable, so the callback that reports cancellation is what ends the task;
    // here the exception's type matters, unlike in the table above.
    EXPECT_THROW(runTask(ChatStickers116::prepareGIFForSending(QUrl::fromLocalFile(good), [] { return true; })),
                 CancellationError);
    // One check covers the six refusals and the cancellation: a partial copy left by any of them
    // would show up.
    EXPECT_TRUE(gifCopies().isEmpty());
}
