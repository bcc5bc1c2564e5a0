/*
 * Drives the call diagnostics view and the calls settings page as live widgets, clicking their
 * buttons and then checking labels, the clipboard, the navigator's stack and rendered pixels. A
 * diagnostics view owns a CallDiagnosticsStore, which is built on a log from logIn. Loading ends
 * asynchronously, so the tests that check loaded text first wait with eventually for the progress
 * to go. The page tests chain in-memory defaults, settings and store. ViewTheme::current() is
 * shared between tests, so whichever test changes its text scale must put it back.
 */
#include "CallsLog/CallDiagnosticsView.h"
#include "CallsLog/CallsSettingsPage.h"

#include "../../wiring/Services/Eventually.h"
#include "Account/LocalSettingsStore.h"
#include "CallHistory/CallDiagnosticsStore.h"
#include "Account/SettingsTexts.h"
#include "PaneNavigation/PaneNavigator.h"
#include "PaneNavigation/PaneStack.h"
#include "PaneNavigation/PendingScreen.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "ViewKit/HubKit.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/ViewTheme.h"

#include "Harness/InkHeight.h"

#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>
#include <QtGui/QAccessible>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace qelt;
using namespace qelt::test;

namespace {

constexpr double kNever = 3600; // a flush delay no test waits for

// A fixed clock and UTC keep the machine's own time and zone out of the log. The folder is
// captured by value because the log keeps the lambda after this call has returned; nullopt gives a
// log with no folder.
std::unique_ptr<CallLog> logIn(std::optional<QString> folder)
{
    return std::make_unique<CallLog>([folder] { return folder; }, [] { return Date{0}; }, QTimeZone::utc(), kNever);
}

} // namespace

TEST(CallDiagnosticsView, LoadsWhenShownWithLinesJustWrittenAndCopiesThem)
{
    // Declared first, so destroyed last: the view with its store goes before the log, and the log
    // before its directory.
    QTemporaryDir dir;
    const auto log = logIn(dir.path());
    log->add(QStringLiteral("звонок начат"));
    int closes = 0;
    CallDiagnosticsView view(std::make_unique<CallDiagnosticsStore>(*log), [&] { ++closes; });
    // Progress shows even before show(), so the wait below can't pass on a view that has not
    // loaded yet.
    EXPECT_TRUE(view.showsProgress());
    view.show();
    ASSERT_TRUE(eventually([&] { return !view.showsProgress(); }));
    EXPECT_EQ(view.pathLabel()->text(), dir.path() + QStringLiteral("/calls.log"));
    const auto labels = view.findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const QLabel* label) {
        return label->text() == QStringLiteral("Файл на этом компьютере");
    })) << "the heading over the path";
    EXPECT_TRUE(view.tailLabel()->text().contains(QStringLiteral("звонок начат")));
    EXPECT_TRUE(view.copyButton()->isEnabled());

    view.copyButton()->click();
    // The whole clipboard text is compared with the store's own, then its opening is checked, so
    // the copy must carry the path line as well as the tail.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), view.store().snapshot().clipboardText());
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("Файл: ")));
    EXPECT_EQ(view.toastText(), CallDiagnosticsStore::copied);

    // A refresh shows what was written since.
    log->add(QStringLiteral("звонок завершён"));
    // The log's thread may answer both reads before the click returns, so what the view
    // showed is read when the reload begins, not after the click.
    bool progressShownAtStart = false;
    auto* spinner = view.findChild<KitSpinner*>();
    ASSERT_TRUE(spinner);
    bool spinningAtStart = false;
    // Connected before the click so as not to miss the start. Slots run in connection order, so
    // this one runs after those the view connected to the signal while being built, and sees their
    // effect.
    QObject::connect(&view.store(), &CallDiagnosticsStore::loadingChanged, &view, [&](bool loading) {
        if (loading) {
            progressShownAtStart = view.showsProgress();
            spinningAtStart = spinner->isSpinning();
        }
    });
    view.refreshButton()->click();
    EXPECT_TRUE(progressShownAtStart);
    EXPECT_TRUE(spinningAtStart);
    ASSERT_TRUE(eventually([&] { return !view.showsProgress(); }));
    EXPECT_FALSE(spinner->isSpinning());
    EXPECT_TRUE(view.tailLabel()->text().contains(QStringLiteral("звонок завершён")));

    view.closeButton()->click();
    EXPECT_EQ(closes, 1);
}

TEST(CallDiagnosticsView, WithoutAFolderSaysSoAndCopiesNothing)
{
    const auto log = logIn(std::nullopt);
    CallDiagnosticsView view(std::make_unique<CallDiagnosticsStore>(*log), {});
    view.show();
    // Loading has to end even with no file to read; otherwise the progress would stay up forever.
    ASSERT_TRUE(eventually([&] { return !view.showsProgress(); }));
    EXPECT_EQ(view.pathLabel()->text(), CallDiagnosticsStore::noFile);
    EXPECT_EQ(view.tailLabel()->text(), CallDiagnosticsStore::empty);
    EXPECT_FALSE(view.copyButton()->isEnabled());
}

TEST(CallDiagnosticsView, TheCopySymbolGrowsWithTheTextScale)
{
    const auto log = logIn(std::nullopt);
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    theme.setTextScale(1);
    CallDiagnosticsView view(std::make_unique<CallDiagnosticsStore>(*log), {});
    const int plain = view.copyButton()->iconSize().width();
    theme.setTextScale(1.5);
    // Read from the same view with no wait between, so a view already built must follow the theme
    // at once. A plain width of 15 would give 23 here: 22.5 rounds away from zero.
    const int scaled = view.copyButton()->iconSize().width();
    // Put back before the checks, with no ASSERT in between that could return early and leave 1.5
    // to later tests. The last check then also proves that the icon shrinks back.
    theme.setTextScale(before);
    EXPECT_EQ(scaled, int(std::lround(plain * 1.5)));
    EXPECT_EQ(view.copyButton()->iconSize().width(), int(std::lround(plain * before)));
}

// Before the records page is wired in, the row still leads somewhere: its placeholder
// under the records' title; outside a pane it does nothing.
TEST(CallsSettingsPage, WithoutTheRecordsPageTheRowOpensItsPlaceholder)
{
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    LocalSettingsStore store{settings};
    CallsSettingsPage* page = nullptr;
    PaneNavigator navigator(
        [&](PaneNavigator& nav) -> QWidget* {
            // The empty third argument is the records page's missing factory, which is what makes
            // the row fall back to the placeholder.
            page = new CallsSettingsPage(store, &nav, {});
            return page;
        },
        SettingsTexts::calls);
    PaneStack stack(navigator);
    stack.show();
    ASSERT_NE(page, nullptr);
    page->diagnosticsRow()->click();
    ASSERT_EQ(navigator.stack().size(), 2u);
    EXPECT_EQ(navigator.current().title, QStringLiteral("Технические записи о звонках"));
    auto* pending = stack.page()->findChild<PendingScreen*>();
    // findChild searches descendants only, so a placeholder that is itself the stack's page has to
    // be caught by the cast.
    if (!pending)
        pending = qobject_cast<PendingScreen*>(stack.page());
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(pending->title(), QStringLiteral("Технические записи о звонках"));

    // With a null navigator there is nothing to compare afterwards: the click passes by returning
    // without a crash.
    CallsSettingsPage outside(store, nullptr, {});
    outside.diagnosticsRow()->click();
}

// The chosen style's check is drawn in the system's teal, on the trailing side; the other row has none.
TEST(CallsSettingsPage, TheChosenStyleIsCheckedInTheSystemTeal)
{
    // Counts exact matches only. Edge pixels blended with the background don't count, so a result
    // above zero needs at least one pixel of pure colour.
    const auto count = [](const QImage& image, const QColor& colour) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixelColor(x, y).rgb() == colour.rgb() ? 1 : 0;
        return n;
    };
    // Picked by the palette in force, so the pixel checks hold in a light or a dark theme.
    const QColor teal = ReturnStyleRow::markColor(ViewTheme::current().colors().palette.isDark());
    EXPECT_EQ(ReturnStyleRow::markColor(false), QColor(48, 176, 199));
    EXPECT_EQ(ReturnStyleRow::markColor(true), QColor(64, 200, 224));
    ReturnStyleRow row(CallReturnStyle::banner);
    row.resize(300, 44);
    row.setChecked(true);
    QImage image(row.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    row.render(&image);
    // The 300-wide row is cut in the middle: x from 150 to 299 must hold the mark, x from 0 to 149
    // none of it.
    EXPECT_GT(count(image.copy(150, 0, 150, 44), teal), 0);
    EXPECT_EQ(count(image.copy(0, 0, 150, 44), teal), 0);
    // A button, the chosen one selected: not a check box.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&row);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->role(), QAccessible::Button);
    EXPECT_TRUE(element->state().selected);
    EXPECT_FALSE(element->state().checkable);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Верхняя панель"));
    row.setChecked(false);
    EXPECT_FALSE(element->state().selected);
    // render() paints over what is already in the image, so without this the teal of the first
    // pass could still be counted.
    image.fill(Qt::white);
    row.render(&image);
    EXPECT_EQ(count(image, teal), 0);
}

// The check mark has no size of its own: body text's plain size at any text scale, while the
// title beside it grows.
TEST(CallsSettingsPage, TheCheckMarkKeepsBodyTextsPlainSizeWhateverTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // A guard rather than a plain reset, since markHeight leaves its last scale set and the checks
    // after it run under 1.5.
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    const QColor teal = ReturnStyleRow::markColor(theme.colors().palette.isDark());
    const auto markHeight = [&](double scale) {
        theme.setTextScale(scale);
        ReturnStyleRow row(CallReturnStyle::banner);
        // The height comes from the row's own hint at this scale, so a larger title gets a taller
        // row. Only the right half is measured.
        row.resize(300, row.sizeHint().height());
        row.setChecked(true);
        QImage image(row.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        row.render(&image);
        return inkHeight(image, QRect(150, 0, 150, image.height()), teal);
    };
    const int base = markHeight(1.0);
    const int grown = markHeight(1.5);
    // Rules out two missing marks, which would pass the equality below as 0 and 0.
    EXPECT_GT(base, 0);
    EXPECT_EQ(grown, base);
    EXPECT_DOUBLE_EQ(ReturnStyleRow::markSide(), KitIcons::boxFor(14));
}

TEST(CallsSettingsPage, WritesTheDevicesCallSettingsAndOpensTheRecordsOnItsNavigator)
{
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    LocalSettingsStore store{settings};
    QTemporaryDir dir;
    // The page's factory captures the log by reference and runs only when the row is clicked, so
    // the log must outlive the navigator and the stack declared below.
    const auto log = logIn(dir.path());
    CallsSettingsPage* page = nullptr;
    PaneNavigator navigator(
        [&](PaneNavigator& nav) -> QWidget* {
            page = new CallsSettingsPage(store, &nav, [&](QWidget* parent) {
                return CallDiagnosticsView::navigatorPage(std::make_unique<CallDiagnosticsStore>(*log), parent);
            });
            return page;
        },
        SettingsTexts::calls);
    PaneStack stack(navigator);
    stack.show();
    ASSERT_NE(page, nullptr);

    // Nothing stored: the weak-network mode is on and the bar is the return style.
    EXPECT_TRUE(page->weakNetRow()->toggle()->isChecked());
    // An ASSERT, because the rows are indexed from here on.
    ASSERT_EQ(page->styleRows().size(), 2u);
    EXPECT_EQ(page->styleRows()[0]->text(), QStringLiteral("Верхняя панель"));
    EXPECT_TRUE(page->styleRows()[0]->isChecked());
    EXPECT_FALSE(page->styleRows()[1]->isChecked());

    page->styleRows()[1]->click();
    EXPECT_EQ(store.callReturnStyle(), CallReturnStyle::floating);
    EXPECT_TRUE(page->styleRows()[1]->isChecked());
    EXPECT_FALSE(page->styleRows()[0]->isChecked());
    // The chosen row again keeps its mark.
    page->styleRows()[1]->click();
    // An ordinary checkable button would uncheck on a second click, leaving no style marked.
    EXPECT_TRUE(page->styleRows()[1]->isChecked());
    // Another window's change shows.
    store.setCallReturnStyle(CallReturnStyle::banner);
    // The store was changed directly, not through a row, so the page has to listen to it.
    EXPECT_TRUE(page->styleRows()[0]->isChecked());
    page->weakNetRow()->toggle()->click();
    EXPECT_FALSE(store.weakNetMode());

    page->diagnosticsRow()->click();
    ASSERT_EQ(navigator.stack().size(), 2u);
    EXPECT_EQ(navigator.current().title, SettingsTexts::callDiagnostics);
    auto* records = stack.page()->findChild<CallDiagnosticsView*>();
    ASSERT_NE(records, nullptr);
    records->closeButton()->click();
    // Closing the records pops just their page: the stack goes from 2 back to 1, with the settings
    // page left.
    EXPECT_EQ(navigator.stack().size(), 1u);
}

// A plain button: a style row held down looks as it does at rest, chosen or not.
TEST(CallsSettingsPage, APressedStyleRowLooksAsItDoesAtRest)
{
    for (const bool chosen : {false, true}) {
        SCOPED_TRACE(chosen);
        ReturnStyleRow row(CallReturnStyle::banner);
        row.resize(300, 44);
        row.setChecked(chosen);
        const QImage rest = row.grab().toImage();
        // Sets the pressed look without a click, so the checked state is the same in both pictures
        // and any difference comes from the press alone.
        row.setDown(true);
        EXPECT_EQ(row.grab().toImage(), rest);
    }
}
