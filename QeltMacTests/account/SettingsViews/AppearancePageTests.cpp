#include "SettingsViews/AppearancePage.h"
#include "Themes/ThemesModel.h"

#include "Account/AppearanceTexts.h"
#include "Account/CurrentUserSource.h"
#include "Api/APIError.h"
#include "Settings/UserDefaults.h"
#include "Shell/TextScaleSetting.h"
#include "Themes/ThemeController.h"
#include "Harness/InkHeight.h"
#include "Harness/TestTask.h"
#include "Support/SharedTask.h"
#include "Themes/ThemeAPI.h"
#include "ViewKit/HubKit.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/Toast.h"

#include <QtGui/QAccessible>
#include <QtWidgets/QToolTip>
#include <QtGui/QTextDocument>
#include <QtGui/QHelpEvent>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include "ViewKit/ViewTheme.h"
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTimeEdit>
#include <QtWidgets/QToolTip>
#include <QtGui/QPainter>
#include <gtest/gtest.h>

#include <deque>

using namespace qelt;
using qelt::test::runTask;

namespace {

ServerTheme theme(QString id, QString family, bool dark, bool isDefault = false)
{
    const QByteArray json = QStringLiteral(R"({"id":"%1","name":"%1","isDefault":%2,"isPreset":true,)"
                                           R"("palette":{"mode":"%3","family":"%4","primary":"#3A7BD5",)"
                                           R"("background":"%5","text":"#10213A"}})")
                                .arg(id, isDefault ? QStringLiteral("true") : QStringLiteral("false"),
                                     dark ? QStringLiteral("dark") : QStringLiteral("light"), family,
                                     dark ? QStringLiteral("#122237") : QStringLiteral("#F0F7FF"))
                                .toUtf8();
    return ServerTheme::fromJSON(JSONValue::fromData(json));
}

const QList<ServerTheme> twoFamilies{theme(u"sky"_qs, u"sky"_qs, false, true), theme(u"sky-night"_qs, u"sky"_qs, true),
                                     theme(u"sunset"_qs, u"sunset"_qs, false),
                                     theme(u"sunset-night"_qs, u"sunset"_qs, true)};

// The themes service: each fetch waits until the test answers it, in any order.
// Built in place and out of line: otherwise GCC takes the moved body for uninitialised.
[[gnu::noinline]] APIError busy()
{
    return APIError(APIError::Case(std::in_place_type<APIError::Http>, 503,
                                   JSONValue::object({{QStringLiteral("message"), JSONValue(u"Сервер занят"_qs)}})));
}

class ScriptedThemes final : public ThemeAPI {
public:
    struct Fetch {
        SharedTask gate;
        std::optional<QList<ServerTheme>> answer;
    };
    QCoro::Task<QList<ServerTheme>> fetchThemes() override
    {
        auto fetch = std::make_shared<Fetch>();
        fetches.push_back(fetch);
        co_await fetch->gate;
        if (!fetch->answer)
            throw busy();
        co_return *fetch->answer;
    }
    QCoro::Task<void> applyTheme(QString id) override
    {
        applied.push_back(id);
        co_await applyGate;
        if (refuseApply)
            throw std::runtime_error("offline");
    }
    std::optional<QList<ServerTheme>> savedThemes() override { return saved; }
    void answer(std::size_t i, std::optional<QList<ServerTheme>> list)
    {
        fetches.at(i)->answer = std::move(list);
        fetches.at(i)->gate.finish();
    }
    std::vector<std::shared_ptr<Fetch>> fetches;
    std::vector<QString> applied;
    SharedTask applyGate = SharedTask::finished();
    bool refuseApply = false;
    std::optional<QList<ServerTheme>> saved;
};

class FakeSession final : public CurrentUserSource {
public:
    std::optional<User> user() const override { return current; }
    void setUser(const User& user) override
    {
        current = user;
        ++installs;
    }
    std::optional<User> current;
    int installs = 0;
};

User person(QString id)
{
    User u;
    u.id = std::move(id);
    u.firstName = QStringLiteral("Анна");
    u.themeId = QStringLiteral("emerald");
    return u;
}

TEST(ThemesModel, ALaterLoadWinsAndAFailedReloadKeepsTheList)
{
    ScriptedThemes api;
    ThemeController controller(Palette::lightDefault(), &api, nullptr, [] { return false; });
    FakeSession session;
    ThemesModel model(api, controller, session);
    EXPECT_EQ(model.state().phase, ThemesModel::Phase::loading);
    auto first = model.load();
    auto second = model.load();
    ASSERT_EQ(api.fetches.size(), 2u);
    api.answer(1, twoFamilies);
    EXPECT_EQ(model.state().themes.size(), 4);
    api.answer(0, QList<ServerTheme>{}); // older: its list never comes back
    EXPECT_EQ(model.state().themes.size(), 4);
    auto third = model.load();
    api.answer(2, std::nullopt);
    EXPECT_EQ(model.state().phase, ThemesModel::Phase::loaded); // a reload's failure is silent
}

// Two first loads: the older one's list shows while the later one runs, whose failure is then a reload's.
TEST(ThemesModel, AnOvertakenFirstListShowsAndTheLaterFailureKeepsIt)
{
    ScriptedThemes api;
    ThemeController controller(Palette::lightDefault(), &api, nullptr, [] { return false; });
    FakeSession session;
    ThemesModel model(api, controller, session);
    auto first = model.load();
    auto second = model.load();
    ASSERT_EQ(api.fetches.size(), 2u);
    api.answer(0, twoFamilies);
    EXPECT_EQ(model.state().phase, ThemesModel::Phase::loaded);
    EXPECT_EQ(model.state().themes.size(), 4);
    api.answer(1, std::nullopt);
    EXPECT_EQ(model.state().phase, ThemesModel::Phase::loaded);
    EXPECT_EQ(model.state().themes.size(), 4);
}

TEST(ThemesModel, AFirstLoadsFailureIsWordedAndARememberedListShowsAtOnce)
{
    ScriptedThemes api;
    ThemeController controller(Palette::lightDefault(), &api, nullptr, [] { return false; });
    FakeSession session;
    ThemesModel model(api, controller, session);
    auto load = model.load();
    api.answer(0, std::nullopt);
    EXPECT_EQ(model.state().phase, ThemesModel::Phase::failed);
    EXPECT_EQ(model.state().message, QStringLiteral("Ошибка: Сервер занят"));

    ScriptedThemes remembered;
    remembered.saved = twoFamilies;
    ThemesModel shown(remembered, controller, session);
    EXPECT_EQ(shown.state().phase, ThemesModel::Phase::loaded);
    EXPECT_TRUE(shown.loadedOnce());
}

TEST(ThemesModel, AChoiceWritesTheThemeIntoItsOwnUserOnly)
{
    ScriptedThemes api;
    api.saved = twoFamilies;
    ThemeController controller(Palette::lightDefault(), &api, nullptr, [] { return false; });
    FakeSession session;
    ThemesModel model(api, controller, session);
    session.current = person(u"u1"_qs);
    const ThemeGroup sunset = ThemePairs::groups(twoFamilies)[1];

    EXPECT_EQ(runTask(model.apply(sunset)), std::nullopt);
    ASSERT_TRUE(session.current);
    EXPECT_EQ(session.current->themeId, QStringLiteral("sunset"));
    EXPECT_EQ(session.current->firstName, QStringLiteral("Анна")); // the rest of the record stays

    // Another account signs in while the server answers: nothing of the first reaches it.
    api.applyGate = SharedTask();
    auto choosing = model.apply(ThemePairs::groups(twoFamilies)[0]);
    session.current = person(u"u2"_qs);
    const int installs = session.installs;
    api.applyGate.finish();
    QCoreApplication::processEvents();
    EXPECT_EQ(session.installs, installs);
    EXPECT_EQ(session.current->themeId, QStringLiteral("emerald"));

    // Refused by the server: the not-saved words, the pair still applied.
    api.applyGate = SharedTask::finished();
    api.refuseApply = true;
    EXPECT_EQ(runTask(model.apply(ThemePairs::groups(twoFamilies)[0])),
              AppearanceTexts::notSaved);
    EXPECT_EQ(controller.pair().key, QStringLiteral("sky"));
}

// An appearance page over scripted themes, with what else it needs held in memory.
struct PageRig {
    UserDefaults defaults{UserDefaults::inMemory};
    TextScaleSetting textScale{defaults};
    ScriptedThemes api;
    ThemeController controller{Palette::lightDefault(), &api, nullptr, [] { return false; }};
    FakeSession session;
    AppearancePage page{controller, textScale, std::make_unique<ThemesModel>(api, controller, session), nullptr, {}};
};

TEST(AppearancePage, ModesScheduleTimesAndTiles)
{
    PageRig rig;
    ScriptedThemes& api = rig.api;
    AppearancePage& page = rig.page;
    ThemeController& controller = rig.controller;
    TextScaleSetting& textScale = rig.textScale;
    page.resize(720, 900);
    page.show();
    ASSERT_EQ(page.modeRows().size(), 4u);
    EXPECT_TRUE(page.modeRows()[0]->isCurrent());
    EXPECT_EQ(page.modeRows()[0]->subtitle(), QStringLiteral("Меняется вместе с системой · сейчас светлая"));
    EXPECT_FALSE(page.scheduleRow()->isVisibleTo(&page));

    page.modeRows()[3]->click();
    EXPECT_EQ(controller.appearance().mode, ThemeMode::schedule);
    EXPECT_TRUE(page.scheduleRow()->isVisibleTo(&page));
    EXPECT_EQ(page.darkFrom()->time(), QTime(21, 0));
    EXPECT_EQ(page.lightFrom()->time(), QTime(7, 0));
    EXPECT_EQ(page.modeRows()[3]->subtitle(), QStringLiteral("Тёмная с 21:00 до 07:00"));
    page.darkFrom()->setTime(QTime(2, 30)); // a time of day, whatever the day's clock change
    EXPECT_EQ(controller.appearance().from.hour, 2);
    EXPECT_EQ(controller.appearance().from.minute, 30);
    EXPECT_EQ(controller.appearance().mode, ThemeMode::schedule);
    page.modeRows()[1]->click();
    EXPECT_FALSE(page.scheduleRow()->isVisibleTo(&page));
    EXPECT_EQ(controller.appearance().from.hour, 2); // kept for a later return

    // The tiles come with the load of its showing; a click applies the pair.
    ASSERT_EQ(api.fetches.size(), 1u);
    EXPECT_EQ(page.themesArea()->currentIndex(), 0);
    api.answer(0, twoFamilies);
    ASSERT_EQ(page.grid()->tiles().size(), 2u);
    EXPECT_EQ(page.themesArea()->currentIndex(), 2);
    EXPECT_TRUE(page.grid()->tiles()[0].isDefault);
    const QPoint centre = page.grid()->tileRect(1).center();
    QTest::mouseClick(page.grid(), Qt::LeftButton, {}, centre);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.pair().key == QStringLiteral("sunset"); }));
    ASSERT_FALSE(api.applied.empty());
    // The chosen tile, and only it, carries the check in its light palette's tint near the
    // preview's top right corner.
    page.grid()->setSelectedKey(page.grid()->tiles()[1].group.key);
    const QImage grid = page.grid()->grab().toImage();
    const auto tinted = [&](int index) {
        const QRect box = page.grid()->tileRect(index);
        const QColor tint = kitColor(page.grid()->tiles()[std::size_t(index)].pair.light.systemTint());
        int count = 0;
        for (int y = box.top() + 1 + 8 + 6; y < box.top() + 1 + 8 + 6 + 20; ++y) {
            for (int x = box.right() - 1 - 8 - 6 - 20; x < box.right() - 1 - 8 - 6; ++x) {
                const QColor c = grid.pixelColor(x, y);
                count += std::abs(c.red() - tint.red()) + std::abs(c.green() - tint.green())
                             + std::abs(c.blue() - tint.blue())
                         < 30;
            }
        }
        return count;
    };
    EXPECT_GT(tinted(1), 40);
    EXPECT_LT(tinted(0), 10);

    // Text size: the slider's steps.
    page.textSize()->slider()->setValue(4);
    EXPECT_DOUBLE_EQ(textScale.scale().value, 1.5);
    EXPECT_EQ(page.textSize()->valueLabel()->text(), QStringLiteral("Огромный"));
    // A screen reader hears the step's name, as it is shown.
    QAccessibleInterface* slider = QAccessible::queryAccessibleInterface(page.textSize()->slider());
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->text(QAccessible::Name), QStringLiteral("Размер текста"));
    EXPECT_EQ(slider->text(QAccessible::Value), QStringLiteral("Огромный"));
    ASSERT_TRUE(slider->valueInterface());
    EXPECT_EQ(slider->valueInterface()->currentValue().toInt(), 4);
    page.textSize()->slider()->setValue(1);
    EXPECT_EQ(slider->text(QAccessible::Value), QStringLiteral("Обычный"));
}

// The text size block: the step's name in the text colour at 0.75, the sample on a faint
// primary plate inset 12, the steps 10 apart; all in the chosen size.
namespace {

// The pixels of the mark's colour in a box, drawn by the row or by the icon set itself.
int tinted(const QImage& image, const QRect& box, const QColor& color)
{
    int count = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 128 && std::abs(c.red() - color.red()) < 40 && std::abs(c.green() - color.green()) < 40
                && std::abs(c.blue() - color.blue()) < 40)
                ++count;
        }
    return count;
}

} // namespace

// The current mode's check mark is drawn semibold, as heavy as the icon set's own semibold mark.
TEST(AppearancePage, TheCurrentModesCheckMarkIsSemibold)
{
    ModeRow row(ThemeMode::light);
    row.setCurrent(true);
    row.resize(320, 44);
    // Drawn on a clear image, as the references below: no window colour under the edges.
    QImage drawn(row.size(), QImage::Format_ARGB32);
    drawn.fill(Qt::transparent);
    row.render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());
    const QColor tint = kitColor(ViewTheme::current().colors().palette.systemTint());
    const double mark = KitIcons::boxFor(14);
    const QRectF box(row.width() - mark, (row.height() - mark) / 2, mark, mark);
    const auto alone = [&](KitIcons::Weight weight) {
        QImage image(row.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        KitIcons::paint(painter, QStringLiteral("checkmark"), box, tint, weight);
        painter.end();
        return tinted(image, box.toAlignedRect(), tint);
    };
    const int semibold = alone(KitIcons::Weight::semibold);
    const int regular = alone(KitIcons::Weight::regular);
    ASSERT_GT(semibold, regular);
    const int shown = tinted(drawn, box.toAlignedRect(), tint);
    EXPECT_LT(std::abs(shown - semibold), std::abs(shown - regular)) << shown << " " << semibold << " " << regular;
}

// A mode row starts with the kit's 24-point tile at its leading edge, drawn as the kit
// draws it (its symbol semibold), so the dividers' 36 points end under the title.
TEST(AppearancePage, AModeRowsTileIsTheKitsTileAtItsLeadingEdge)
{
    ModeRow row(ThemeMode::light);
    row.resize(320, 44);
    QImage drawn(row.size(), QImage::Format_ARGB32);
    drawn.fill(Qt::transparent);
    row.render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());
    HubIcon icon(QStringLiteral("sun.max.fill"), HubTint::orange(), 24);
    QImage alone(icon.size(), QImage::Format_ARGB32);
    alone.fill(Qt::transparent);
    icon.render(&alone, QPoint(), QRegion(), QWidget::RenderFlags());
    const QImage shown = drawn.copy(0, (row.height() - 24) / 2, 24, 24);
    EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32), alone.convertToFormat(QImage::Format_ARGB32));
    // Nothing of the row is drawn between the tile and the title's start.
    for (int x = 24; x < 36; ++x)
        for (int y = 0; y < row.height(); ++y)
            ASSERT_LT(drawn.pixelColor(x, y).alpha(), 10) << x << "," << y;
}

// A reader meets each mode row as a button, the mode in force as the selected one; a
// click on that row leaves it selected.
TEST(AppearancePage, ModeRowsAreButtonsWithTheCurrentOneSelected)
{
    PageRig rig;
    AppearancePage& page = rig.page;
    page.show();
    ASSERT_EQ(page.modeRows().size(), 4u);
    for (ModeRow* row : page.modeRows()) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(row);
        ASSERT_TRUE(element);
        EXPECT_EQ(element->role(), QAccessible::Button);
        EXPECT_FALSE(element->state().checkable);
        EXPECT_EQ(bool(element->state().selected), row->isCurrent()) << row->text().toStdString();
    }
    page.modeRows()[0]->click();
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(page.modeRows()[0])->state().selected);
    page.modeRows()[2]->click();
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(page.modeRows()[0])->state().selected);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(page.modeRows()[2])->state().selected);
}

// A tile's tip shows the theme's name as the server wrote it, markup and all.
TEST(AppearancePage, ATilesTipShowsItsNameAsWritten)
{
    PageRig rig;
    ScriptedThemes& api = rig.api;
    AppearancePage& page = rig.page;
    page.resize(720, 900);
    page.show();
    api.answer(0, QList<ServerTheme>{theme(u"<b>Ночь</b>"_qs, u"night"_qs, false)});
    ASSERT_EQ(page.grid()->tiles().size(), 1u);
    const QPoint over = page.grid()->tileRect(0).center();
    QHelpEvent help(QEvent::ToolTip, over, page.grid()->mapToGlobal(over));
    QCoreApplication::sendEvent(page.grid(), &help);
    // Read the tip as the tip's label renders it.
    QTextDocument shown;
    if (Qt::mightBeRichText(QToolTip::text()))
        shown.setHtml(QToolTip::text());
    else
        shown.setPlainText(QToolTip::text());
    EXPECT_EQ(shown.toPlainText(), AppearanceTexts::tileLabel(u"<b>Ночь</b>"_qs, false));
    QToolTip::hideText();
}

// The check mark is the system font's 14 points: its ink at the row's trailing edge is the
// same at any text scale, while the title beside it grows.
TEST(AppearancePage, TheCurrentModesCheckMarkKeepsItsSizeWhateverTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    ModeRow row(ThemeMode::light);
    row.setCurrent(true);
    const QColor tint = kitColor(theme.colors().palette.systemTint());
    // The rows of the trailing 40 points that hold the mark's colour.
    const auto inkHeight = [&] {
        row.resize(320, row.sizeHint().height());
        QImage drawn(row.size(), QImage::Format_ARGB32);
        drawn.fill(Qt::transparent);
        row.render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());
        return test::inkedRows(QRect(row.width() - 40, 0, 40, row.height()),
                               [&](int x, int y) { return tinted(drawn, QRect(x, y, 1, 1), tint) > 0; });
    };
    theme.setTextScale(1.0);
    const int base = inkHeight();
    theme.setTextScale(1.5);
    const int grown = inkHeight();
    theme.setTextScale(before);
    ASSERT_GT(base, 0);
    EXPECT_EQ(grown, base);
}

// The chosen tile's check is the system font's 20 points: its ink near the preview's top
// right corner is the same at any text scale.
TEST(AppearancePage, TheChosenTilesCheckKeepsItsSizeWhateverTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // A dark half in one grey: nothing but the check near it takes the tint.
    Palette dark = Palette::darkDefault();
    const RGBAColor grey = RGBAColor::make(0.5, 0.5, 0.5);
    dark.background = dark.surface = dark.primary = dark.accent = dark.text = grey;
    ThemeGridView::PairTile tile;
    tile.group.key = QStringLiteral("sky");
    tile.pair = ThemePair{QStringLiteral("sky"), Palette::lightDefault(), dark};
    tile.title = QStringLiteral("Небо");
    ThemeGridView grid;
    grid.setTiles({tile});
    grid.setSelectedKey(QStringLiteral("sky"));
    const QColor tint = kitColor(tile.pair.light.systemTint());
    const auto inkHeight = [&] {
        grid.resize(200, grid.heightForWidth(200));
        const QImage drawn = grid.grab().toImage();
        const QRect box = grid.tileRect(0);
        // Inside the preview's dark half, off the tile's outline in the tint.
        return test::inkHeight(drawn, QRect(box.center().x() + 4, box.top() + 12, box.width() / 2 - 16, 84 - 4),
                               tint, 40);
    };
    theme.setTextScale(1.0);
    const int base = inkHeight();
    theme.setTextScale(1.5);
    const int grown = inkHeight();
    theme.setTextScale(before);
    ASSERT_GT(base, 10);
    EXPECT_EQ(grown, base);
}

TEST(TextSizeBlock, TheSampleStandsOnAPrimaryPlateAndTheStepNameIsSubdued)
{
    UserDefaults defaults{UserDefaults::inMemory};
    TextScaleSetting textScale(defaults);
    TextSizeBlock block(textScale);
    block.resize(480, 200);
    block.show();
    QCoreApplication::processEvents();
    const KitColors& colors = ViewTheme::current().colors();
    EXPECT_NEAR(block.valueLabel()->palette().color(QPalette::WindowText).alphaF(), 0.75, 0.01);
    EXPECT_EQ(block.layout()->spacing(), 10);
    EXPECT_EQ(block.layout()->contentsMargins().top(), 12);
    // The plate, the primary colour faintly, stands at the sample's edge, clear of its text
    // (the block draws no ground of its own, so the plate shows over nothing).
    const QImage shot = block.sample()->grab().toImage();
    const QColor edge = shot.pixelColor(6, shot.height() / 2);
    EXPECT_LT(std::abs(edge.red() - colors.primary.red()) + std::abs(edge.green() - colors.primary.green())
                  + std::abs(edge.blue() - colors.primary.blue()),
              12);
    EXPECT_GT(edge.alphaF(), 0.05);
    EXPECT_LT(edge.alphaF(), 0.3);
    // The text sits 12 inside the plate.
    EXPECT_GE(block.sample()->contentsRect().left(), 12);
    textScale.set(1.5);
    QCoreApplication::processEvents();
    EXPECT_GT(block.sample()->font().pointSizeF(), block.titleLabel()->font().pointSizeF() - 0.01);
    EXPECT_EQ(block.slider()->accessibleDescription(), QStringLiteral("Огромный"));
}

// The "Аа" glyphs keep their fixed sizes at every step and follow the theme's text colour, dark too.
TEST(TextSizeBlock, TheGlyphsKeepTheirSizesInTheThemesTextColour)
{
    UserDefaults defaults{UserDefaults::inMemory};
    TextScaleSetting textScale(defaults);
    const KitColors saved = ViewTheme::current().colors();
    for (const Palette& palette : {Palette::lightDefault(), Palette::darkDefault()}) {
        SCOPED_TRACE(palette.isDark() ? "dark" : "light");
        ViewTheme::current().setColors(KitColors::fromPalette(palette));
        TextSizeBlock block(textScale);
        const QColor text = ViewTheme::current().colors().text;
        for (double scale : {0.9, 1.5}) {
            textScale.set(scale);
            EXPECT_EQ(block.smallGlyph()->palette().color(QPalette::WindowText), text);
            EXPECT_EQ(block.largeGlyph()->palette().color(QPalette::WindowText), text);
            EXPECT_DOUBLE_EQ(block.smallGlyph()->font().pointSizeF(), KitFonts::font(12, QFont::Normal).pointSizeF());
            EXPECT_DOUBLE_EQ(block.largeGlyph()->font().pointSizeF(), KitFonts::font(20, QFont::Normal).pointSizeF());
        }
    }
    ViewTheme::current().setColors(saved);
}

TEST(AppearancePage, AFailedFirstLoadOffersRetry)
{
    PageRig rig;
    ScriptedThemes& api = rig.api;
    AppearancePage& page = rig.page;
    page.show();
    api.answer(0, std::nullopt);
    EXPECT_EQ(page.themesArea()->currentIndex(), 1);
    EXPECT_EQ(page.failureLabel()->text(), QStringLiteral("Ошибка: Сервер занят"));
    page.retryButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(page.themesArea()->currentIndex(), 0); // busy again before the next outcome
    auto* spinner = page.themesArea()->currentWidget()->findChild<KitSpinner*>();
    ASSERT_TRUE(spinner);
    EXPECT_TRUE(spinner->isSpinning());
    EXPECT_EQ(spinner->size(), QSize(20, 20));
    ASSERT_EQ(api.fetches.size(), 2u);
    api.answer(1, twoFamilies);
    EXPECT_EQ(page.themesArea()->currentIndex(), 2);
    EXPECT_FALSE(spinner->isSpinning());
}

// A screen reader meets each tile as one button named by its label, the applied one
// selected, pressed as a click would.
TEST(AppearancePage, EachThemeTileIsOneNamedButtonForAScreenReader)
{
    PageRig rig;
    ScriptedThemes& api = rig.api;
    AppearancePage& page = rig.page;
    ThemeController& controller = rig.controller;
    page.resize(720, 900);
    page.show();
    api.answer(0, twoFamilies);
    ASSERT_EQ(page.grid()->tiles().size(), 2u);
    page.grid()->setSelectedKey(page.grid()->tiles()[1].group.key);

    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(page.grid());
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->childCount(), 2);
    QAccessibleInterface* first = grid->child(0);
    QAccessibleInterface* second = grid->child(1);
    EXPECT_EQ(first->role(), QAccessible::Button);
    EXPECT_EQ(first->text(QAccessible::Name),
              AppearanceTexts::tileLabel(page.grid()->tiles()[0].title, true));
    EXPECT_TRUE(first->text(QAccessible::Name).endsWith(QStringLiteral(", по умолчанию")));
    EXPECT_TRUE(second->text(QAccessible::Name).endsWith(QStringLiteral("»")));
    EXPECT_EQ(first->childCount(), 0);
    EXPECT_FALSE(first->state().selected);
    EXPECT_TRUE(second->state().selected);
    EXPECT_EQ(first->rect().center(), page.grid()->mapToGlobal(page.grid()->tileRect(0).center()));

    second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.pair().key == QStringLiteral("sunset"); }));
}

} // namespace
