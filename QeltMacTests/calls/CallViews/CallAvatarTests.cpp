/*
 * Checks how an avatar turns a name and an optional picture address into initials, a font size, an
 * image request and finally pixels. The pure calculations are tested on plain CallAvatar values,
 * and loading and drawing on a CallAvatarWidget rendered to an image. Image requests go to a
 * RecordingImages object, which lists the requested addresses and holds the latest reply callback,
 * so a test decides when and with what a load ends. It has to be alive before the widget, whose
 * constructor may already ask for a picture. The text scale belongs to the shared theme, so the
 * test that changes it puts it back.
 */
#include "CallViews/CallAvatar.h"

#include "TransparentShot.h"

#include "RecordingImages.h"
#include "Harness/InkHeight.h"

#include "Api/AppConfig.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QAccessible>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

using namespace qelt;

namespace {

// Radius 30 and two letters are the baseline behind the numbers below: a 60 by 60 widget centred
// on (30, 30), with letters at most 42 wide.
CallAvatar avatar(std::optional<QString> url, QString name = QStringLiteral("Анна Петрова"))
{
    return {std::move(url), std::move(name), 30, QColor(159, 143, 214), 2};
}

QImage shot(QWidget& widget)
{
    return test::transparentShot(widget);
}

} // namespace

TEST(CallAvatar, InitialsWithOneOrTwoLetters)
{
    struct Row {
        const char* name;
        int letters;
        const char* initials;
    };
    // A letter count of 0 still yields one letter, words past the count are ignored, and a name
    // with nothing left after trimming becomes a question mark.
    const Row rows[] = {
        {"Анна Петрова", 2, "АП"},
        {"Анна Петрова", 1, "А"},
        {"Анна Петрова Сидорова", 2, "АП"},
        {"анна", 0, "А"},
        {"   ", 2, "?"},
        {" \n\t ", 1, "?"},
        {"", 1, "?"},
        {"\n  ёлка палка", 1, "Ё"},
        // A whole character, not half of it: a letter outside the basic plane, an accent.
        {"𝔄bc", 1, "𝔄"},
        {"e\u0301va", 1, "E\u0301"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CallAvatar::initials(QString::fromUtf8(row.name), row.letters), QString::fromUtf8(row.initials))
            << row.name << " " << row.letters;
    // The name is trimmed of white space and line breaks only: a byte order mark is text.
    const QString mark(QChar(0xFEFF));
    EXPECT_EQ(CallAvatar::initials(QStringLiteral(" ") + mark + QStringLiteral("Анна"), 1), mark);
    EXPECT_EQ(CallAvatar::initials(mark, 1), mark);
}

TEST(CallAvatar, PicturesComeFromTheServerOnlyAndNoAddressLoadsNothing)
{
    const QString base = AppConfig::apiBaseURL();
    struct Row {
        std::optional<QString> url;
        std::optional<QString> loaded;
    };
    // A path starting with one slash is joined to the base address. Two slashes name another host,
    // so testing for a leading slash alone would let the last row through.
    const Row rows[] = {
        {base + "/uploads/a.jpg", base + "/uploads/a.jpg"},
        {QStringLiteral("/uploads/b.jpg"), base + "/uploads/b.jpg"},
        {std::nullopt, std::nullopt},
        {QString(), std::nullopt},
        // Another host is never asked: the caller chose the address.
        {QStringLiteral("https://tracker.example.net/pixel.png"), std::nullopt},
        {QStringLiteral("file:///etc/passwd"), std::nullopt},
        {QStringLiteral("//tracker.example.net/pixel.png"), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url.value_or("<none>").toStdString());
        // A new recorder for each row keeps the count at that row's own requests.
        test::RecordingImages images;
        CallAvatarWidget widget(avatar(row.url));
        if (row.loaded) {
            ASSERT_EQ(images.urls.size(), 1);
            EXPECT_EQ(images.urls.first(), QUrl(*row.loaded));
        } else {
            EXPECT_TRUE(images.urls.isEmpty());
        }
        // Holds for accepted addresses too, since the recorded request has not been answered yet.
        EXPECT_FALSE(widget.showsPicture());
    }
}

TEST(CallAvatar, AnAddressLearntLaterSwapsTheInitialsForThePictureAndAFailureKeepsThem)
{
    test::RecordingImages images;
    CallAvatarWidget widget(avatar(std::nullopt));
    EXPECT_EQ(widget.size(), QSize(60, 60));
    const QImage initials = shot(widget);
    // This pixel is 24 left of the centre: inside the disc, but left of the letters, whose 42 wide
    // box starts at x = 9.
    EXPECT_EQ(QColor(initials.pixel(6, 30)).rgb(), QColor(159, 143, 214).rgb()) << "the disc";
    EXPECT_EQ(qAlpha(initials.pixel(1, 1)), 0) << "outside the circle";

    widget.setURL(QStringLiteral("/uploads/late.jpg"));
    ASSERT_EQ(images.urls.size(), 1);
    EXPECT_EQ(shot(widget), initials) << "the placeholder stays while it loads";
    // Filling the 60 by 60 square scales 80 by 40 to 120 by 60 and crops the sides. Fitting it
    // whole would give 60 by 30, leaving row 3 without red.
    QImage red(80, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    images.pending(red);
    ASSERT_TRUE(widget.showsPicture());
    const QImage picture = shot(widget);
    EXPECT_EQ(QColor(picture.pixel(30, 3)).rgb(), QColor(Qt::red).rgb()) << "scaled to fill the square";
    EXPECT_EQ(qAlpha(picture.pixel(1, 1)), 0) << "clipped to the circle";

    widget.setURL(QStringLiteral("/uploads/broken.jpg"));
    // A null image is how a failed load is reported; the earlier red picture must not linger
    // either.
    images.pending(QImage());
    EXPECT_FALSE(widget.showsPicture());
    EXPECT_EQ(shot(widget), initials);

    // An answer for an address given up since does not land.
    widget.setURL(QStringLiteral("/uploads/first.jpg"));
    // The callback is copied so that it can still be called after the address is cleared. It
    // delivers a valid image, so only its being out of date can keep it off the widget.
    auto first = images.pending;
    widget.setURL(std::nullopt);
    first(red);
    EXPECT_FALSE(widget.showsPicture());
}

TEST(CallAvatar, InitialsAreFittedIntoTheInsetBoxAndTheAvatarIsNoElement)
{
    CallAvatar two = avatar(std::nullopt);
    EXPECT_DOUBLE_EQ(two.letterPixelSize(), 21.6) << "radius 30, two letters";
    CallAvatar one = two;
    one.letters = 1;
    one.name = QStringLiteral("И");
    EXPECT_DOUBLE_EQ(one.letterPixelSize(), 30);

    CallAvatar wide = two;
    wide.name = QStringLiteral("Ш Щ");
    wide.radius = 10;
    wide.letters = 2;
    const double size = wide.letterPixelSize();
    EXPECT_LE(size, 7.2);
    EXPECT_GE(size, 3.6);
    // At 3.6, half the nominal 7.2, shrinking stops even if the text is still too wide, so the
    // width limit is checked only above that floor.
    if (size > 3.6) {
        EXPECT_LE(QFontMetricsF(KitFonts::font(size, QFont::DemiBold)).horizontalAdvance(QStringLiteral("ШЩ")), 14.0);
    }

    CallAvatarWidget widget(two);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&widget);
    ASSERT_NE(element, nullptr);
    EXPECT_TRUE(element->state().invisible);
}

// The initials are set in the system font: they grow with the text scale, and the fit
// still keeps them inside the circle.
TEST(CallAvatar, InitialsFollowTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    // Restored on the last line. The checks in this test are EXPECT, which carry on after a
    // failure, so the restore is still reached.
    const double before = theme.textScale();
    struct Case {
        int letters;
        QString name;
        double scale;
        double nominal;
    };
    const Case cases[] = {
        {1, QStringLiteral("И"), 1.0, 30},
        {1, QStringLiteral("И"), 1.5, 45},
        {2, QStringLiteral("Анна Петрова"), 1.0, 21.6},
        {2, QStringLiteral("Анна Петрова"), 1.5, 32.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        theme.setTextScale(c.scale);
        CallAvatar a = avatar(std::nullopt, c.name);
        a.letters = c.letters;
        const double size = a.letterPixelSize();
        EXPECT_LE(size, c.nominal + 1e-9);
        // Also catches a scale that is ignored: at 1.5 two letters must exceed 24.3, which an
        // unscaled 21.6 does not.
        EXPECT_GT(size, c.nominal * 0.75) << "set at the scaled size, fitted only as far as needed";
        // The limit follows the radius, not the text scale, so it is 42 in all four cases.
        EXPECT_LE(QFontMetricsF(KitFonts::font(size, QFont::DemiBold)).horizontalAdvance(a.initials()), 42.0);
    }

    // The widget draws again at the new scale: its letters' ink grows.
    CallAvatarWidget widget(avatar(std::nullopt));
    widget.show();
    // Counts rows holding opaque, nearly white pixels, which leaves out the coloured disc and the
    // transparent corners.
    const auto letterRows = [&] {
        const QImage image = shot(widget);
        return test::inkedRows(image.rect(), [&](int x, int y) {
            const QColor c = image.pixelColor(x, y);
            return c.alpha() == 255 && test::nearColour(c, Qt::white);
        });
    };
    // The loop above left the scale at 1.5, so the small measurement needs it set back first. One
    // widget serves both shots, so the growth comes from redrawing and not from constructing it
    // anew.
    theme.setTextScale(1.0);
    const int small = letterRows();
    theme.setTextScale(1.5);
    const int large = letterRows();
    EXPECT_GT(small, 0);
    EXPECT_GT(large, small);
    theme.setTextScale(before);
}
