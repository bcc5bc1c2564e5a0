/*
 * Drives the avatar crop sheet from loading a picture to the file it hands back, and checks its
 * zoom row and theme colours. The fixture's open() shows a sheet over a picture; the sheet answers
 * through a callback that appends to results, a path for a finished cut and nothing for a cancel.
 * Loaded pictures and finished cuts arrive later, so the tests wait on a count before reading
 * them. The theme is one shared object, so tests that change it save its value and put it back.
 * Test pictures are half red, half blue, so a pixel's colour tells where the cut was taken.
 */
#include "Camera/AvatarCropSheet.h"
#include "Media/MacStatusMedia.h"
#include "Media/TempMedia.h"

#include "Appearance/Palette.h"
#include "Harness/TempHome.h"
#include "Harness/TestTask.h"
#include "Harness/KitButtons.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <gtest/gtest.h>

#include <functional>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QImageReader>
#include <QtGui/QAccessible>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>

namespace qelt {

namespace {

// The sheet's callback captures the fixture, so the sheet is declared last: members are destroyed
// in reverse order, and it goes while results and home still exist.
struct AvatarSheet : ::testing::Test {
    test::TempHome home;
    std::vector<std::optional<QString>> results;
    std::unique_ptr<AvatarCropSheet> sheet;

    // Shows a new sheet and ends the one before it, if there was one. Results are not cleared, so
    // the answers of an earlier sheet would stay in front of the new ones.
    void open(QImage picture)
    {
        sheet = std::make_unique<AvatarCropSheet>(std::move(picture),
                                                  [this](std::optional<QString> file) { results.push_back(file); });
        sheet->show();
    }
};

// Splits the picture at width / 2. With an odd width the integer division would leave the middle
// column blue; for a width of 400, x 0 to 199 is red and 200 to 399 is blue.
QImage halves(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width() / 2; ++x)
            image.setPixelColor(x, y, Qt::red);
    return image;
}

} // namespace

TEST_F(AvatarSheet, ALargePhotoBecomesASquareJPEGOfAThousandPixelsOnReturn)
{
    const QString path = QDir(home.path()).filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(halves({4000, 3000}).save(path));
    std::vector<std::optional<QImage>> loaded;
    // Declared after loaded, so an early return from the test destroys it before the vector that
    // the callbacks write to.
    QObject context;
    // The second file is never written, so its answer is an empty optional. The answers are told
    // apart by position alone, which relies on them coming in the order of the calls.
    for (const QString& file : {path, QDir(home.path()).filePath(QStringLiteral("none.png"))})
        loadAvatarPicture(file, &context, [&](std::optional<QImage> picture) { loaded.push_back(std::move(picture)); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.size() == 2; }, 30000));
    const std::optional<QImage> picture = loaded[0];
    ASSERT_TRUE(picture);
    // The longer side comes down from 4000 to 3000 and the shorter one by the same 3/4, from 3000
    // to 2250.
    EXPECT_EQ(picture->size(), QSize(3000, 2250));
    EXPECT_FALSE(loaded[1]);

    open(*picture);
    // As far right as it goes: the cut starts at the picture's left edge.
    sheet->drag({5000, 0});
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results.empty(); }, 10000));
    ASSERT_TRUE(results[0]);
    // The status media folder's writer makes it, "avatar-<uuid>.jpg".
    EXPECT_EQ(QFileInfo(*results[0]).absolutePath(), MacStatusMedia::folderPath()) << results[0]->toStdString();
    EXPECT_TRUE(QFileInfo(*results[0]).fileName().startsWith(QStringLiteral("avatar-")));
    const QImage cut(*results[0]);
    // The cut is a square as high as the picture, 2250 by 2250 at zoom 1, scaled down to 1000 by
    // 1000.
    EXPECT_EQ(cut.size(), QSize(1000, 1000));
    EXPECT_EQ(QImageReader(*results[0]).format(), "jpeg");
    // The red half is 1500 pixels wide in a cut of 2250, so in the file it ends near x = 1000 *
    // 1500 / 2250 = 667. That puts x = 5 and 600 in the red and 995 in the blue. JPEG is lossy,
    // hence limits instead of exact colours.
    EXPECT_GT(cut.pixelColor(5, 500).red(), 200);
    EXPECT_GT(cut.pixelColor(995, 500).blue(), 200);
    EXPECT_LT(cut.pixelColor(600, 500).blue(), 60); // 1500 of 2250 is still red
}

TEST_F(AvatarSheet, APictureLoadedForAViewReachesItOnlyWhileTheViewLasts)
{
    const QString path = QDir(home.path()).filePath(QStringLiteral("small.png"));
    ASSERT_TRUE(halves({400, 300}).save(path));
    QObject view;
    std::vector<std::optional<QImage>> told;
    loadAvatarPicture(path, &view, [&](std::optional<QImage> picture) { told.push_back(std::move(picture)); });
    EXPECT_TRUE(told.empty()); // returns before the worker has read the file
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.size() == 1; }, 30000));
    ASSERT_TRUE(told[0]);
    // Below the 3000 limit, so the picture keeps its own size.
    EXPECT_EQ(told[0]->size(), QSize(400, 300));

    // A view gone before its answer hears nothing; the worker answers in order, so the
    // load after it tells when the first has come back.
    auto gone = std::make_unique<QObject>();
    int late = 0;
    loadAvatarPicture(path, gone.get(), [&](std::optional<QImage>) { ++late; });
    // Destroyed before the event loop runs again, so its answer cannot have been delivered yet.
    gone.reset();
    loadAvatarPicture(QDir(home.path()).filePath(QStringLiteral("none.png")), &view,
                      [&](std::optional<QImage> picture) { told.push_back(std::move(picture)); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.size() == 2; }, 30000));
    EXPECT_FALSE(told[1]);
    EXPECT_EQ(late, 0);
}

// The picture under the circle is decoration: a reader skips the square and finds the
// slider and the buttons.
TEST_F(AvatarSheet, TheFramedPictureIsHiddenFromScreenReaders)
{
    open(halves({400, 300}));
    // Qt keeps the interface in its own cache, so the test must not delete it.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(sheet->area());
    ASSERT_TRUE(element);
    EXPECT_TRUE(element->state().invisible);
    EXPECT_EQ(element->role(), QAccessible::NoRole);
}

TEST_F(AvatarSheet, TheZoomRowFramesItsSliderWithMagnifyingGlasses)
{
    open(halves({400, 300}));
    const QColor secondary = ViewTheme::current().colors().textSecondary;
    // Each name serves twice, as the key of the icon resource and as the object name of the label
    // showing it; findChild depends on the two being equal.
    for (const char* symbol : {"minus.magnifyingglass", "plus.magnifyingglass"}) {
        SCOPED_TRACE(symbol);
        EXPECT_TRUE(KitIcons::resourceFor(QString::fromLatin1(symbol)));
        auto* mark = sheet->findChild<QLabel*>(QString::fromLatin1(symbol));
        ASSERT_NE(mark, nullptr);
        const QImage drawn = mark->pixmap().toImage();
        ASSERT_FALSE(drawn.isNull());
        // Counts pixels with any ink at all, since a pixmap of the right size can still be blank.
        int inked = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (const QColor c = drawn.pixelColor(x, y); c.alpha() > 0) {
                    ++inked;
                    // Soft edge pixels lose colour precision when stored multiplied by their
                    // alpha, so only nearly opaque ones are compared, within 3 levels.
                    if (c.alpha() > 200) {
                        EXPECT_NEAR(c.red(), secondary.red(), 3);
                        EXPECT_NEAR(c.blue(), secondary.blue(), 3);
                    }
                }
        EXPECT_GT(inked, 30);
    }
    // The symbols stand on either side of the slider.
    auto* minus = sheet->findChild<QLabel*>(QStringLiteral("minus.magnifyingglass"));
    auto* plus = sheet->findChild<QLabel*>(QStringLiteral("plus.magnifyingglass"));
    auto* slider = sheet->findChild<QSlider*>();
    ASSERT_TRUE(minus && plus && slider);
    // QRect::right() is left + width - 1, so a label that just touches the slider passes and one
    // overlapping it by a pixel fails. The coordinates are relative to the parent, so the
    // comparison needs all three widgets to share one.
    EXPECT_LT(minus->geometry().right(), slider->geometry().left());
    EXPECT_GT(plus->geometry().left(), slider->geometry().right());
}

// The zoom row's symbols are symbols of the body font: they grow with the text scale, also
// under an open sheet.
TEST_F(AvatarSheet, TheZoomSymbolsFollowTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // Fixes the starting scale, so that 1.5 below is also the ratio between the two sizes.
    theme.setTextScale(1.0);
    open(halves({400, 300}));
    auto* mark = sheet->findChild<QLabel*>(QStringLiteral("plus.magnifyingglass"));
    ASSERT_NE(mark, nullptr);
    const QSizeF usual = mark->pixmap().deviceIndependentSize();
    theme.setTextScale(1.5);
    // Read straight after the change, with no event loop in between: the mark has to be redrawn
    // within setTextScale(). The size is in points, so the screen's pixel ratio does not enter
    // into it.
    const QSizeF large = mark->pixmap().deviceIndependentSize();
    theme.setTextScale(before);
    EXPECT_NEAR(large.width(), usual.width() * 1.5, 1.0);
    // Without this, two empty pixmaps would pass the ratio check, as 0 equals 0 * 1.5.
    EXPECT_GT(usual.width(), 10);
    // Body text's size: the symbol has no font of its own.
    EXPECT_NEAR(usual.width(), KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body)), 0.6);
}

// The sheet left open while the theme switches takes the new theme's background, texts and
// zoom marks, and those of the first theme when it switches back.
TEST_F(AvatarSheet, TheSheetTakesTheColoursOfASwitchedTheme)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    // The sheet opens in the light theme, so the first round of the loop below, the dark one, is a
    // real switch, and the second switches back.
    theme.setColors(KitColors::fromPalette(Palette::lightDefault()));
    open(halves({400, 300}));
    const auto labelled = [&](const QString& text) {
        for (QLabel* label : sheet->findChildren<QLabel*>())
            if (label->text() == text)
                return label;
        // Both returns of the lambda must have the same type for it to be deduced, so the null
        // pointer is cast.
        return static_cast<QLabel*>(nullptr);
    };
    QLabel* title = labelled(QStringLiteral("Фото профиля"));
    QLabel* hint = labelled(QStringLiteral("Передвиньте фото мышью, чтобы лицо было в круге."));
    auto* mark = sheet->findChild<QLabel*>(QStringLiteral("plus.magnifyingglass"));
    ASSERT_TRUE(title && hint && mark);
    // The mark's ink: its first pixel drawn nearly opaque.
    const auto ink = [&] {
        const QImage drawn = mark->pixmap().toImage();
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (const QColor c = drawn.pixelColor(x, y); c.alpha() > 200)
                    return QColor(c.rgb());
        return QColor();
    };
    // Pairs a colour read from the live sheet with the theme field it must match. The function is
    // called again after each switch, and the member pointer is applied to the theme then in
    // force.
    struct Probe {
        const char* what;
        std::function<QColor()> seen;
        QColor KitColors::*field;
    };
    const std::vector<Probe> probes = {
        {"background", [&] { return sheet->palette().color(QPalette::Window); }, &KitColors::background},
        {"title", [&] { return title->palette().color(QPalette::WindowText); }, &KitColors::text},
        {"hint", [&] { return hint->palette().color(QPalette::WindowText); }, &KitColors::textSecondary},
        {"zoom mark", ink, &KitColors::textSecondary},
    };
    for (const Palette* palette : {&Palette::darkDefault(), &Palette::lightDefault()}) {
        theme.setColors(KitColors::fromPalette(*palette));
        for (const Probe& probe : probes) {
            SCOPED_TRACE(probe.what);
            const QColor expected = theme.colors().*probe.field;
            const QColor seen = probe.seen();
            EXPECT_NEAR(seen.red(), expected.red(), 3) << palette->isDark();
            EXPECT_NEAR(seen.green(), expected.green(), 3) << palette->isDark();
            EXPECT_NEAR(seen.blue(), expected.blue(), 3) << palette->isDark();
        }
    }
    theme.setColors(before);
}

TEST_F(AvatarSheet, DragsAndZoomKeepThePictureOverTheSquare)
{
    // At zoom 1 the picture's height fills the 320 point square, so its width is 320 * 3000 / 2250
    // = 426.67. Half of the excess, 53.33, is the furthest it may move sideways, and it cannot
    // move up or down at all.
    open(halves({3000, 2250}));
    sheet->drag({-5000, 40});
    EXPECT_NEAR(sheet->offset().x(), -53.33, 0.01);
    EXPECT_EQ(sheet->offset().y(), 0);
    sheet->endDrag();
    // A new drag starts where the last one left the picture.
    sheet->drag({20, 0});
    EXPECT_NEAR(sheet->offset().x(), -33.33, 0.01);
    sheet->endDrag();

    sheet->setZoom(4);
    EXPECT_EQ(sheet->zoomSlider()->value(), sheet->zoomSlider()->maximum());
    sheet->drag({-5000, -5000});
    // At zoom 4 the picture is 1280 points high, so it may move (1280 - 320) / 2 = 480 either way.
    EXPECT_NEAR(sheet->offset().y(), -480, 0.01);
    sheet->endDrag();
    sheet->zoomSlider()->setValue(sheet->zoomSlider()->minimum());
    EXPECT_EQ(sheet->zoom(), 1);
    // Zooming out shrinks the room to move, so the offset left by the drag at zoom 4 is pulled
    // back to the limits of zoom 1.
    EXPECT_NEAR(sheet->offset().x(), -53.33, 0.01);
    EXPECT_EQ(sheet->offset().y(), 0);

    // A mouse that moves less than 10 points moves nothing.
    const QPointF before = sheet->offset();
    QWidget* area = sheet->area();
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(160, 160));
    QTest::mouseMove(area, QPoint(166, 160));
    EXPECT_EQ(sheet->offset(), before);
    QTest::mouseMove(area, QPoint(190, 160));
    // Once past the threshold the whole way from the press counts, 190 - 160 = 30, and not just
    // the part beyond 10.
    EXPECT_NEAR(sheet->offset().x(), before.x() + 30, 0.01);
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(190, 160));
}

TEST_F(AvatarSheet, EscapeAndCancelHandNothingAndTheSheetStaysForItsPresenter)
{
    open(halves({800, 600}));
    EXPECT_EQ(test::systemStyledButtons(*sheet), QStringList{});
    EXPECT_TRUE(sheet->doneButton()->isDefault());
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    sheet->cancelButton()->click();
    // Escape and the button each answer at once, without a wait, and neither stops the sheet from
    // answering again.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[0]);
    EXPECT_FALSE(results[1]);
    EXPECT_TRUE(sheet->isVisible());

    // A small picture is never enlarged.
    sheet->doneButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.size() == 3; }, 10000));
    ASSERT_TRUE(results[2]);
    // The shorter side, 600, sets the square; being under 1000 it is kept as it is.
    EXPECT_EQ(QImage(*results[2]).size(), QSize(600, 600));
}

} // namespace qelt
