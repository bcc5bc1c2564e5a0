#include "ChatMedia/ComposerAttachmentsMenu.h"

#include "ViewKit/ViewTheme.h"

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <gtest/gtest.h>

using namespace qelt;

namespace {

bool holds(const QImage& image, const QColor& color)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).rgb() == color.rgb())
                return true;
    return false;
}

// The width of the part of the image in that colour.
int widthIn(const QImage& image, const QColor& color)
{
    int left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).rgb() == color.rgb()) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return right < left ? 0 : right - left + 1;
}

} // namespace

// Each tile's symbol is in its system colour, in the variant of the theme in force, also
// after the theme changes under an open menu.
TEST(ComposerAttachmentsMenu, EachSymbolIsInItsSystemColourOfTheThemeInForce)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    theme.setColors(KitColors::fromPalette(Palette::lightDefault()));
    QWidget window;
    window.resize(500, 300);
    const auto nothing = [] {};
    ComposerAttachmentsMenu* menu = new ComposerAttachmentsMenu({nothing, nothing, nothing, nothing}, &window);
    menu->adjustSize();
    using E = ComposerAttachmentsMenu::Entry;
    struct Case {
        E entry;
        QColor light;
        QColor dark;
    };
    const Case cases[] = {
        {E::gallery, QColor(175, 82, 222), QColor(191, 90, 242)},
        {E::camera, QColor(255, 45, 85), QColor(255, 55, 95)},
        {E::file, QColor(0, 122, 255), QColor(10, 132, 255)},
        {E::contact, QColor(255, 149, 0), QColor(255, 159, 10)},
    };
    for (const bool dark : {false, true}) {
        theme.setColors(KitColors::fromPalette(dark ? Palette::darkDefault() : Palette::lightDefault()));
        for (const Case& c : cases) {
            const QString name = ComposerAttachmentsMenu::title(c.entry) + QLatin1String(dark ? ", dark" : ", light");
            SCOPED_TRACE(name.toStdString());
            ComposerAttachmentTile* tile = menu->tile(c.entry);
            ASSERT_TRUE(tile);
            const QImage image = tile->grab().toImage();
            EXPECT_TRUE(holds(image, dark ? c.dark : c.light));
            EXPECT_FALSE(holds(image, dark ? c.light : c.dark));
        }
    }
    theme.setColors(before);
}

// The symbol is a system symbol of 21 points: it grows with the text scale, as the title does.
TEST(ComposerAttachmentsMenu, TheSymbolFollowsTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    const double scale = theme.textScale();
    theme.setColors(KitColors::fromPalette(Palette::lightDefault()));
    const QColor blue(0, 122, 255);
    const auto symbolWidth = [&](double textScale) {
        theme.setTextScale(textScale);
        ComposerAttachmentTile tile(QStringLiteral("doc.fill"), SystemColor::blue, ComposerAttachmentsMenu::fileText);
        tile.resize(tile.sizeHint());
        return widthIn(tile.grab().toImage(), blue);
    };
    const int usual = symbolWidth(1.0);
    const int large = symbolWidth(1.5);
    theme.setTextScale(scale);
    theme.setColors(before);
    EXPECT_GT(usual, 12);
    EXPECT_GE(large, usual * 4 / 3);
}

// A plain button: a tile held down looks as it does at rest, and as it does under the pointer.
TEST(ComposerAttachmentsMenu, APressedTileAddsNothingToItsLook)
{
    ComposerAttachmentTile tile(QStringLiteral("doc.fill"), SystemColor::blue, ComposerAttachmentsMenu::fileText);
    tile.resize(tile.sizeHint());
    for (const bool under : {false, true}) {
        SCOPED_TRACE(under);
        tile.setAttribute(Qt::WA_UnderMouse, under);
        tile.setDown(false);
        const QImage rest = tile.grab().toImage();
        tile.setDown(true);
        EXPECT_EQ(tile.grab().toImage(), rest);
    }
}
