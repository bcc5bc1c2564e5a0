/*
 * Drives the family settings view against a test server and checks both what it shows and what
 * ends up stored. The fixture signs in, builds the view over a store for one tree and replaces the
 * picture panel with a fake, so a test acts on a widget, waits in settle until the port is idle,
 * and then reads the preferences back from the session's user or counts PATCH requests. Plain
 * tests beside them cover picture preparation, the picker port and the grid's column rule without
 * an account. The theme object is shared by the tests, so those that change its colours or scale
 * put the old values back.
 */
#include "FamilySettingsView/FamilySettingsView.h"

#include "Account/AccountFixture.h"
#include "Account/UserSettingsWriter.h"
#include "FamilySettingsView/FlowGridLayout.h"
#include "Services/ImagePick.h"
#include "FamilySettingsView/TreeBackgroundPreview.h"
#include "Harness/AccessibleTree.h"
#include "Harness/InkHeight.h"
#include "TreeForms/TreeChoiceChip.h"
#include "TreeStores/FamilySettingsModel.h"
#include "TreeStores/FamilySettingsStore.h"
#include "TreeStores/KinTreeStore.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"
#include "Trees/TreeText.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QAccessible>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtGui/QAccessible>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSlider>
#include <QtTest/QTest>

#include <QCoro/QCoroTimer>

using namespace qelt;
using namespace qelt::test;

namespace {

// Works on one tree, "petrovy": the stores, the view and stored() must name the same key, or a
// test would read preferences that the page does not write.
class FamilySettingsViewTest : public AccountTest {
protected:
    // A fatal failure here keeps the test body from running, which matters because stored()
    // dereferences the session's user without a check.
    void SetUp() override { ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password"))); }

    // An empty picker is replaced by a fake that reads the `pick` field when the button is
    // pressed, not when the view is made. A test can therefore build the view first and set the
    // answer later; left unset, the field means the panel was cancelled.
    std::unique_ptr<FamilySettingsView> makeView(PanelImagePicker::Pick picker = {})
    {
        if (!picker)
            picker = [this](QWidget*, int maxSide) -> QCoro::Task<std::optional<QString>> {
                // Kept so that a test can check the size limit the page asks for, which the fake
                // itself does not apply.
                pickedSide = maxSide;
                co_return pick;
            };
        auto view = std::make_unique<FamilySettingsView>(
            [this] {
                // The factory keeps the store it makes in the fixture, which lets a test save
                // through it directly, past the page's widgets. A later run replaces it, so with
                // two views the field belongs to the newer one.
                store = std::make_shared<FamilySettingsStore>(kin, QStringLiteral("petrovy"));
                return std::make_shared<FamilySettingsModel>(store);
            },
            QStringLiteral("Петровы"), nullptr, std::make_unique<PanelImagePicker>(std::move(picker)));
        // Shown at once because isVisible() is false for a child of a hidden window, whatever the
        // page has decided about it. At 700 wide the picture buttons also have room to stand side
        // by side.
        view->resize(700, 800);
        view->show();
        return view;
    }
    // The store under the last view made.
    std::shared_ptr<FamilySettingsStore> store;
    // Counts the requests since the server began counting, so tests compare it with a number taken
    // before they act instead of with a fixed total.
    int patches() { return requestCount(QStringLiteral("/api/users/me/settings"), QStringLiteral("PATCH")); }
    // Parsed from the session's user on each call, not from the view or its store, so it shows a
    // value once the save has reached the session and not while the page merely previews it.
    FamilyPrefs stored() const { return FamilyPrefs::read(session->user()->settings, QStringLiteral("petrovy")); }
    // Sets how the test server answers settings requests; with {"failNext": 500} the next save
    // fails, which the rollback tests build on.
    void switches(const QJsonObject& body) { server->control("PUT", QStringLiteral("/api/__profile/settings-switches"), body); }
    // Lets the page's tasks run until `done` holds.
    template<typename F>
    bool settle(F done)
    {
        // At most 400 waits of 10 ms, about four seconds in all. The condition is tested before
        // each wait, so one that already holds costs no time.
        for (int i = 0; i < 400 && !done(); ++i)
            QTest::qWait(10);
        // Asked once more, so that a condition met during the last wait still counts. `done`
        // therefore runs many times and must not change anything.
        return done();
    }

    // Declared before `kin`, which is built from it: members are initialised in the order of
    // declaration.
    UserSettingsWriter writer{*client, *session};
    KinTreeStore kin{writer};
    std::optional<QString> pick;
    int pickedSide = 0;
};

} // namespace

TEST_F(FamilySettingsViewTest, ShowsTheStoredPreferences)
{
    // Nothing has been saved for this tree yet, so the expectations below are the defaults: the
    // whole tree visible, no picture of its own and a lightening of 30%.
    auto view = makeView();
    // Fatal on a mismatch, because the loop and the checks after it index chips 0 to 6.
    ASSERT_EQ(view->chips().size(), 7u);
    const QStringList titles = {"Никому", "1 колено", "2 колена", "3 колена", "4 колена", "5 колен", "Всё дерево"};
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(view->chips()[i]->text(), titles[int(i)]);
    EXPECT_TRUE(view->chips()[6]->isSelected()); // the default 99
    EXPECT_FALSE(view->defaultButton()->isVisible());
    EXPECT_TRUE(view->preview()->showsDefault());
    EXPECT_FALSE(TreeBackgroundPreview::defaultPicture().isNull());
    EXPECT_EQ(view->lightenLabel()->text(), QStringLiteral("30%"));
    // The slider carries the value; the label beside it is not read a second time.
    QAccessibleInterface* label = QAccessible::queryAccessibleInterface(view->lightenLabel());
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->state().invisible);
    // The section headings are headlines: semibold.
    for (QLabel* heading : view->findChildren<QLabel*>())
        if (heading->text() == QStringLiteral("Видимость")) {
            EXPECT_EQ(heading->font().weight(), QFont::DemiBold);
        }
    // One slider step is 5%, so position 6 stands for the 30% in the label.
    EXPECT_EQ(view->slider()->value(), 6);
    // The slider's value is heard as the percentage, under the section's name.
    QAccessibleInterface* slider = QAccessible::queryAccessibleInterface(view->slider());
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->text(QAccessible::Name), QStringLiteral("Прозрачность фона"));
    EXPECT_EQ(slider->text(QAccessible::Value), QStringLiteral("30%"));
    EXPECT_FALSE(view->spinner()->isVisible());
    expectReadable(view.get());
}

// The headings are in the text colour and the hints in the secondary text colour of the theme
// in force, also after a switch of theme.
TEST_F(FamilySettingsViewTest, TheHeadingsAndHintsAreInTheColoursOfTheThemeInForce)
{
    auto view = makeView();
    QLabel* heading = nullptr;
    QLabel* hint = nullptr;
    for (QLabel* label : view->findChildren<QLabel*>()) {
        if (label->text() == TreeText::visibilitySection)
            heading = label;
        if (label->text() == TreeText::visibilityHint)
            hint = label;
    }
    // Both labels are found by their text, so a missing one must end the test before the pointers
    // are used.
    ASSERT_TRUE(heading && hint);
    ViewTheme& theme = ViewTheme::current();
    // A copy of the colours, not a reference, since setColors below replaces what the theme holds.
    const KitColors before = theme.colors();
    // Dark comes twice with light between, so the labels have to follow each later switch as well
    // as the first one.
    for (const bool dark : {true, false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        theme.setColors(KitColors::fromPalette(dark ? Palette::darkDefault() : Palette::lightDefault()));
        EXPECT_EQ(heading->palette().color(QPalette::WindowText), theme.colors().text);
        EXPECT_EQ(hint->palette().color(QPalette::WindowText), theme.colors().textSecondary);
    }
    theme.setColors(before);
}

TEST_F(FamilySettingsViewTest, ADepthOutsideTheChoicesSelectsNoChipAndALighteningPastTheTopSitsAtTheEnd)
{
    // Saved before the view is made, so the page meets these values on opening. The fields are
    // depth, picture address and lightening: depth 7 lies between the chips for 5 and for the
    // whole tree, and 0.9 lies past the slider's end.
    runTask(kin.saveFamilyPrefs({7, QStringLiteral("::not a url"), 0.9}, QStringLiteral("petrovy")));
    auto view = makeView();
    for (TreeChoiceChip* chip : view->chips())
        EXPECT_FALSE(chip->isSelected());
    // 0.9 would be position 18 at 5% a step; the slider stops at 17, which is 85%.
    EXPECT_EQ(view->slider()->value(), 17);
    EXPECT_EQ(view->lightenLabel()->text(), QStringLiteral("90%"));
    // Heard as stored, as the label shows it, though the slider stops at 85.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(view->slider())->text(QAccessible::Value), QStringLiteral("90%"));
    EXPECT_DOUBLE_EQ(view->preview()->veil(), 0.9);
    EXPECT_TRUE(view->defaultButton()->isVisible()); // offered although the address does not resolve
    EXPECT_TRUE(view->preview()->showsDefault());
    // A release without a move saves the stored 0.9 again.
    const int before = patches();
    // Press and release go through setSliderDown without a change of value. A release that saved
    // the slider's own position would store 17 × 5% = 0.85 and lose the 0.9.
    view->slider()->setSliderDown(true);
    view->slider()->setSliderDown(false);
    ASSERT_TRUE(settle([&] { return patches() == before + 1 && !view->port().isBusy(); }));
    EXPECT_DOUBLE_EQ(stored().bgLighten, 0.9);
}

TEST_F(FamilySettingsViewTest, AChipSavesAtOnceAndAFailureRestoresIt)
{
    auto view = makeView();
    view->chips()[2]->click();
    EXPECT_TRUE(view->chips()[2]->isSelected()); // moved before the server answers
    EXPECT_TRUE(view->spinner()->isVisible());
    // Centred over the scroll view, below the page's header.
    const QWidget* scroll = view->content()->parentWidget()->parentWidget();
    // The content's parent is the scroll area's viewport and that one's parent is the scroll area,
    // hence the two steps up. mapTo brings its corner into the view's coordinates, so its centre
    // can be compared with the spinner's.
    const QRect area(scroll->mapTo(view.get(), QPoint(0, 0)), scroll->size());
    EXPECT_GT(area.top(), 0);
    // Two pixels of slack absorb the rounding of centres when a size is odd.
    EXPECT_LE((view->spinner()->geometry().center() - area.center()).manhattanLength(), 2);
    // The page takes no further choice while a save runs, so the rollback after a failure has a
    // single change to undo.
    EXPECT_FALSE(view->content()->isEnabled());
    ASSERT_TRUE(settle([&] { return !view->port().isBusy(); }));
    EXPECT_EQ(stored().visibilityKolen, 2);
    EXPECT_FALSE(view->spinner()->isVisible());

    switches({{"failNext", 500}});
    view->chips()[0]->click();
    // Both conditions are needed: the toast tells that the failure was reported, the idle port
    // that the save is over and the chips can be read.
    ASSERT_TRUE(settle([&] { return !view->port().isBusy() && view->toast()->message(); }));
    EXPECT_EQ(view->toast()->message(), QStringLiteral("Не удалось сохранить настройки"));
    // The value restored is the one saved in the first half of the test, not the default chip 6.
    EXPECT_TRUE(view->chips()[2]->isSelected());
    EXPECT_FALSE(view->chips()[0]->isSelected());
}

TEST_F(FamilySettingsViewTest, DraggingPreviewsWithoutSavesAndSavesTheLetGoValueOnce)
{
    auto view = makeView();
    QSlider* slider = view->slider();
    const int before = patches();
    // Stands for the mouse button going down on the handle; the setValue calls that follow then
    // count as a drag.
    slider->setSliderDown(true);
    EXPECT_TRUE(view->isSliding());
    QStringList shown;
    for (int position : {7, 8, 9, 10}) {
        slider->setValue(position);
        shown << view->lightenLabel()->text();
    }
    EXPECT_EQ(shown, (QStringList{"35%", "40%", "45%", "50%"}));
    EXPECT_EQ(patches(), before);
    // A save that fails while the slider is held restores another value; the release
    // still saves the one let go at.
    switches({{"failNext", 500}});
    // Goes to the store directly, since the drag is still held on the page. The exception is
    // swallowed because this save is meant to fail; what counts is the republished state that
    // arrives during the drag.
    runTask([&]() -> QCoro::Task<void> {
        try {
            co_await store->setVisibility(3);
        } catch (...) {
        }
    }());
    EXPECT_FALSE(view->spinner()->isVisible()); // held: no spinner, whatever runs
    slider->setSliderDown(false);
    // Two requests since the start: the visibility save that failed and the one made by the
    // release. The four positions dragged through added none.
    ASSERT_TRUE(settle([&] { return patches() == before + 2 && !view->port().isBusy(); }));
    // Position 10 × 5%, the last one dragged to, although the failed save had published the older
    // 30% in between.
    EXPECT_DOUBLE_EQ(stored().bgLighten, 0.5);
}

TEST_F(FamilySettingsViewTest, AKeyboardMoveIsSavedAfterAPause)
{
    auto view = makeView();
    const int before = patches();
    view->slider()->setFocus();
    // Two steps right take the slider from 6 to 8, so from 30% to 40%. Both presses fall into one
    // pause and are saved by a single request.
    QTest::keyClick(view->slider(), Qt::Key_Right);
    QTest::keyClick(view->slider(), Qt::Key_Right);
    EXPECT_EQ(view->lightenLabel()->text(), QStringLiteral("40%"));
    // The label has already moved, but nothing is sent while the pause after the last key runs.
    EXPECT_EQ(patches(), before);
    ASSERT_TRUE(settle([&] { return patches() == before + 1 && !view->port().isBusy(); }));
    EXPECT_DOUBLE_EQ(stored().bgLighten, 0.4);
}

TEST_F(FamilySettingsViewTest, PickingAPicture)
{
    QTemporaryDir dir;
    // Cancelled: nothing, no toast.
    auto view = makeView();
    view->pickButton()->click();
    // A cancelled pick leaves nothing to wait for, so the events simply run for a moment before
    // the absence of a toast is checked.
    QTest::qWait(20);
    EXPECT_EQ(pickedSide, 1600);
    EXPECT_FALSE(view->toast()->message());

    // Unreadable: the picture's own failure.
    auto broken = makeView([](QWidget*, int) -> QCoro::Task<std::optional<QString>> {
        throw CrestImage::Failure::unreadable();
        // Not reached, but needed: a co_return is what makes the lambda a coroutine, so that the
        // exception travels inside the task instead of leaving the call itself.
        co_return std::nullopt;
    });
    broken->pickButton()->click();
    ASSERT_TRUE(settle([&] { return broken->toast()->message().has_value(); }));
    EXPECT_EQ(broken->toast()->message(), QStringLiteral("Ошибка загрузки: картинка не открылась"));

    // A prepared copy is uploaded, saved and then removed.
    QImage image(800, 400, QImage::Format_RGB32);
    image.fill(Qt::green);
    const QString source = dir.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(image.save(source));
    // The longer side, 800, is under the limit of 1600, so the copy keeps its size of 800 × 400.
    const QString prepared = runTask(prepareImageFile(source, 1600));
    EXPECT_TRUE(prepared.startsWith(CrestImage::temporaryFolder()));
    EXPECT_EQ(QImage(prepared).size(), QSize(800, 400));
    // The folder holds copies of the user's pictures, so neither the group nor others may have
    // read permission on it.
    EXPECT_EQ(QFile::permissions(CrestImage::temporaryFolder()) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    // The view was made earlier; its fake picker reads this field at the click below.
    pick = prepared;
    view->pickButton()->click();
    ASSERT_TRUE(settle([&] { return stored().bgUrl.has_value() && !view->port().isBusy(); }));
    EXPECT_TRUE(view->defaultButton()->isVisible());
    // Waited for on its own, because a stored address and an idle port do not say that the
    // temporary copy has been removed.
    ASSERT_TRUE(settle([&] { return !QFile::exists(prepared); }));

    // Back to the default picture.
    view->defaultButton()->click();
    // Going back to the default clears the stored address to nothing, which is also what hides the
    // button again.
    ASSERT_TRUE(settle([&] { return !stored().bgUrl && !view->port().isBusy(); }));
    EXPECT_FALSE(view->defaultButton()->isVisible());
}

// The picture chosen in the open panel is the one prepared: the panel outlives the answer
// that resumes the pick.
TEST(CrestImage, ThePictureChosenInThePanelIsPrepared)
{
    QTemporaryDir dir;
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QString source = dir.filePath(QStringLiteral("герб.png"));
    ASSERT_TRUE(image.save(source));
    // The task is started but not awaited yet, because the panel has to be found and filled in by
    // this same thread first.
    auto picking = pickImageFile(nullptr, 1600);
    QFileDialog* panel = nullptr;
    // Looks through the top-level windows for up to five seconds, letting events run in between so
    // that the panel can appear.
    for (QDeadlineTimer deadline(std::chrono::seconds(5)); !panel && !deadline.hasExpired();) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible())
                panel = dialog;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_TRUE(panel);
    // This is the object name Qt's own widget dialog gives its name field; a native panel would
    // have no such child.
    auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    name->setText(source);
    // Accepted from the running event loop, as a click is.
    QTimer::singleShot(0, panel, [panel] { QMetaObject::invokeMethod(panel, "accept"); });
    const std::optional<QString> prepared = runTask(std::move(picking), std::chrono::seconds(3));
    ASSERT_TRUE(prepared);
    EXPECT_TRUE(prepared->startsWith(CrestImage::temporaryFolder()));
    EXPECT_EQ(QImage(*prepared).size(), QSize(300, 200));
    // The copy lies in the shared temporary folder, not in `dir`, so the test has to remove it
    // itself.
    QFile::remove(*prepared);
}

TEST(CrestImage, AFileThatIsNoPictureFails)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.jpg"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The name ends in .jpg but the bytes are text, so the failure has to come from the content
    // and not from the extension.
    f.write("это не картинка");
    f.close();
    EXPECT_THROW(CrestImage::prepare(path, 1600), CrestImage::Failure);
    // The longer side goes from 4000 to 1600, a factor of 0.4, which takes the height from 1000 to
    // 400 and keeps the proportions.
    QImage big(4000, 1000, QImage::Format_ARGB32);
    big.fill(Qt::transparent);
    const QString wide = dir.filePath(QStringLiteral("wide.png"));
    ASSERT_TRUE(big.save(wide));
    const QString reduced = CrestImage::prepare(wide, 1600);
    EXPECT_EQ(QImage(reduced).size(), QSize(1600, 400));
    QFile::remove(reduced);
}

// The picker port: one pick at a time, told once; what it prepared for a page that has
// gone meanwhile is not left behind.
TEST(PanelImagePicker, OnePickAtATimeAndWhatAnEndedPickerPreparedIsRemoved)
{
    QTemporaryDir dir;
    const QString prepared = dir.filePath(QStringLiteral("prepared.jpg"));
    int picks = 0;
    auto picker = std::make_unique<PanelImagePicker>([&](QWidget*, int) -> QCoro::Task<std::optional<QString>> {
        ++picks;
        QFile file(prepared);
        file.open(QIODevice::WriteOnly);
        file.write("jpeg");
        file.close();
        // Leaves the pick unfinished for 30 ms after the file exists; the refused second pick and
        // the destroyed picker both need that gap.
        co_await QCoro::sleepFor(std::chrono::milliseconds(30));
        co_return prepared;
    });
    QStringList picked;
    int ends = 0;
    QObject::connect(picker.get(), &ImagePicker::picked, [&](const QString& path) { picked << path; });
    // Counts the changes to idle alone, so one complete pick adds exactly one.
    QObject::connect(picker.get(), &ImagePicker::isBusyChanged, [&] { ends += picker->isBusy() ? 0 : 1; });
    picker->pick(nullptr, 100);
    EXPECT_TRUE(picker->isBusy());
    picker->pick(nullptr, 100); // refused while the first runs
    EXPECT_EQ(picks, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picker->isBusy(); }, 5000));
    EXPECT_EQ(picked, QStringList{prepared});
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(QFile::exists(prepared)); // the receiver's to remove

    // The picker is destroyed while its second pick sleeps. The fake has already written the file
    // again by then, so its disappearance shows the clean-up, and `picked` keeps its single entry
    // because no one is told.
    picker->pick(nullptr, 100);
    picker.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(prepared); }, 5000));
    EXPECT_EQ(picks, 2);
    EXPECT_EQ(picked.size(), 1);
}

TEST(FlowGridLayout, ColumnsFitTheWidth)
{
    struct Case {
        int width;
        int columns;
    };
    // With a least width of 120 and a gap of 8, n columns need n × 120 + (n − 1) × 8: two need
    // 248, four need 504 and five need 632. So 247 still gives one column and 600 still gives
    // four, and even a width of 0 gives one.
    for (const Case& c : {Case{0, 1}, Case{119, 1}, Case{247, 1}, Case{248, 2}, Case{552, 4}, Case{600, 4}})
        EXPECT_EQ(FlowGridLayout::columnsFor(c.width, 120, 8), c.columns) << c.width;
}

// The pick button's symbol is set with its body title: it grows with the text scale as the title does.
TEST_F(FamilySettingsViewTest, ThePickButtonsSymbolFollowsTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    auto view = makeView();
    QAbstractButton* pick = view->pickButton();
    // The rows the symbol inks in the columns it alone takes (the title starts further right).
    const auto symbolHeight = [&] {
        // The hint grows with the text scale, so the button is resized before each drawing or the
        // larger symbol would be measured in the old box.
        pick->resize(pick->sizeHint());
        const QColor ink = theme.colors().onPrimary;
        QImage drawn(pick->size(), QImage::Format_ARGB32);
        drawn.fill(theme.colors().primary);
        pick->render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());
        // A strip 8 pixels wide starting at x = 14, over the full height. The ground is filled
        // with another colour beforehand, so what is measured is ink in the symbol's colour.
        return test::inkHeight(drawn, QRect(14, 0, 8, drawn.height()), ink);
    };
    theme.setTextScale(1.0);
    const int base = symbolHeight();
    theme.setTextScale(1.5);
    const int grown = symbolHeight();
    theme.setTextScale(before);
    ASSERT_GT(base, 0);
    EXPECT_NEAR(grown, base * 1.5, 2) << base << " -> " << grown;
}

TEST_F(FamilySettingsViewTest, ThePictureButtonsStandSideBySideWhereTheyFitAndOneUnderTheOtherWhereNot)
{
    // A stored address is what makes the button for the default picture appear, so both buttons
    // take part in the layout.
    runTask(kin.saveFamilyPrefs({2, QStringLiteral("https://media.example/birches.jpg"), 0.5}, QStringLiteral("petrovy")));
    auto view = makeView();
    QAbstractButton* pick = view->pickButton();
    QAbstractButton* fallback = view->defaultButton();
    // Wide, narrow and wide again: the row must also come back together once there is room, not
    // just break.
    for (const auto& [width, stacked] : {std::pair{700, false}, std::pair{340, true}, std::pair{700, false}}) {
        SCOPED_TRACE(width);
        view->resize(width, 800);
        // The new layout may come through the event loop, so the positions are polled. A button
        // counts as stacked when its top lies below the other's.
        ASSERT_TRUE(settle([&] { return (fallback->y() > pick->y()) == stacked; }));
        EXPECT_TRUE(fallback->isVisible());
        // Neither title is cut.
        EXPECT_GE(pick->width(), pick->sizeHint().width());
        EXPECT_GE(fallback->width(), fallback->sizeHint().width());
    }
}

// The background preview is a picture a screen reader skips; the pick button's symbol grows
// with the text scale, as its title does.
TEST_F(FamilySettingsViewTest, ThePreviewIsSkippedAndThePickSymbolFollowsTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    auto view = makeView();
    QAccessibleInterface* preview = QAccessible::queryAccessibleInterface(view->preview());
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->role(), QAccessible::NoRole);
    for (const double scale : {1.0, 1.5}) {
        SCOPED_TRACE(scale);
        theme.setTextScale(scale);
        // The least width is the symbol's box at the scaled body size plus 28, with nothing for
        // the title, so a change in it comes from the symbol.
        EXPECT_EQ(view->pickButton()->minimumSizeHint().width(), int(KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body) * scale)) + 28);
    }
    theme.setTextScale(before);
}

// Plain buttons: held down they look as at rest; only a disabled one is faded.
TEST_F(FamilySettingsViewTest, ThePictureButtonsHaveNoPressLookOfTheirOwn)
{
    runTask(kin.saveFamilyPrefs({2, QStringLiteral("https://media.example/birches.jpg"), 0.5}, QStringLiteral("petrovy")));
    auto view = makeView();
    for (QAbstractButton* button : {view->pickButton(), view->defaultButton()}) {
        SCOPED_TRACE(button->text().toStdString());
        ASSERT_TRUE(settle([&] { return button->isVisible(); }));
        // The resting look is the reference for both comparisons: equal when held down, different
        // when disabled.
        const QImage rest = button->grab().toImage();
        button->setDown(true);
        EXPECT_EQ(button->grab().toImage(), rest);
        // Released before the disabled grab, so that the difference found there comes from the
        // disabled state alone.
        button->setDown(false);
        button->setEnabled(false);
        EXPECT_NE(button->grab().toImage(), rest);
        button->setEnabled(true);
    }
}
