/*
 * Checks how a sheet that previews one picture resolves its address, fits the picture, reports
 * loading or failure, and closes. The sheet fetches through a shared current image source, so a
 * test installs its own source first, then builds the sheet, and answers the held request by hand
 * to move the sheet on. Address resolving and fitting are static functions, checked from tables
 * without a widget.
 */
#include "ChatInfo/ImagePreviewSheet.h"

#include "Api/AppConfig.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/UserAvatar.h"

#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace qelt {
namespace {

// An image pipeline whose answers the test gives.
class HeldImages final : public KitImageSource {
public:
    // Registers itself as the current source, so it has to be declared before the sheet whose
    // request it should catch. Locals are destroyed in reverse order, so the sheets go before the
    // source is cleared.
    HeldImages() { KitImageSource::setCurrent(this); }
    ~HeldImages() override { KitImageSource::setCurrent(nullptr); }
    void load(const QUrl& url, QObject*, std::function<void(const QImage&)> deliver) override
    {
        // The address and its callback get the same index, so pending[1] answers asked[1]. Nothing
        // is delivered here, which keeps a sheet loading until the test calls the callback.
        asked.push_back(url);
        pending.push_back(std::move(deliver));
    }
    std::vector<QUrl> asked;
    std::vector<std::function<void(const QImage&)>> pending;
};

QImage filled(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(200, 30, 30));
    return image;
}

TEST(ImagePreviewSheet, AFullAddressIsUsedAsItIsAndAPathFollowsTheBaseAddress)
{
    const QString base = AppConfig::apiBaseURL();
    struct Case {
        std::optional<QString> url;
        std::optional<QString> expected;
    };
    // The last case starts with the letters http but has neither a full scheme nor a leading
    // slash, so it must resolve to nothing.
    const Case cases[] = {
        {QStringLiteral("http://img.example/a.png"), QStringLiteral("http://img.example/a.png")},
        {QStringLiteral("https://img.example/a.png"), QStringLiteral("https://img.example/a.png")},
        {QStringLiteral("/uploads/avatars/g1.png"), base + QStringLiteral("/uploads/avatars/g1.png")},
        {QString(), std::nullopt},
        {std::nullopt, std::nullopt},
        {QStringLiteral("httpnothing"), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto resolved = ImagePreviewSheet::resolved(c.url);
        EXPECT_EQ(resolved ? std::optional<QString>(resolved->toString()) : std::nullopt, c.expected)
            << c.url.value_or(QStringLiteral("<none>")).toStdString();
    }
}

TEST(ImagePreviewSheet, FitsThePictureCentredWithItsAspectKept)
{
    const QRectF area(0, 0, 520, 500);
    struct Case {
        QSizeF picture;
        QRectF expected;
    };
    // The scale is the smaller of the two side ratios: for 1040 by 500 it is min(520/1040,
    // 500/500) = 0.5, which gives 520 by 250 with (500 - 250) / 2 = 125 above.
    const Case cases[] = {
        {{52, 50}, {0, 0, 520, 500}},        // small: scaled up
        {{1040, 500}, {0, 125, 520, 250}},   // wide: bands above and below
        {{250, 1000}, {197.5, 0, 125, 500}}, // tall: bands left and right
        {{0, 0}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImagePreviewArea::fitted(c.picture, area), c.expected) << c.picture.width();
}

TEST(ImagePreviewSheet, ShowsASpinnerThenThePictureOrSaysThatItFailed)
{
    HeldImages images;
    bool closed = false;
    ImagePreviewSheet sheet(QStringLiteral("/uploads/p.png"), QStringLiteral("Дача"), [&] { closed = true; });
    sheet.show();
    ASSERT_TRUE(sheet.area());
    ASSERT_EQ(images.asked.size(), 1u);
    EXPECT_EQ(images.asked[0].toString(), AppConfig::apiBaseURL() + QStringLiteral("/uploads/p.png"));
    auto* busy = sheet.findChild<KitSpinner*>(QStringLiteral("previewBusy"));
    auto* failed = sheet.findChild<QLabel*>(QStringLiteral("previewFailed"));
    ASSERT_TRUE(busy && failed);
    EXPECT_EQ(sheet.area()->state(), ImagePreviewArea::State::loading);
    EXPECT_TRUE(busy->isVisible());
    EXPECT_TRUE(busy->isSpinning());
    EXPECT_EQ(busy->size(), QSize(20, 20));
    EXPECT_LE((busy->geometry().center() - sheet.area()->rect().center()).manhattanLength(), 1);
    EXPECT_FALSE(failed->isVisible());

    // Ten times wider than high, the picture fills the width and leaves bands: at 520 wide it is
    // only 52 high, so the pixel checked at y = 2 lies outside it.
    images.pending[0](filled(1000, 100));
    EXPECT_EQ(sheet.area()->state(), ImagePreviewArea::State::shown);
    EXPECT_FALSE(busy->isVisible());
    EXPECT_FALSE(busy->isSpinning());
    const QImage shot = sheet.area()->grab().toImage();
    const QPoint middle(shot.width() / 2, shot.height() / 2);
    EXPECT_EQ(shot.pixelColor(middle), QColor(200, 30, 30));
    EXPECT_NE(shot.pixelColor(middle.x(), 2), QColor(200, 30, 30)); // the band above a wide picture

    // A picture that cannot be had says so instead of spinning for ever.
    ImagePreviewSheet broken(QStringLiteral("https://img.example/gone.png"), QStringLiteral("Дача"), [] {});
    broken.show();
    // Both sheets share one source, so the second sheet's request is at index 1. A null image
    // stands for a failed load.
    images.pending.at(1)(QImage());
    EXPECT_EQ(broken.area()->state(), ImagePreviewArea::State::failed);
    auto* brokenFailed = broken.findChild<QLabel*>(QStringLiteral("previewFailed"));
    ASSERT_TRUE(brokenFailed);
    EXPECT_TRUE(brokenFailed->isVisible());
    EXPECT_EQ(brokenFailed->text(), QStringLiteral("Не удалось загрузить фото"));
    EXPECT_FALSE(broken.findChild<KitSpinner*>(QStringLiteral("previewBusy"))->isVisible());
    EXPECT_FALSE(closed);
}

TEST(ImagePreviewSheet, WithoutAnAddressOnlyTheHeaderShowsInTheMiddle)
{
    HeldImages images;
    ImagePreviewSheet sheet(QString(), QStringLiteral("<b>Дача</b>"), [] {});
    sheet.show();
    EXPECT_FALSE(sheet.area());
    EXPECT_TRUE(images.asked.empty());
    EXPECT_EQ(sheet.size(), QSize(520, 560));
    auto* title = sheet.findChild<QLabel*>(QStringLiteral("sheetTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_NEAR(title->mapTo(&sheet, title->rect().center()).y(), 280, 4);
}

TEST(ImagePreviewSheet, DoneAndEscapeAskThePresenterAndTheCloseControlClosesInAnyCase)
{
    HeldImages images;
    int closes = 0;
    // The callback only counts and hides nothing, so the button and Escape leave the sheet visible
    // with two calls counted. Closing the window makes the third call and hides the sheet all the
    // same.
    ImagePreviewSheet sheet(std::nullopt, QStringLiteral("Дача"), [&] { ++closes; });
    sheet.show();
    QTest::mouseClick(sheet.doneButton(), Qt::LeftButton);
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_TRUE(sheet.isVisible());
    // As a quit closes it: a refused close kept the program running.
    sheet.windowHandle()->close();
    EXPECT_EQ(closes, 3);
    EXPECT_FALSE(sheet.isVisible());
}

} // namespace
} // namespace qelt
