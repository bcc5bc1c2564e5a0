#include "TreeForms/KinAvatar.h"

#include <QtGui/QAccessible>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

namespace qelt {

TEST(KinAvatar, PlaceholdersAreKeptPerGenderTenthOfASizeAndShape)
{
    struct Case {
        const char* gender;
        double size;
        bool square;
        const char* key;
    };
    for (const Case& c : {Case{"female", 52, false, "female|520|false"}, Case{"male", 44.04, true, "male|440|true"},
                          Case{"male", 44.0, true, "male|440|true"}, Case{"male", 44.05, true, "male|441|true"},
                          Case{"", 36, false, "|360|false"}})
        EXPECT_EQ(KinAvatar::placeholderKey(QString::fromUtf8(c.gender), c.size, c.square), QString::fromUtf8(c.key))
            << c.size;
    const QImage image = KinAvatar::placeholderImage(QStringLiteral("female"), 52, false);
    EXPECT_EQ(image.size(), QSize(104, 104)); // always twice the size
    // Sizes of one tenth share the picture.
    EXPECT_EQ(KinAvatar::placeholderImage(QStringLiteral("male"), 44.04, true).cacheKey(),
              KinAvatar::placeholderImage(QStringLiteral("male"), 44.0, true).cacheKey());
    EXPECT_TRUE(KinAvatar::placeholderImage(QStringLiteral("male"), 0, true).isNull());
}

TEST(KinAvatar, EachGenderHasItsFigureAndAnyOtherTextTheNeutralOne)
{
    const auto render = [](const QString& gender) {
        return KinAvatar::placeholderImage(gender, 50, false);
    };
    const QImage male = render(QStringLiteral("male"));
    const QImage female = render(QStringLiteral("female"));
    const QImage neutral = render(QStringLiteral("unspecified"));
    EXPECT_NE(male, female);
    EXPECT_NE(male, neutral);
    EXPECT_NE(female, neutral);
    // The comparison is exact: a capital letter is no woman's figure.
    EXPECT_EQ(render(QStringLiteral("Female")), neutral);
    EXPECT_EQ(render(QString()), neutral);
    // The tile is grey, the head dark; the corner outside the circle is clear.
    EXPECT_EQ(male.pixelColor(50, 6), QColor(0xCF, 0xCF, 0xCF));
    EXPECT_EQ(male.pixelColor(50, 37), QColor(0x2B, 0x2B, 0x2B));
    EXPECT_EQ(male.pixelColor(2, 2).alpha(), 0);
    // The woman's hair reaches beside the head where the man's tile shows.
    EXPECT_EQ(female.pixelColor(28, 50), QColor(0x2B, 0x2B, 0x2B));
    EXPECT_EQ(male.pixelColor(28, 50), QColor(0xCF, 0xCF, 0xCF));
}

TEST(KinAvatar, APhotoCoversItsBoxCentredAndColoursComeFromArgb)
{
    QImage photo(200, 100, QImage::Format_ARGB32_Premultiplied);
    photo.fill(Qt::red);
    for (int x = 0; x < 50; ++x)
        for (int y = 0; y < 100; ++y)
            photo.setPixelColor(x, y, Qt::blue); // the left quarter, cut off by the fill
    QImage canvas(50, 50, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.setClipRect(QRect(0, 0, 50, 50));
        KinAvatar::drawAspectFill(painter, photo, QRectF(0, 0, 50, 50));
    }
    // Drawn 100 x 50 at (-25, 0): the blue quarter lies just outside on the left.
    EXPECT_EQ(canvas.pixelColor(1, 25), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(48, 25), QColor(Qt::red));
    QImage empty;
    QPainter painter(&canvas);
    KinAvatar::drawAspectFill(painter, empty, QRectF(0, 0, 50, 50)); // draws nothing, no crash

    EXPECT_EQ(KinAvatar::colorFromArgb(0xFF2F6EA0), QColor(0x2F, 0x6E, 0xA0, 0xFF));
    EXPECT_EQ(KinAvatar::colorFromArgb(0x00FFFFFF).alpha(), 0);
}

TEST(KinAvatar, TheWidgetIsHiddenFromScreenReadersAndShowsThePlaceholderWithoutAPhoto)
{
    KinAvatar avatar(QStringLiteral("male"), std::nullopt, 36, false);
    EXPECT_EQ(avatar.size(), QSize(36, 36));
    EXPECT_TRUE(avatar.photo().isNull());
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&avatar);
    ASSERT_TRUE(element);
    EXPECT_TRUE(element->state().invisible);
    QImage shot(36, 36, QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    avatar.render(&shot);
    EXPECT_EQ(shot.pixelColor(18, 3).rgb(), QColor(0xCF, 0xCF, 0xCF).rgb());
}

} // namespace qelt
