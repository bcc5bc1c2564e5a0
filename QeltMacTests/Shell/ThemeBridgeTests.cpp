/*
 * Checks how the bridge turns the theme and the text scale into application colours and fonts, and
 * how the system's dark setting is read. The theme and the scale are changed through their own
 * objects, and the bridge passes on the result by its signals, palette and fonts. The system
 * scheme is tested apart from it, on portal values and on plain palettes.
 */
#include "Settings/UserDefaults.h"
#include "Shell/SystemColorScheme.h"
#include "Shell/TextScaleSetting.h"
#include "Shell/ThemeBridge.h"
#include "Shell/ThemeController.h"

#include <QtDBus/QDBusVariant>
#include <QtGui/QFontInfo>
#include <QtWidgets/QApplication>
#include <QtTest/QSignalSpy>
#include <gtest/gtest.h>

using namespace qelt;

namespace {
// The order of the members matters: the theme's callback reads systemDark through this, the scale
// uses the defaults, and the bridge refers to both theme and scale. Each is made after what it
// needs and destroyed before it. A copy would leave the callback pointing at the first fixture.
struct Fixture {
    UserDefaults defaults{UserDefaults::inMemory};
    bool systemDark = false;
    ThemeController theme{Palette::lightDefault(), nullptr, nullptr, [this] { return systemDark; }};
    TextScaleSetting scale{defaults};
    ThemeBridge bridge{theme, scale};
};
} // namespace

TEST(ThemeBridge, PublishesOnlyRealChangesAndSetsTheApplicationPalette)
{
    Fixture f;
    f.bridge.applyToApplication();
    QSignalSpy colors(&f.bridge, &ThemeBridge::colorsChanged);
    QSignalSpy scales(&f.bridge, &ThemeBridge::textScaleChanged);
    f.theme.setAppearanceKind(ThemeMode::system); // appearance again, same palette
    EXPECT_EQ(colors.count(), 0);
    f.theme.setAppearanceKind(ThemeMode::dark);
    EXPECT_EQ(colors.count(), 1);
    EXPECT_EQ(f.bridge.colors(), QeltColors::fromPalette(Palette::darkDefault()));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), toQColor(Palette::darkDefault().background));
    f.scale.set(1.3);
    EXPECT_EQ(scales.count(), 1);
    // A new text scale must not announce colours again, so the count stays at the one from the
    // dark theme.
    EXPECT_EQ(colors.count(), 1);
    // 14 × 1.3 × 0.75 gives 13.65 points.
    EXPECT_DOUBLE_EQ(QApplication::font().pointSizeF(), 14 * 1.3 * 0.75);
}

TEST(ThemeBridge, LeavesTheSchemeToTheSystemOnlyInSystemMode)
{
    Fixture f;
    EXPECT_EQ(f.bridge.preferredColorScheme(), std::nullopt);
    f.systemDark = true;
    // Changing the flag tells nobody; the theme asks its callback again here. Even then system
    // mode names no scheme of its own.
    f.theme.refreshSystemDark();
    EXPECT_EQ(f.bridge.preferredColorScheme(), std::nullopt);
    f.theme.setAppearanceKind(ThemeMode::light);
    EXPECT_EQ(f.bridge.preferredColorScheme(), Palette::Mode::light);
    f.theme.setAppearanceKind(ThemeMode::dark);
    EXPECT_EQ(f.bridge.preferredColorScheme(), Palette::Mode::dark);
}

TEST(ThemeBridge, FontsScaleAndUseNotoSansWithEmoji)
{
    Fixture f;
    f.scale.set(1.15);
    const QFont body = f.bridge.font(TextStyle::body);
    // The body size 14 at scale 1.15 is 16.1, and 0.75 of that is 12.075 points.
    EXPECT_DOUBLE_EQ(body.pointSizeF(), 16.1 * 0.75);
    EXPECT_EQ(body.families().value(0), QStringLiteral("Noto Sans"));
    EXPECT_TRUE(body.families().contains(QStringLiteral("Noto Color Emoji")));
    EXPECT_EQ(f.bridge.font(TextStyle::headline).weight(), QFont::DemiBold);
    // A weight given by the caller wins over the style's own.
    EXPECT_EQ(f.bridge.font(TextStyle::headline, FontWeight::regular).weight(), QFont::Normal);
    // Plain sizes scale as the styles do: 20 × 1.15 = 23, which gives 17.25 points.
    EXPECT_DOUBLE_EQ(f.bridge.font(20).pointSizeF(), 23 * 0.75);
    EXPECT_EQ(f.bridge.font(12, FontWeight::regular, FontDesign::monospaced).families().value(0),
              QStringLiteral("Noto Sans Mono"));
}

TEST(SystemColorScheme, ReadsThePortalValueInAnyWrapping)
{
    // Puts a value inside a D-Bus variant; used twice, it makes the nested wrapping that must be
    // opened down to the number.
    const auto wrap = [](const QVariant& v) { return QVariant::fromValue(QDBusVariant(v)); };
    const struct {
        QVariant value;
        std::optional<bool> dark;
    } cases[] = {
        {QVariant(uint(1)), true},
        {QVariant(uint(2)), false},
        {QVariant(uint(0)), std::nullopt},
        {wrap(QVariant(uint(1))), true},
        {wrap(wrap(QVariant(uint(2)))), false},
        {QVariant(QStringLiteral("1")), std::nullopt},
        {QVariant(), std::nullopt},
        {QVariant(uint(7)), std::nullopt},
    };
    // Only the unsigned numbers 1 and 2 decide, as dark and light. Text that looks like a number,
    // no value and an unknown number all leave the choice open.
    for (const auto& c : cases)
        EXPECT_EQ(SystemColorScheme::darkFromPortalValue(c.value), c.dark) << c.value.typeName();
}

TEST(SystemColorScheme, FallsBackOnThePaletteLightness)
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    QPalette light;
    light.setColor(QPalette::Window, QColor(240, 240, 240));
    EXPECT_TRUE(SystemColorScheme::paletteLooksDark(dark));
    EXPECT_FALSE(SystemColorScheme::paletteLooksDark(light));
}
