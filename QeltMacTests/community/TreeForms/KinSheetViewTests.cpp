/*
 * Drives the kin sheet with simulated typing, clicks and keys against a test server, and checks
 * what the sheet shows, what its draft holds and how many account searches go out. Tests that need
 * a whole sheet get it from open(), whose callbacks record cancels and submitted drafts in the
 * fixture. Searches are answered through the event loop, so a test calls settle() before it reads
 * matches. The later tests build chips and rows without a sheet and compare their painted pixels.
 * Text scale and colours belong to one shared theme, so a test that changes them puts the old
 * value back.
 */
#include "TreeForms/KinSheetView.h"

#include "Account/AccountFixture.h"
#include "Account/UserSettingsWriter.h"
#include "Harness/AccessibleTree.h"
#include "Harness/InkHeight.h"
#include "Typing.h"
#include "TreeForms/BirthDateField.h"
#include "TreeForms/TreeChoiceChip.h"
#include "TreeForms/TreeSheetFooter.h"
#include "TreeStores/KinTreeStore.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/HubKit.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QAccessible>
#include <QtGui/QFontMetricsF>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>

using namespace qelt;
using namespace qelt::test;

namespace {

// writer and kin are built with the fixture, before SetUp signs in, so client and session must
// already exist when the base class is constructed.
class KinSheetViewTest : public AccountTest {
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp, and GoogleTest then skips the test body, so no test
        // runs signed out.
        ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
        // Seven accounts of one surname, some with a middle or maiden name, one without a login.
        for (int i = 1; i <= 7; ++i) {
            // Odd numbers give Иван Кузнецов (1, 3, 5, 7) and even ones Мария Кузнецова (2, 4, 6).
            // The match counts below rest on this split: seven for the surname's start, three once
            // "Мар" is added.
            QJsonObject user{{"firstName", i % 2 ? "Иван" : "Мария"}, {"lastName", i % 2 ? "Кузнецов" : "Кузнецова"}};
            if (i != 7)
                user["login"] = QStringLiteral("kuz%1").arg(i);
            // k1 alone has a middle name; the picking test finds its row by that.
            if (i == 1)
                user["middleName"] = QStringLiteral("Петрович");
            // k2 alone has a maiden name, which the search test looks for among the rows.
            if (i == 2)
                user["maidenName"] = QStringLiteral("Орлова");
            server->control("PUT", QStringLiteral("/api/__profile/users/k%1").arg(i), user);
        }
    }

    // Both callbacks just record and leave the sheet open, so a test can tell what the sheet does
    // by itself from what its opener would do. They capture the fixture, which outlives the sheet
    // because the test body owns the returned pointer.
    std::unique_ptr<KinSheetView> open(KinPersonDraft::Mode mode)
    {
        auto sheet = std::make_unique<KinSheetView>(
            kin.sheetModel(std::move(mode)), [this] { ++cancels; },
            [this](KinPersonDraft draft) { submitted.push_back(std::move(draft)); });
        sheet->show();
        return sheet;
    }
    // Polls the condition up to 400 times, 10 ms apart, so it gives up after about four seconds.
    // qWait runs the event loop, which lets replies and timers through. The condition is called
    // many times and must have no side effects.
    template<typename F>
    bool settle(F done)
    {
        for (int i = 0; i < 400 && !done(); ++i)
            QTest::qWait(10);
        // Asked once more, so that a condition met during the last wait still counts.
        return done();
    }
    int searches() { return requestCount(QStringLiteral("/api/users/search")); }
    // Asks whether the widget would show if its window did. A row inside a hidden parent thus
    // counts as hidden, and the window's own state does not matter.
    static bool shown(QWidget* w) { return w->isVisibleTo(w->window()); }

    // Must stay declared above kin: members are initialised in declaration order, and kin is built
    // from writer.
    UserSettingsWriter writer{*client, *session};
    KinTreeStore kin{writer};
    int cancels = 0;
    std::vector<KinPersonDraft> submitted;
};

// The surname is fixed to Петров, which the editing test expects to find in its field.
KinPerson person(QString id, QString gender, QString first)
{
    KinPerson p = KinPerson::blank(id);
    p.gender = std::move(gender);
    p.firstName = std::move(first);
    p.lastName = QStringLiteral("Петров");
    return p;
}

} // namespace

TEST_F(KinSheetViewTest, AddingAFatherOffersTwoBlueChipsAndNoGenderRow)
{
    // The relations are offered in list order, the first one chosen at the start. The second value
    // is the gender of the person the relative is added to, not of the relative.
    auto sheet = open(KinPersonDraft::Add{{KinRelation::father, KinRelation::adoptedfather}, KinGender::female});
    EXPECT_EQ(sheet->size(), QSize(KinSheetView::width, KinSheetView::height));
    EXPECT_EQ(sheet->titleLabel()->text(), QStringLiteral("Добавить родного"));
    EXPECT_EQ(sheet->footer()->submitButton()->text(), QStringLiteral("Добавить"));
    // Fatal, because the lines below index both chips.
    ASSERT_EQ(sheet->relationChips().size(), 2u);
    for (KinRelationChip* chip : sheet->relationChips())
        EXPECT_EQ(chip->tint(), QColor(0x2F, 0x6E, 0xA0));
    EXPECT_TRUE(sheet->relationChips()[0]->isChecked());
    EXPECT_FALSE(shown(sheet->genderRow()));
    // One click has to move three things together: the draft's relation, the new chip's check and
    // the old chip's check.
    QTest::mouseClick(sheet->relationChips()[1], Qt::LeftButton);
    EXPECT_EQ(sheet->model().draft().relation, KinRelation::adoptedfather);
    EXPECT_TRUE(sheet->relationChips()[1]->isChecked());
    EXPECT_FALSE(sheet->relationChips()[0]->isChecked());
    EXPECT_FALSE(shown(sheet->showInTreeRow())); // no account picked yet
    test::expectReadable(sheet.get());
}

TEST_F(KinSheetViewTest, TheSpouseChoosesAGenderAndAWomanGetsAMaidenName)
{
    // For a spouse the relation leaves the gender open, so the row appears, preset from the male
    // anchor to female.
    auto sheet = open(KinPersonDraft::Add{{KinRelation::spouse}, KinGender::male});
    EXPECT_TRUE(shown(sheet->genderRow()));
    EXPECT_EQ(sheet->relationChips()[0]->tint(), QColor(0x8A, 0x7A, 0x5F));
    EXPECT_TRUE(sheet->femaleChip()->isSelected()); // the anchor's opposite
    EXPECT_TRUE(shown(sheet->maidenNameField()));
    // The maiden name field follows the chosen gender: it goes when male is picked and comes back
    // with female.
    QTest::mouseClick(sheet->maleChip(), Qt::LeftButton);
    EXPECT_EQ(sheet->model().draft().gender, KinGender::male);
    EXPECT_TRUE(sheet->maleChip()->isSelected());
    EXPECT_FALSE(sheet->femaleChip()->isSelected());
    EXPECT_FALSE(shown(sheet->maidenNameField()));
    QTest::mouseClick(sheet->femaleChip(), Qt::LeftButton);
    EXPECT_TRUE(shown(sheet->maidenNameField()));
    // Directly under the surname.
    EXPECT_LT(sheet->lastNameEdit()->mapTo(sheet.get(), QPoint()).y(), sheet->maidenNameEdit()->mapTo(sheet.get(), QPoint()).y());
    EXPECT_LT(sheet->maidenNameEdit()->mapTo(sheet.get(), QPoint()).y(), sheet->firstNameEdit()->mapTo(sheet.get(), QPoint()).y());
}

TEST_F(KinSheetViewTest, EditingShowsTheNamesAndTheGenderRowAndSearchesNothingAtFirst)
{
    KinPerson edited = person(QStringLiteral("p1"), KinGender::male, QStringLiteral("Иван"));
    // The matched account is what makes the show-in-tree row appear for an edited person.
    edited.matchedUserId = QStringLiteral("u3");
    auto sheet = open(KinPersonDraft::Edit{edited});
    EXPECT_EQ(sheet->titleLabel()->text(), QStringLiteral("Изменить"));
    EXPECT_EQ(sheet->footer()->submitButton()->text(), QStringLiteral("Сохранить"));
    EXPECT_FALSE(shown(sheet->relationRow()));
    EXPECT_TRUE(shown(sheet->genderRow()));
    EXPECT_EQ(sheet->lastNameEdit()->text(), QStringLiteral("Петров"));
    EXPECT_EQ(sheet->firstNameEdit()->text(), QStringLiteral("Иван"));
    EXPECT_TRUE(shown(sheet->showInTreeRow())); // the person has an account
    // "Петров" is long enough to search for, but it was filled in and not typed. The wait turns
    // the event loop, so a search started by opening the sheet would be counted.
    QTest::qWait(50);
    EXPECT_EQ(searches(), 0);
    // A middle name is no search.
    test::typeText(sheet->middleNameEdit(), QStringLiteral("Сергеевич"));
    EXPECT_EQ(sheet->model().draft().middleName, QStringLiteral("Сергеевич"));
    QTest::qWait(50);
    EXPECT_EQ(searches(), 0);
}

TEST_F(KinSheetViewTest, TheThirdLetterSearchesAndSevenMatchesShowFour)
{
    auto sheet = open(KinPersonDraft::Add{{KinRelation::son}, std::nullopt});
    // Two letters are one short of the threshold, so neither the model nor the progress bar may
    // react.
    test::typeText(sheet->lastNameEdit(), QStringLiteral("Ку"));
    EXPECT_FALSE(sheet->model().isSearching());
    EXPECT_FALSE(shown(sheet->searchProgress()));
    QTest::qWait(30);
    EXPECT_EQ(searches(), 0);
    // Typed after the "Ку" already there, which makes "Куз", the first text long enough to search.
    test::typeText(sheet->lastNameEdit(), QStringLiteral("з"));
    // Read before settle() lets the answer in, because the bar is gone again once the search ends.
    EXPECT_TRUE(shown(sheet->searchProgress()));
    ASSERT_TRUE(settle([&] { return !sheet->model().isSearching(); }));
    EXPECT_FALSE(shown(sheet->searchProgress()));
    EXPECT_EQ(sheet->model().matches().size(), 7u);
    // The model keeps all seven matches while the sheet makes rows for four of them.
    ASSERT_EQ(sheet->matchRows().size(), 4u);
    EXPECT_TRUE(shown(sheet->matchesBlock()));

    // Surname and first name together narrow the search.
    test::typeText(sheet->firstNameEdit(), QStringLiteral("Мар"));
    ASSERT_TRUE(settle([&] { return !sheet->model().isSearching(); }));
    // Of the seven accounts, k2, k4 and k6 are Мария.
    EXPECT_EQ(sheet->model().matches().size(), 3u);
    // Three matches fit in the four rows, so k2 must have one whatever order the server answers
    // in.
    bool sawMaiden = false;
    for (KinMatchRow* row : sheet->matchRows())
        sawMaiden = sawMaiden || row->match().maidenName == QStringLiteral("Орлова");
    EXPECT_TRUE(sawMaiden);

    // Back to two letters empties the list.
    sheet->firstNameEdit()->selectAll();
    // The first name counts towards the search too, so it is cleared before the surname is cut
    // down to two letters.
    QTest::keyClick(sheet->firstNameEdit(), Qt::Key_Backspace); // an edit, not a set
    sheet->lastNameEdit()->selectAll();
    // The selected "Куз" is replaced by what is typed, not extended.
    test::typeText(sheet->lastNameEdit(), QStringLiteral("Ку"));
    // Read without settle(): the list has to empty by the edit itself, not by a server's answer.
    EXPECT_TRUE(sheet->matchRows().empty());
    EXPECT_FALSE(shown(sheet->matchesBlock()));
}

TEST_F(KinSheetViewTest, PickingAMatchFillsTheNamesAndShowsTheSwitchWithoutANewSearch)
{
    auto sheet = open(KinPersonDraft::Add{{KinRelation::son}, std::nullopt});
    test::typeText(sheet->lastNameEdit(), QStringLiteral("Кузнецов"));
    test::typeText(sheet->firstNameEdit(), QStringLiteral("Иван"));
    // Every letter from the third on asked once: six for the surname, four with the first name.
    ASSERT_TRUE(settle([&] { return !sheet->model().isSearching() && !sheet->matchRows().empty() && searches() == 10; }));
    // Taken once the typing has been answered, so a search caused by the pick would show as a
    // difference at the end.
    const int before = searches();
    KinMatchRow* row = nullptr;
    // Four accounts are named Иван Кузнецов (k1, k3, k5, k7), which just fills the four rows, so
    // k1 is sure to be among them.
    for (KinMatchRow* r : sheet->matchRows())
        if (r->match().middleName)
            row = r;
    ASSERT_TRUE(row);
    EXPECT_EQ(row->match().loginText(), QStringLiteral("@kuz1"));
    QTest::mouseClick(row, Qt::LeftButton);
    // The pick writes into the same name fields that start a search when typed in, and it must not
    // start one.
    EXPECT_FALSE(sheet->model().isSearching());
    EXPECT_EQ(sheet->middleNameEdit()->text(), QStringLiteral("Петрович"));
    EXPECT_EQ(sheet->model().draft().picked->id, QStringLiteral("k1"));
    // The row from before the click is read again, so a pick has to check it in place; rebuilding
    // the list would leave this pointer dangling.
    EXPECT_TRUE(row->isChecked());
    EXPECT_TRUE(shown(sheet->showInTreeRow()));
    // Picking an account turns the switch on; the click below is what turns it off and clears the
    // draft's flag.
    EXPECT_TRUE(sheet->showInTreeSwitch()->isChecked());
    QTest::mouseClick(sheet->showInTreeSwitch(), Qt::LeftButton);
    EXPECT_FALSE(sheet->model().draft().showBirthYearInTree);
    // Gives a delayed search time to reach the server before the counts are compared.
    QTest::qWait(50);
    EXPECT_EQ(searches(), before);
}

TEST_F(KinSheetViewTest, AYearThenADateOfBirthAndTheVisibilityChoice)
{
    auto sheet = open(KinPersonDraft::Add{{KinRelation::son}, std::nullopt});
    BirthDateField* birth = sheet->birthField();
    // Read through the field's own today(), so that the test and the sheet go by the same notion
    // of the date.
    const CalendarMonth::Day today = BirthDateField::today();
    EXPECT_EQ(birth->inputs().value, QStringLiteral("Не указана"));
    EXPECT_TRUE(birth->inputs().isEmpty);
    EXPECT_EQ(birth->inputs().firstYear, 1900);
    // With no birth set, the pickers open thirty years back: in a year 2020 that is 1 January
    // 1990.
    EXPECT_EQ(birth->inputs().initialDay, CalendarMonth::Day::fromYearMonthDay(today.year - 30, 1, 1));
    EXPECT_EQ(birth->inputs().initialYear, today.year - 30);

    sheet->pickBirthYear(1950);
    EXPECT_EQ(birth->inputs().value, QStringLiteral("1950 (только год)"));
    // A bare year is stored as 1 July of that year, with birthYearOnly set. Code that reads the
    // draft must look at the flag before it takes the day and month as real.
    EXPECT_EQ(sheet->model().draft().birth, CalendarMonth::Day::fromYearMonthDay(1950, 7, 1));
    EXPECT_TRUE(sheet->model().draft().birthYearOnly);
    // A full date replaces the stored day and clears the flag, so the text changes from a year to
    // 05.03.1950.
    sheet->pickBirthDate(CalendarMonth::Day::fromYearMonthDay(1950, 3, 5));
    EXPECT_EQ(birth->inputs().value, QStringLiteral("05.03.1950"));
    EXPECT_FALSE(sheet->model().draft().birthYearOnly);
    EXPECT_FALSE(birth->inputs().isEmpty);

    QComboBox* box = sheet->visibilityBox();
    // The numbered choices sit one place above their value: index 3 is 2 and index 6 is 5. Index 0
    // stands for no choice of one's own.
    ASSERT_EQ(box->count(), 8);
    EXPECT_EQ(box->itemText(0), QStringLiteral("По умолчанию (как у фамилии)"));
    EXPECT_EQ(box->itemText(3), QStringLiteral("2 колена"));
    EXPECT_EQ(box->itemText(6), QStringLiteral("5 колен"));
    EXPECT_EQ(box->itemText(7), QStringLiteral("Всё дерево"));
    EXPECT_LE(box->maximumWidth(), KinSheetView::maxVisibilityWidth);
    box->setCurrentIndex(3);
    // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so the test
    // emits it by hand.
    Q_EMIT box->activated(3);
    EXPECT_EQ(sheet->model().draft().visibilityKolen, std::optional<qint64>(2));
    // The box was not moved and still stands at 3, so the draft becomes empty only if the sheet
    // goes by the index in the signal.
    Q_EMIT box->activated(0);
    EXPECT_EQ(sheet->model().draft().visibilityKolen, std::nullopt);
}

// A reader meets the relation chips and the found accounts as buttons, the chosen one
// selected (not as check boxes), and the visibility picker under its title with the choice.
TEST_F(KinSheetViewTest, ChipsAndMatchesReadAsSelectedButtonsAndThePickerByItsTitle)
{
    auto sheet = open(KinPersonDraft::Add{{KinRelation::father, KinRelation::adoptedfather}, KinGender::female});
    for (KinRelationChip* chip : sheet->relationChips()) {
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(chip);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->role(), QAccessible::Button);
        EXPECT_FALSE(read->state().checkable);
        // The chosen state is still there for a reader, but reported as selected; checkable stays
        // false although the chip itself can be checked.
        EXPECT_EQ(read->state().selected, chip->isChecked());
    }
    // Without this the loop would also pass if no chip were chosen at all.
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(sheet->relationChips()[0])->state().selected);

    test::typeText(sheet->lastNameEdit(), QStringLiteral("Кузнецов"));
    ASSERT_TRUE(settle([&] { return !sheet->model().isSearching() && !sheet->matchRows().empty(); }));
    KinMatchRow* row = sheet->matchRows().front();
    QAccessibleInterface* match = QAccessible::queryAccessibleInterface(row);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->role(), QAccessible::Button);
    EXPECT_FALSE(match->state().selected);
    QTest::mouseClick(row, Qt::LeftButton);
    // state() returns a copy, so it is asked for again after the click.
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(row)->state().selected);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(row)->state().checked);

    QAccessibleInterface* picker = QAccessible::queryAccessibleInterface(sheet->visibilityBox());
    ASSERT_TRUE(picker);
    // The box has no text of its own for a name: the title is its name, and the current choice is
    // its value.
    EXPECT_EQ(picker->text(QAccessible::Name), QStringLiteral("Видимость для других"));
    EXPECT_EQ(picker->text(QAccessible::Value), QStringLiteral("По умолчанию (как у фамилии)"));
}

TEST_F(KinSheetViewTest, BlankNamesDoNotSubmitAndEscapeCancels)
{
    auto sheet = open(KinPersonDraft::Add{{KinRelation::son}, std::nullopt});
    // Focus and shortcuts work in the active window, so the test waits for that before it presses
    // keys.
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    test::typeText(sheet->lastNameEdit(), QStringLiteral("   "));
    // Return and a direct submit() are both tried, since either way in must refuse names made of
    // blanks.
    QTest::keyClick(sheet->lastNameEdit(), Qt::Key_Return);
    sheet->submit();
    EXPECT_TRUE(submitted.empty());
    EXPECT_TRUE(sheet->isVisible());
    test::typeText(sheet->firstNameEdit(), QStringLiteral("Миша"));
    // The surname still holds three blanks here, so one real name is enough to submit.
    QTest::keyClick(sheet->firstNameEdit(), Qt::Key_Return);
    // Exactly one draft also shows that the two refused attempts were not kept for later.
    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_EQ(submitted[0].firstName, QStringLiteral("Миша"));
    EXPECT_EQ(cancels, 0);
    QTest::keyClick(sheet->firstNameEdit(), Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(sheet->isVisible()); // the opener closes it
    // The title bar's close control (and a quit) cancels and closes it in any case.
    sheet->windowHandle()->close();
    // One from Escape and one from this close, so closing reports a single cancel.
    EXPECT_EQ(cancels, 2);
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(KinSheetViewTest, AMatchRowShowsALongNameWholeOnMoreLines)
{
    KinUserMatch match;
    match.id = QStringLiteral("long");
    match.lastName = QStringLiteral("Преображенская-Волконская");
    match.firstName = QStringLiteral("Александра");
    match.middleName = QStringLiteral("Константиновна");
    match.login = QStringLiteral("alexandra");
    KinMatchRow row(match);
    // Wide enough for one line of each.
    const int wide = row.heightForWidth(2000);
    EXPECT_GE(wide, KinMatchRow::kMinHeight);
    // In a narrow row the name wraps and the row grows by the lines it takes.
    const int narrow = row.heightForWidth(180);
    const QFontMetricsF names(ViewTheme::current().styleFont(KitTextStyle::body));
    // Subtracting the two heights drops the padding they share; what remains must be at least one
    // more line of body text.
    EXPECT_GE(narrow - wide, int(names.height()));
    row.resize(180, narrow);
    // The hint follows the row's present width, so a layout that goes by sizeHint also leaves room
    // for the wrapped lines.
    EXPECT_EQ(row.sizeHint().height(), narrow);
}

// A found account's symbol is set in points like its name: its ink grows with the text scale.
// The chosen relation's checkmark has no font of its own: it grows with the text, as its label does.
TEST_F(KinSheetViewTest, AChosenRelationsCheckmarkFollowsTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    KinRelationChip chip(KinRelation::father);
    chip.setChecked(true);
    // The rows that the tint takes right of the label, inside the stroked edge.
    const auto markHeight = [&] {
        // Resized at each call, because the hint changes with the text scale.
        chip.resize(220, chip.sizeHint().height());
        const QFontMetricsF label(theme.styleFont(KitTextStyle::body, QFont::Bold));
        QImage drawn(chip.size(), QImage::Format_ARGB32);
        drawn.fill(theme.colors().background);
        // Empty flags leave out the window background and child widgets, so what the chip does not
        // paint keeps the fill colour.
        chip.render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());
        // The label is skipped so that its own ink is not measured. With an advance of 60.4 this
        // gives 12 + 60.4 + 2 = 74.4, rounded up to 75; the area is then 220 - 75 - 4 = 141 wide
        // and ends four columns before the edge.
        const int left = int(std::ceil(12 + label.horizontalAdvance(chip.text()) + 2));
        return test::inkHeight(drawn, QRect(left, 3, chip.width() - left - 4, chip.height() - 6), chip.tint());
    };
    theme.setTextScale(1.0);
    const int base = markHeight();
    theme.setTextScale(1.5);
    const int grown = markHeight();
    // Put back before the ASSERT below, which would leave the test early and pass the changed
    // scale on to later tests.
    theme.setTextScale(before);
    ASSERT_GT(base, 0);
    // Two pixels of play cover rounding: a base of 10 may grow to anything from 13 to 17.
    EXPECT_NEAR(grown, base * 1.5, 2) << base << " -> " << grown;
}

TEST_F(KinSheetViewTest, AMatchRowsSymbolFollowsTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    KinUserMatch match;
    match.id = QStringLiteral("u1");
    match.firstName = QStringLiteral("Иван");
    match.login = QStringLiteral("ivan");
    KinMatchRow row(match);
    // The rows that the symbol's secondary colour takes in its 26-point column.
    const auto inkHeight = [&] {
        // The height is worked out afresh for the current scale, so the grown symbol is not cut
        // off.
        row.resize(360, row.heightForWidth(360));
        const QColor ink = theme.colors().textSecondary;
        QImage drawn(row.size(), QImage::Format_ARGB32);
        drawn.fill(theme.colors().background);
        row.render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());
        // The area stops at column 26, which keeps the name and login, possibly of the same
        // colour, out of the measure.
        return test::inkHeight(drawn, QRect(0, 0, 26, drawn.height()), ink);
    };
    theme.setTextScale(1.0);
    const int base = inkHeight();
    theme.setTextScale(1.5);
    const int grown = inkHeight();
    theme.setTextScale(before);
    ASSERT_GT(base, 0);
    EXPECT_NEAR(grown, base * 1.5, 2) << base << " -> " << grown;
}

// A found account's symbol is the accent when picked and the secondary text otherwise, in either
// theme; the pointer over the row changes nothing (a plain row has no hover fill).
TEST_F(KinSheetViewTest, AMatchRowsSymbolTakesTheThemesColoursAndThePointerLeavesItPlain)
{
    ViewTheme& theme = ViewTheme::current();
    // A copy, not a reference: it has to keep the old colours while the loop changes the theme.
    const KitColors before = theme.colors();
    KinUserMatch match;
    match.id = QStringLiteral("m");
    match.lastName = QStringLiteral("Кузнецов");
    match.firstName = QStringLiteral("Иван");
    match.login = QStringLiteral("kuz");
    // Counts exact colour matches in the leftmost 30 pixel columns. Blended edge pixels do not
    // match, so the count is lower than the symbol's full area.
    const auto count = [](const QImage& image, const QColor& colour) {
        int found = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < 30; ++x)
                found += image.pixelColor(x, y).rgb() == colour.rgb();
        return found;
    };
    for (const bool dark : {false, true})
        for (const bool picked : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1, %2").arg(dark ? "dark" : "light", picked ? "picked" : "not picked")
                             .toStdString());
            // Set before the row is made, so the row is built and painted under the theme being
            // tested.
            theme.setColors(KitColors::fromPalette(dark ? Palette::darkDefault() : Palette::lightDefault()));
            const KitColors& colors = theme.colors();
            KinMatchRow row(match);
            row.setChecked(picked);
            row.resize(320, row.heightForWidth(320));
            const QImage plain = row.grab().toImage();
            const QColor mark = picked ? colors.primary : colors.textSecondary;
            const QColor other = picked ? colors.textSecondary : colors.primary;
            // A few solid pixels are enough to prove the colour is used; the other colour must not
            // occur even once.
            EXPECT_GT(count(plain, mark), 4);
            EXPECT_EQ(count(plain, other), 0);
            // Sets the attribute that underMouse() reads, so no real pointer has to be moved.
            row.setAttribute(Qt::WA_UnderMouse, true);
            EXPECT_TRUE(row.grab().toImage() == plain) << "the row under the pointer paints otherwise";
        }
    // The checks in the loop are non-fatal, so a mismatch still reaches this line and the colours
    // are restored.
    theme.setColors(before);
}

// The sheet's plain buttons: held down, each looks as it does at rest, chosen or not.
TEST_F(KinSheetViewTest, APressedChipOrRowLooksAsItDoesAtRest)
{
    KinUserMatch match;
    match.id = QStringLiteral("m");
    match.firstName = QStringLiteral("Иван");
    match.login = QStringLiteral("ivan");
    // Factories rather than finished buttons: each pass gets a fresh one, and no state carries
    // over from the pass before.
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<QAbstractButton>()>>> buttons = {
        {"relation chip", [] { return std::make_unique<KinRelationChip>(KinRelation::father); }},
        {"match row", [&] { return std::make_unique<KinMatchRow>(match); }},
        {"birth chip", [] { return std::make_unique<BirthPickChip>(QStringLiteral("Дата")); }},
    };
    for (const auto& [name, make] : buttons)
        for (const bool chosen : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1, %2").arg(name, chosen ? "chosen" : "not chosen").toStdString());
            const std::unique_ptr<QAbstractButton> button = make();
            // setChecked does nothing on a button that is not checkable, so this makes the
            // "chosen" pass real for all three kinds.
            button->setCheckable(true);
            button->setChecked(chosen);
            button->resize(std::max(200, button->sizeHint().width()), button->sizeHint().height());
            button->show();
            // Lets the events that follow show() finish, so that the picture at rest is not taken
            // halfway.
            QApplication::processEvents();
            const QImage rest = button->grab().toImage();
            // Changes the pressed state alone, without a click, so the checked state is the same
            // in both pictures.
            button->setDown(true);
            EXPECT_EQ(button->grab().toImage(), rest);
        }
}
