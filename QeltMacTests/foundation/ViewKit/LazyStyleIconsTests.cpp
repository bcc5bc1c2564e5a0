#include "ViewKit/LazyStyleIcons.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <type_traits>

using namespace qelt;

namespace {

// The base style, counting the icons it is asked for.
class CountingStyle final : public QProxyStyle {
public:
    CountingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override
    {
        ++asked[icon];
        return QProxyStyle::standardIcon(icon, option, widget);
    }
    mutable QHash<int, int> asked;
};

QImage pictureOf(const QIcon& icon) { return icon.pixmap(QSize(16, 16)).toImage(); }

} // namespace

// The overflow arrow is read when it is first drawn, not when a menu bar's button takes it, and
// it is the base style's picture; the other icons come from the base at once.
TEST(LazyStyleIcons, TheOverflowArrowsAreReadWhenFirstDrawnAndLookAsTheBaseStylesDo)
{
    auto* base = new CountingStyle;
    LazyStyleIcons style(base);
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const QStyle::StandardPixmap which :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        SCOPED_TRACE(int(which));
        ASSERT_TRUE(LazyStyleIcons::deferred(which));
        const QIcon icon = style.standardIcon(which);
        QToolButton button;
        button.setIcon(icon);
        button.sizeHint();
        EXPECT_FALSE(icon.isNull());
        EXPECT_EQ(base->asked.value(which), 0) << "read before it was drawn";

        const QImage drawn = pictureOf(icon);
        EXPECT_EQ(base->asked.value(which), 1);
        EXPECT_FALSE(drawn.isNull());
        EXPECT_EQ(drawn, pictureOf(fusion->standardIcon(which)));
        pictureOf(icon);
        EXPECT_EQ(base->asked.value(which), 1) << "read once";
    }

    EXPECT_FALSE(LazyStyleIcons::deferred(QStyle::SP_DialogOkButton));
    const QIcon ok = style.standardIcon(QStyle::SP_DialogOkButton);
    EXPECT_EQ(base->asked.value(QStyle::SP_DialogOkButton), 1);
    EXPECT_EQ(pictureOf(ok), pictureOf(fusion->standardIcon(QStyle::SP_DialogOkButton)));
}

namespace {

QPalette markPalette(bool dark)
{
    QPalette palette;
    const QColor window = dark ? QColor(0x0b, 0x14, 0x18) : QColor(0xf2, 0xf2, 0xf7);
    const QColor text = dark ? QColor(0xf5, 0xf5, 0xf5) : QColor(0x11, 0x11, 0x11);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Base, dark ? QColor(0x14, 0x1d, 0x22) : Qt::white);
        palette.setColor(group, QPalette::Button, window);
    }
    return palette;
}

// The unchecked mark as the style draws it, and how far its most distinct pixel stands
// from the window behind it.
template<typename Button>
std::pair<QImage, int> drawnMark(QStyle& style, bool dark)
{
    Button button;
    button.setStyle(&style);
    button.setPalette(markPalette(dark));
    button.setAutoFillBackground(true);
    button.resize(120, 30);
    const QImage image = button.grab().toImage();
    QStyleOptionButton option;
    option.initFrom(&button);
    const QStyle::SubElement indicator = std::is_same_v<Button, QRadioButton> ? QStyle::SE_RadioButtonIndicator
                                                                             : QStyle::SE_CheckBoxIndicator;
    const QRect mark = style.subElementRect(indicator, &option, &button);
    const int window = markPalette(dark).color(QPalette::Window).lightness();
    int most = 0;
    for (int y = mark.top(); y <= mark.bottom(); ++y)
        for (int x = mark.left(); x <= mark.right(); ++x)
            most = std::max(most, std::abs(image.pixelColor(x, y).lightness() - window));
    return {image, most};
}

} // namespace

// The radio and check marks stand out of a dark window as of a light one; on a light
// palette they are the base style's, pixel for pixel.
TEST(LazyStyleIcons, TheMarksAreOutlinedOnADarkPaletteAsOnALightOne)
{
    LazyStyleIcons style(QStyleFactory::create(QStringLiteral("Fusion")));
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    const auto check = [&](auto kind) {
        using Button = typename decltype(kind)::type;
        const auto [light, lightContrast] = drawnMark<Button>(style, false);
        const auto [dark, darkContrast] = drawnMark<Button>(style, true);
        // Lightness steps out of 255; the base style alone gets 9 on the dark window.
        EXPECT_GE(lightContrast, 40);
        EXPECT_GE(darkContrast, 40);
        EXPECT_EQ(light, drawnMark<Button>(*fusion, false).first);
    };
    {
        SCOPED_TRACE("radio");
        check(std::type_identity<QRadioButton>{});
    }
    {
        SCOPED_TRACE("check box");
        check(std::type_identity<QCheckBox>{});
    }
}
