#include "Media/PhotoStage.h"

#include "Media/PhotoEditorTexts.h"

#include "Harness/TempHome.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

class PhotoStageTest : public TempHomeTest {
protected:
    // A picture of four quadrants: red, green / blue, white; `alpha` clears its right half.
    QString photo(int w, int h, const char* name = "p.png", bool alpha = false)
    {
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.fillRect(0, 0, w / 2, h / 2, Qt::red);
        painter.fillRect(w / 2, 0, w - w / 2, h / 2, alpha ? Qt::transparent : Qt::green);
        painter.fillRect(0, h / 2, w / 2, h - h / 2, Qt::blue);
        painter.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, alpha ? Qt::transparent : Qt::white);
        painter.end();
        const QString path = home.path() + QLatin1Char('/') + QLatin1String(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    static QImage read(const ProcessedImage& out)
    {
        QImageReader reader(out.url.toLocalFile());
        return reader.read();
    }
    static bool near(QColor a, QColor b, int slack = 12)
    {
        return std::abs(a.red() - b.red()) <= slack && std::abs(a.green() - b.green()) <= slack
               && std::abs(a.blue() - b.blue()) <= slack;
    }
};

TEST_F(PhotoStageTest, TheSentSizeFollowsTheQualityTheTurnAndNeverEnlarges)
{
    const QString big = photo(4000, 3000, "big.png");
    const QString small = photo(1000, 800, "small.png");
    PhotoEdits filtered;
    filtered.filter = PhotoFilter::warm; // any edit sends the photo through the renderer
    PhotoEdits turned = filtered;
    turned.geometry.quarterTurns = 1;
    struct Row {
        QString path;
        PhotoEdits edits;
        PhotoQuality quality;
        QSize expected;
    };
    const Row rows[] = {
        {big, filtered, PhotoQuality::standard, {1600, 1200}},
        {big, filtered, PhotoQuality::hd, {3840, 2880}},
        {small, filtered, PhotoQuality::hd, {1000, 800}},
        {big, turned, PhotoQuality::standard, {1200, 1600}},
    };
    for (const Row& row : rows) {
        const ProcessedImage out = PhotoStage::render(row.path, row.edits, row.quality);
        EXPECT_EQ(QSize(out.pixelWidth, out.pixelHeight), row.expected);
        EXPECT_EQ(read(out).size(), row.expected);
        EXPECT_EQ(out.sizeBytes, QFileInfo(out.url.toLocalFile()).size());
        EXPECT_TRUE(QFileInfo(out.url.toLocalFile()).fileName().startsWith(QStringLiteral("image_")));
        EXPECT_EQ(out.format, PhotoStage::canWriteWebP() ? ImageFileFormat::webp : ImageFileFormat::jpeg);
        // The bytes are of the format the file is named for.
        QFile file(out.url.toLocalFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray head = file.read(12);
        if (out.format == ImageFileFormat::webp) {
            EXPECT_TRUE(head.startsWith("RIFF") && head.mid(8, 4) == "WEBP") << head.toHex().toStdString();
            EXPECT_TRUE(out.url.toLocalFile().endsWith(QStringLiteral(".webp")));
        } else {
            EXPECT_TRUE(head.startsWith("\xFF\xD8")) << head.toHex().toStdString();
        }
    }
}

TEST_F(PhotoStageTest, TheTurnAndCropPlaceThePictureAndTransparencyComesOutWhite)
{
    PhotoEdits edits;
    edits.geometry.quarterTurns = 1; // clockwise: the lower quadrants come to the left
    edits.geometry.crop = {0, 0, 0.5, 1};
    const QImage turned = read(PhotoStage::render(photo(400, 200), edits, PhotoQuality::standard));
    ASSERT_EQ(turned.size(), QSize(100, 400));
    EXPECT_TRUE(near(turned.pixelColor(50, 100), Qt::blue)) << turned.pixelColor(50, 100).name().toStdString();
    EXPECT_TRUE(near(turned.pixelColor(50, 300), Qt::white)) << turned.pixelColor(50, 300).name().toStdString();

    PhotoEdits plain;
    plain.geometry.crop = {0.5, 0, 1, 1}; // the transparent half
    const QImage white = read(PhotoStage::render(photo(400, 200, "alpha.png", true), plain, PhotoQuality::standard));
    EXPECT_TRUE(near(white.pixelColor(100, 100), Qt::white)) << white.pixelColor(100, 100).name().toStdString();
}

TEST_F(PhotoStageTest, TheFilterIsAppliedBeforeTheCropSoTheCropKeepsTheColours)
{
    PhotoEdits mono;
    mono.filter = PhotoFilter::mono;
    PhotoEdits monoCropped = mono;
    monoCropped.geometry.crop = {0, 0, 0.5, 0.5};
    const QString path = photo(400, 400);
    const QImage whole = read(PhotoStage::render(path, mono, PhotoQuality::standard));
    const QImage part = read(PhotoStage::render(path, monoCropped, PhotoQuality::standard));
    const RGB expected = apply(PhotoFilter::mono, RGB{255, 0, 0});
    const QColor red(int(std::lround(expected.r)), int(std::lround(expected.g)), int(std::lround(expected.b)));
    EXPECT_TRUE(near(whole.pixelColor(100, 100), red)) << whole.pixelColor(100, 100).name().toStdString();
    EXPECT_TRUE(near(part.pixelColor(100, 100), red)) << part.pixelColor(100, 100).name().toStdString();
    // `none` leaves every pixel as it was.
    QImage image(3, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(10, 200, 30));
    EXPECT_EQ(PhotoStage::applyFilter(image, PhotoFilter::none), image);
}

TEST_F(PhotoStageTest, AnOpaquePictureIsFilteredWhereItLiesAsAnyOtherIs)
{
    // Every red, green and blue level appears, so a channel mixed up or a clamp missed shows.
    QImage opaque(256, 6, QImage::Format_RGB32);
    for (int x = 0; x < 256; ++x)
        for (int y = 0; y < 6; ++y)
            opaque.setPixel(x, y, qRgb(y & 1 ? x : 255 - x, y & 2 ? 255 - x : x, y & 4 ? x / 2 : 255 - x / 3));
    const QImage general = opaque.convertToFormat(QImage::Format_ARGB32);
    for (const PhotoFilter filter : allCases<PhotoFilter>) {
        const QImage fast = PhotoStage::applyFilter(opaque, filter);
        const QImage slow = PhotoStage::applyFilter(general, filter);
        ASSERT_EQ(fast.size(), opaque.size());
        EXPECT_FALSE(fast.hasAlphaChannel());
        for (int y = 0; y < opaque.height(); ++y)
            for (int x = 0; x < opaque.width(); ++x)
                ASSERT_EQ(fast.pixel(x, y), slow.pixel(x, y)) << rawValue(filter).toStdString() << " at " << x;
    }
}

TEST_F(PhotoStageTest, ACroppedTurnedPhotoIsFilteredToItsEdges)
{
    // A JPEG, as a camera's photo is: a colour ramp, cropped off-centre and turned.
    QImage ramp(800, 600, QImage::Format_RGB32);
    for (int y = 0; y < ramp.height(); ++y)
        for (int x = 0; x < ramp.width(); ++x)
            ramp.setPixel(x, y, qRgb(x * 255 / 799, y * 255 / 599, 200));
    const QString path = home.path() + QStringLiteral("/ramp.jpg");
    ASSERT_TRUE(ramp.save(path, "JPEG", 95));
    PhotoEdits plain;
    plain.geometry.quarterTurns = 3;
    plain.geometry.crop = {0.1, 0.2, 0.7, 0.9};
    PhotoEdits sepia = plain;
    sepia.filter = PhotoFilter::sepia;
    const QImage unfiltered = read(PhotoStage::render(path, plain, PhotoQuality::standard));
    const QImage filtered = read(PhotoStage::render(path, sepia, PhotoQuality::standard));
    ASSERT_EQ(filtered.size(), unfiltered.size());
    for (const QPoint at : {QPoint(0, 0), QPoint(filtered.width() - 1, 0), QPoint(0, filtered.height() - 1),
                            QPoint(filtered.width() - 1, filtered.height() - 1),
                            QPoint(filtered.width() / 2, filtered.height() / 2)}) {
        const QColor before = unfiltered.pixelColor(at);
        const RGB expected = apply(PhotoFilter::sepia, RGB{double(before.red()), double(before.green()), double(before.blue())});
        const QColor want(int(std::lround(expected.r)), int(std::lround(expected.g)), int(std::lround(expected.b)));
        EXPECT_TRUE(near(filtered.pixelColor(at), want))
            << at.x() << "," << at.y() << " " << filtered.pixelColor(at).name().toStdString() << " for "
            << want.name().toStdString();
    }
}

TEST_F(PhotoStageTest, TheSentPhotoCarriesItsOverlaysWhereTheStageShowsThem)
{
    // Plain, and stored on its side with the turn in its header.
    for (const auto turn : {QImageIOHandler::TransformationNone, QImageIOHandler::TransformationRotate90}) {
        const QString path = home.path() + QStringLiteral("/grey-%1.jpg").arg(int(turn));
        QImageWriter writer(path, "jpeg");
        writer.setTransformation(turn);
        QImage grey(turn == QImageIOHandler::TransformationNone ? QSize(800, 600) : QSize(600, 800),
                    QImage::Format_RGB32);
        grey.fill(QColor(128, 128, 128));
        ASSERT_TRUE(writer.write(grey));
        PhotoEdits edits;
        edits.overlays.push_back(StrokeOverlay{1, {{0.2, 0.5}, {0.8, 0.5}}, 0xFFFF0000, 0.05});
        edits.overlays.push_back(StickerOverlay{2, QStringLiteral("Ура"), 0xFFFFFFFF, {0.5, 0.2}, 0.1, 0});
        const QImage sent = read(PhotoStage::render(path, edits, PhotoQuality::standard));
        ASSERT_EQ(sent.size(), QSize(800, 600)) << int(turn);
        EXPECT_TRUE(near(sent.pixelColor(400, 300), Qt::red)) << int(turn);
        EXPECT_TRUE(near(sent.pixelColor(200, 300), Qt::red)) << int(turn);
        EXPECT_TRUE(near(sent.pixelColor(400, 250), QColor(128, 128, 128))) << int(turn);
        EXPECT_TRUE(near(sent.pixelColor(720, 300), QColor(128, 128, 128))) << int(turn);
        int bright = 0;
        for (int y = 90; y < 150; ++y)
            for (int x = 300; x < 500; ++x)
                bright += sent.pixelColor(x, y).lightness() > 220;
        EXPECT_GT(bright, 200) << int(turn); // the sticker's white letters
    }
}

// The threads of this process whose name tells they draw a photo's overlays.
std::vector<QString> overlayThreads()
{
    std::vector<QString> ids;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().contains("photo-overlays"))
            ids.push_back(task);
    }
    return ids;
}

TEST_F(PhotoStageTest, EditedPhotosHaveTheirOverlaysDrawnOnTwoThreadsKeptBetweenRenders)
{
    // A thread of their own for each render found its fonts and shaped its glyphs anew.
    const QString path = photo(400, 300, "kept.png");
    PhotoEdits edits;
    edits.overlays.push_back(StrokeOverlay{1, {{0.2, 0.5}, {0.8, 0.5}}, 0xFFFF0000, 0.05});
    edits.overlays.push_back(StickerOverlay{2, QStringLiteral("Ура"), 0xFFFFFFFF, {0.5, 0.2}, 0.1, 0});
    ASSERT_FALSE(read(PhotoStage::render(path, edits, PhotoQuality::standard)).isNull());
    const std::vector<QString> first = overlayThreads();
    ASSERT_EQ(first.size(), 2u);
    ASSERT_FALSE(read(PhotoStage::render(path, edits, PhotoQuality::hd)).isNull());
    EXPECT_EQ(overlayThreads(), first);
}

TEST_F(PhotoStageTest, ALaterOverlayLiesOnTopOfAnEarlierOne)
{
    // Two dots on one spot, a wide one and a narrow one, in either order: whatever threads
    // draw them, the later covers the earlier where both lie.
    const QString path = photo(400, 300, "order.png");
    struct Case {
        QColor first, second;
        double firstWidth, secondWidth;
        QColor centre, ring;
    };
    for (const Case& c : {Case{Qt::red, Qt::blue, 0.2, 0.1, Qt::blue, Qt::red},
                          Case{Qt::blue, Qt::red, 0.1, 0.2, Qt::red, Qt::red}}) {
        PhotoEdits edits;
        edits.overlays.push_back(StrokeOverlay{1, {{0.5, 0.5}}, c.first.rgba(), c.firstWidth});
        edits.overlays.push_back(StrokeOverlay{2, {{0.5, 0.5}}, c.second.rgba(), c.secondWidth});
        const QImage sent = read(PhotoStage::render(path, edits, PhotoQuality::standard));
        ASSERT_EQ(sent.size(), QSize(400, 300));
        // The unit is the shorter side: the dots are 60 and 30 across.
        EXPECT_TRUE(near(sent.pixelColor(200, 150), c.centre)) << sent.pixelColor(200, 150).name().toStdString();
        EXPECT_TRUE(near(sent.pixelColor(224, 150), c.ring)) << sent.pixelColor(224, 150).name().toStdString();
    }
}

TEST_F(PhotoStageTest, StrokesAreDotsOrSegmentsScaledByTheUnit)
{
    QImage canvas(200, 200, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    StageFit fit; // the identity: one source pixel per point; the unit is the shorter side
    fit.frame = QRectF(0, 0, 200, 200);
    fit.unit = 200;
    PhotoEdits edits;
    edits.overlays.push_back(StrokeOverlay{1, {{0.25, 0.25}}, 0xFFFFFFFF, 0.1});            // a dot 20 across
    edits.overlays.push_back(StrokeOverlay{2, {{0.5, 0.75}, {0.9, 0.75}}, 0xFFFF0000, 0.02}); // a segment 4 wide
    edits.overlays.push_back(StrokeOverlay{3, {}, 0xFF00FF00, 0.5});                          // nothing
    QPainter painter(&canvas);
    PhotoStage::drawOverlays(painter, edits, fit, 200, 200);
    painter.end();
    EXPECT_EQ(canvas.pixelColor(50, 50), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(50 + 8, 50), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(50 + 12, 50), QColor(Qt::black));
    EXPECT_EQ(canvas.pixelColor(140, 150), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(140, 154), QColor(Qt::black));
    EXPECT_EQ(canvas.pixelColor(100, 100), QColor(Qt::black)); // no green anywhere near the middle
}

TEST_F(PhotoStageTest, ATextStickerGetsAnOutlineThatContrastsWithItsColourAndAnEmojiNone)
{
    const auto paint = [](quint32 color, bool emoji) {
        QImage canvas(240, 160, QImage::Format_RGB32);
        canvas.fill(QColor(128, 128, 128));
        QPainter painter(&canvas);
        PhotoStage::drawSticker(painter, StickerOverlay{1, QStringLiteral("ЖЖ\nЖЖ"), color, {}, 0, 0, emoji},
                                QPointF(120, 80), 40, 0);
        painter.end();
        int light = 0, dark = 0, top = 160, bottom = 0;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x) {
                const QColor c = canvas.pixelColor(x, y);
                light += c.lightness() > 200;
                dark += c.lightness() < 60;
                if (c != QColor(128, 128, 128)) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        return std::tuple{light, dark, top, bottom};
    };
    const auto [blackLight, blackDark, blackTop, blackBottom] = paint(0xFF000000, false);
    EXPECT_GT(blackLight, 100); // white outline round black text
    // Two lines, the block centred on the point.
    EXPECT_NEAR((blackTop + blackBottom) / 2.0, 80, 8);
    EXPECT_GT(blackBottom - blackTop, 60);
    const auto [whiteLight, whiteDark, whiteTop, whiteBottom] = paint(0xFFFFFFFF, false);
    EXPECT_GT(whiteDark, 100); // black outline round white text
    const auto [emojiLight, emojiDark, emojiTop, emojiBottom] = paint(0xFFFFFFFF, true);
    EXPECT_EQ(emojiLight, 0); // drawn plain, without its colour or an outline
    (void)whiteLight, (void)whiteTop, (void)whiteBottom, (void)blackDark, (void)emojiDark, (void)emojiTop,
        (void)emojiBottom;
}

TEST_F(PhotoStageTest, TheStripsSquareIsFilledByTheCroppedPictureAndAFileThatIsNoPictureIsUnreadable)
{
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::blue);
    PhotoEdits edits;
    const auto square = PhotoStage::renderSquareThumbnail(image, edits, 128);
    ASSERT_TRUE(square);
    EXPECT_EQ(square->size(), QSize(128, 128));
    EXPECT_TRUE(near(square->pixelColor(0, 0), Qt::blue)); // covered to the corners

    const QString text = home.path() + QStringLiteral("/not-a-photo.jpg");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("just text");
    file.close();
    try {
        PhotoStage::render(text, edits, PhotoQuality::standard);
        ADD_FAILURE() << "rendered a text file";
    } catch (const PhotoRenderError& error) {
        EXPECT_EQ(error.which, PhotoRenderError::Case::unreadable);
    }
}

} // namespace
