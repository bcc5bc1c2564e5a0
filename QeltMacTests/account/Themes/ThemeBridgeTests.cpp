/*
 * Checks how a theme choice and a text scale travel through ThemeBridge into signals, the
 * application's palette and its fonts, and how the system's light or dark preference is read. The
 * fixture joins a controller and a scale setting to one bridge, and the tests change those two and
 * look at what the bridge gives out. The last two tests draw real widgets and compare pixels,
 * since a correct palette entry does not prove that a style uses it. They set the look before
 * making the widgets, so that these start with its palette.
 */
#include "Settings/UserDefaults.h"
#include "Shell/SystemColorScheme.h"
#include "Shell/TextScaleSetting.h"
#include "Shell/ThemeBridge.h"
#include "Themes/ThemeController.h"

#include <QtDBus/QDBusVariant>
#include <QtGui/QFontInfo>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtTest/QTest>
#include <QtTest/QSignalSpy>
#include <gtest/gtest.h>

using namespace qelt;

namespace {
// The bridge takes the controller and the scale, so it comes last. The lambda reads systemDark at
// the time of the call, so a test changes the system's answer by setting the field.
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
    // The spies start after the first application, so whatever it emits is not counted.
    QSignalSpy colors(&f.bridge, &ThemeBridge::colorsChanged);
    QSignalSpy scales(&f.bridge, &ThemeBridge::textScaleChanged);
    // System mode with systemDark false gives the light palette already in use, so there is
    // nothing new to publish.
    f.theme.setAppearanceKind(ThemeMode::system); // appearance again, same palette
    EXPECT_EQ(colors.count(), 0);
    f.theme.setAppearanceKind(ThemeMode::dark);
    EXPECT_EQ(colors.count(), 1);
    EXPECT_EQ(f.bridge.colors(), QeltColors::fromPalette(Palette::darkDefault()));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), toQColor(Palette::darkDefault().background));
    f.scale.set(1.3);
    EXPECT_EQ(scales.count(), 1);
    EXPECT_EQ(colors.count(), 1);
    // 14 × 1.3 × 0.75 is 13.65 points.
    EXPECT_DOUBLE_EQ(QApplication::font().pointSizeF(), 14 * 1.3 * 0.75);
}

TEST(ThemeBridge, LeavesTheSchemeToTheSystemOnlyInSystemMode)
{
    Fixture f;
    EXPECT_EQ(f.bridge.preferredColorScheme(), std::nullopt);
    f.systemDark = true;
    // The system is now dark, yet no scheme is forced: the answer depends on the chosen mode, not
    // on the palette that results.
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
    // Body text is 14 before scaling: 14 × 1.15 = 16.1, and 16.1 × 0.75 = 12.075 points.
    EXPECT_DOUBLE_EQ(body.pointSizeF(), 16.1 * 0.75);
    EXPECT_EQ(body.families().value(0), QStringLiteral("Noto Sans"));
    EXPECT_TRUE(body.families().contains(QStringLiteral("Noto Color Emoji")));
    EXPECT_EQ(f.bridge.font(TextStyle::headline).weight(), QFont::DemiBold);
    // A weight passed by the caller wins over the style's own, which is demi-bold for a headline.
    EXPECT_EQ(f.bridge.font(TextStyle::headline, FontWeight::regular).weight(), QFont::Normal);
    // A bare size is scaled as well: 20 × 1.15 = 23, or 17.25 points.
    EXPECT_DOUBLE_EQ(f.bridge.font(20).pointSizeF(), 23 * 0.75);
    EXPECT_EQ(f.bridge.font(12, FontWeight::regular, FontDesign::monospaced).families().value(0),
              QStringLiteral("Noto Sans Mono"));
}

TEST(SystemColorScheme, ReadsThePortalValueInAnyWrapping)
{
    // D-Bus can put a variant inside a variant, so the reader has to unwrap to any depth. Unknown
    // numbers, a string "1" and an empty value give no answer rather than light.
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

namespace {

// The farthest a pixel of the row lies from the row's own background (its right end).
int inkDistance(const QImage& image, const QRect& row)
{
    // The sample is taken near the right end at mid-height, so the text must not reach that far.
    const QColor background = image.pixelColor(row.right() - 2, row.center().y());
    int farthest = 0;
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = row.left(); x < row.right() - 4; ++x) {
            const QColor c = image.pixelColor(x, y);
            // The distance is the sum of the three channel differences, from 0 to 765: grey 200 on
            // white gives 3 × 55 = 165.
            farthest = std::max(farthest, std::abs(c.red() - background.red()) + std::abs(c.green() - background.green())
                                              + std::abs(c.blue() - background.blue()));
        }
    return farthest;
}

} // namespace

// A disabled menu item ("Звонок" with no call, "Проверить обновления…" while checking)
// is drawn fainter than an enabled one, in both looks.
TEST(ThemeBridge, DisabledMenuItemsLookDisabled)
{
    Fixture f;
    f.bridge.applyToApplication();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        f.theme.setAppearanceKind(dark ? ThemeMode::dark : ThemeMode::light);
        QMenu menu;
        // Both items have the same words, so their glyphs match and the colour alone makes the
        // difference.
        QAction* on = menu.addAction(QStringLiteral("Завершить звонок"));
        QAction* off = menu.addAction(QStringLiteral("Завершить звонок"));
        off->setEnabled(false);
        menu.popup(QPoint(10, 10));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
        const QImage shot = menu.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Action rectangles are in logical pixels and the image in device pixels. At a ratio of 2,
        // a row 150 by 20 at y 10 becomes 300 by 40 at y 20.
        const qreal dpr = shot.devicePixelRatio();
        const auto scaled = [dpr](const QRect& r) {
            return QRect(QPoint(int(r.left() * dpr), int(r.top() * dpr)), QSize(int(r.width() * dpr), int(r.height() * dpr)));
        };
        const int enabled = inkDistance(shot, scaled(menu.actionGeometry(on)));
        const int disabled = inkDistance(shot, scaled(menu.actionGeometry(off)));
        // The floor proves that text was drawn at all before the two rows are compared.
        EXPECT_GT(enabled, 200);
        // Whole-number form of "under 70 %": with enabled at 600, disabled must stay below 420.
        EXPECT_LT(disabled * 10, enabled * 7) << "enabled " << enabled << ", disabled " << disabled;
        menu.close();
    }
}

// A field's prompt ("Вариант 1", "фамилия до замужества") is fainter than the same words
// typed and than a secondary label beside it, in both looks.
TEST(ThemeBridge, PlaceholdersAreFainterThanTextAndLabels)
{
    Fixture f;
    f.bridge.applyToApplication();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        f.theme.setAppearanceKind(dark ? ThemeMode::dark : ThemeMode::light);
        const QString words = QStringLiteral("Вариант 1");
        const auto ink = [](QWidget& widget) {
            widget.resize(200, 30);
            const QImage shot = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
            // Four pixels are cut from the top and the bottom, so the widget's edges do not count
            // as ink.
            return inkDistance(shot, QRect(QPoint(0, 4), QSize(shot.width(), shot.height() - 8)));
        };
        QLineEdit prompt;
        prompt.setFrame(false);
        prompt.setPlaceholderText(words);
        QLineEdit typed;
        typed.setFrame(false);
        typed.setText(words);
        QLabel label(words);
        label.setAutoFillBackground(true);
        // The label is painted on the same Base colour as the fields, so the three distances are
        // measured from one ground.
        QPalette secondary = label.palette();
        secondary.setColor(QPalette::Window, QApplication::palette().color(QPalette::Base));
        secondary.setColor(QPalette::WindowText, toQColor(f.bridge.colors().textSecondary));
        label.setPalette(secondary);
        const int placeholder = ink(prompt), text = ink(typed), secondaryLabel = ink(label);
        EXPECT_GT(placeholder, 60);
        // The prompt must stay under 80 % of the label's distance and under 60 % of the typed
        // text's, while the floor of 60 keeps it visible.
        EXPECT_LT(placeholder * 10, secondaryLabel * 8) << placeholder << " against " << secondaryLabel;
        EXPECT_LT(placeholder * 10, text * 6) << placeholder << " against " << text;
    }
}

