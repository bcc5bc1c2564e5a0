/*
 * Drives a birth date form field through its two chips, one opening a calendar popover and the
 * other a grid of years. The value shown and the day or year a popover opens at come from the
 * inputs the owner passes, while choices go back through two callbacks that the tests collect in
 * lists. Popovers are fetched from the field again after each reopening, and the event loop is
 * given a turn before a closed one is expected to be gone. The colour theme and text scale are
 * shared by all the tests, so those that change them first keep a copy of the old setting.
 */
#include "TreeForms/BirthDateField.h"

#include "Harness/AccessibleTree.h"
#include "ViewKit/FormControls.h"
#include "Appearance/Palette.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include <cmath>

namespace qelt {

namespace {

using Day = CalendarMonth::Day;

// The last input is the year the grid opens at. It is taken from the initial day here, and a test
// that needs the two to differ overwrites initialYear afterwards.
BirthDateField::Inputs inputs(QString value, bool isEmpty, Day initial = Day::fromYearMonthDay(1996, 1, 1),
                              qint64 firstYear = 1900)
{
    return BirthDateField::Inputs{QStringLiteral("Дата рождения"), std::move(value), isEmpty, firstYear, initial,
                                  initial.year};
}

// Lists rather than a last value, so that a choice reported twice, or through the wrong callback,
// shows up in a test.
struct Picks {
    std::vector<Day> days;
    std::vector<qint64> years;
};

// Both callbacks hold a reference to picks, so it has to outlive the field; the tests declare it
// first for that reason. The field is shown because the tests click its chips and compare their
// place on the screen.
std::unique_ptr<BirthDateField> makeField(Picks& picks, BirthDateField::Inputs in)
{
    auto field = std::make_unique<BirthDateField>(
        std::move(in), [&picks](Day day) { picks.days.push_back(day); },
        [&picks](qint64 year) { picks.years.push_back(year); });
    field->resize(480, 60);
    field->show();
    return field;
}

} // namespace

TEST(BirthDateField, TheValueIsGreyedWhenEmptyAndReadWithItsCaption)
{
    Picks picks;
    const KitColors& colors = ViewTheme::current().colors();
    auto field = makeField(picks, inputs(QStringLiteral("Не указана"), true));
    EXPECT_EQ(field->valueLabel()->text(), QStringLiteral("Не указана"));
    EXPECT_EQ(field->valueLabel()->palette().color(QPalette::WindowText), colors.textSecondary);
    EXPECT_EQ(field->valueLabel()->accessibleName(), QStringLiteral("Дата рождения: Не указана"));
    // Measured while the value is empty, to be compared after the inputs change.
    const QSize chip = field->dateChip()->size();
    field->setInputs(inputs(QStringLiteral("05.03.1987"), false));
    EXPECT_EQ(field->valueLabel()->palette().color(QPalette::WindowText), colors.text);
    EXPECT_EQ(field->valueLabel()->accessibleName(), QStringLiteral("Дата рождения: 05.03.1987"));
    EXPECT_EQ(field->dateChip()->size(), chip); // the chips look the same either way
    EXPECT_EQ(field->dateChip()->text(), QStringLiteral("Дата"));
    EXPECT_EQ(field->yearChip()->text(), QStringLiteral("Год"));
    test::expectReadable(field.get());
}

// A chip is its title padded 10 across, at least 40 by 26, with nothing added above or below.
TEST(BirthDateField, AChipIsItsTitleAtLeastFortyByTwentySix)
{
    ViewTheme& theme = ViewTheme::current();
    const double saved = theme.textScale();
    for (const double scale : {1.0, 1.6}) {
        // The scale is set before the chip is built and its font measured, so both sides of the
        // comparison use the same text size.
        theme.setTextScale(scale);
        BirthPickChip chip(QStringLiteral("Дата"));
        const QFontMetricsF metrics(theme.styleFont(KitTextStyle::body, QFont::DemiBold));
        EXPECT_EQ(chip.sizeHint().height(), std::max(26, int(std::ceil(metrics.height())))) << scale;
        // The 20 is the padding of 10 on both sides. A title 31.2 wide gives ceil(51.2) = 52,
        // while one 15 wide gives 35 and is raised to 40. Rounding up before the cast matters, as
        // int alone would cut the fraction off.
        EXPECT_EQ(chip.sizeHint().width(), std::max(40, int(std::ceil(metrics.horizontalAdvance(chip.text()) + 20))))
            << scale;
    }
    theme.setTextScale(saved);
}

// Both pickers take the background of a theme switched while they are open.
TEST(BirthDateField, ThePickersTakeTheBackgroundOfASwitchedTheme)
{
    ViewTheme& theme = ViewTheme::current();
    // A copy, not a reference, because the theme's own colours are replaced below.
    const KitColors before = theme.colors();
    // Starting from light makes the first pass of the loop, to dark, a real switch; the second
    // then goes back the other way.
    theme.setColors(KitColors::fromPalette(Palette::lightDefault()));
    Picks picks;
    auto dateField = makeField(picks, inputs(QStringLiteral("05.03.1987"), false, Day::fromYearMonthDay(1987, 3, 5)));
    QTest::mouseClick(dateField->dateChip(), Qt::LeftButton);
    auto yearField = makeField(picks, inputs(QStringLiteral("Не указана"), true, Day::fromYearMonthDay(1950, 7, 1)));
    QTest::mouseClick(yearField->yearChip(), Qt::LeftButton);
    // The pointers are taken once, before any switch, so the popovers already open have to
    // recolour themselves. Reopening them would prove nothing about a live change.
    const struct {
        const char* what;
        QWidget* popover;
    } pickers[] = {{"date", dateField->datePopover()}, {"year", yearField->yearPopover()}};
    for (const Palette* palette : {&Palette::darkDefault(), &Palette::lightDefault()}) {
        theme.setColors(KitColors::fromPalette(*palette));
        for (const auto& picker : pickers) {
            ASSERT_NE(picker.popover, nullptr) << picker.what;
            EXPECT_EQ(picker.popover->palette().color(QPalette::Window), theme.colors().background)
                << picker.what << (palette->isDark() ? " dark" : " light");
        }
    }
    theme.setColors(before);
}

TEST(BirthDateField, TheCalendarReachesFromTheFirstYearToTodayAndOkReportsTheDay)
{
    Picks picks;
    const Day initial = Day::fromYearMonthDay(1987, 3, 5);
    auto field = makeField(picks, inputs(QStringLiteral("05.03.1987"), false, initial));
    QTest::mouseClick(field->dateChip(), Qt::LeftButton);
    BirthDatePopover* popover = field->datePopover();
    ASSERT_TRUE(popover);
    const QDate today = QDate::currentDate();
    EXPECT_EQ(popover->calendar()->minimumDate(), QDate(1900, 1, 1));
    EXPECT_EQ(popover->calendar()->maximumDate(), today);
    EXPECT_EQ(popover->dateEdit()->maximumDate(), today);
    // A day past the maximum is pulled back to today instead of being refused, which would have
    // left the earlier date in place.
    popover->setDate(today.addDays(1)); // no later than today
    EXPECT_EQ(popover->date(), today);
    // Back to the day the popover opened at, so the confirmation below reports the initial day. It
    // also shows that a date set on the popover reaches the edit field.
    popover->setDate(QDate(1987, 3, 5));
    EXPECT_EQ(popover->dateEdit()->date(), QDate(1987, 3, 5));
    // Untouched, "ОК" reports the day it opened at.
    QTest::mouseClick(popover->okButton(), Qt::LeftButton);
    ASSERT_EQ(picks.days.size(), 1u);
    EXPECT_EQ(picks.days[0], initial);
    QTest::qWait(1);
    EXPECT_FALSE(field->datePopover());

    // Typed into the field, the calendar follows; Return confirms as "ОК" does.
    field->openDatePopover();
    popover = field->datePopover();
    ASSERT_TRUE(popover);
    popover->dateEdit()->setDate(QDate(1990, 7, 12));
    EXPECT_EQ(popover->calendar()->selectedDate(), QDate(1990, 7, 12));
    // The key goes to the popover itself, not to the button, so confirming must not depend on the
    // button having the focus.
    QTest::keyClick(popover, Qt::Key_Return);
    ASSERT_EQ(picks.days.size(), 2u);
    EXPECT_EQ(picks.days[1], Day::fromYearMonthDay(1990, 7, 12));

    // A double click in the calendar only chooses a day: nothing is reported without "ОК".
    field->openDatePopover();
    popover = field->datePopover();
    ASSERT_TRUE(popover);
    // The calendar keeps its day cells in an inner item view, and the click has to be sent to that
    // view's viewport. A calendar widget treats a double click as activating a day, which is why
    // it could be mistaken for a confirmation.
    auto* days = popover->calendar()->findChild<QAbstractItemView*>();
    ASSERT_TRUE(days);
    const QPoint middle = days->viewport()->rect().center();
    QTest::mouseDClick(days->viewport(), Qt::LeftButton, {}, middle);
    QTest::qWait(1);
    EXPECT_EQ(picks.days.size(), 2u);
}

TEST(BirthDateField, BothPopoversOpenBelowTheirChipCentredOnIt)
{
    Picks picks;
    auto field = makeField(picks, inputs(QStringLiteral("05.03.1987"), false));
    const QRect area = field->screen()->availableGeometry();
    // Half the field's width of 480 is 240, so the field is centred across the screen, and
    // standing 200 above the middle leaves room below. Near an edge a popover could be pushed away
    // from its chip.
    field->move(area.center() - QPoint(240, 200));
    QTest::qWait(1);
    field->openDatePopover();
    ASSERT_TRUE(field->datePopover());
    // A popover is a window of its own with its geometry in screen coordinates, so the chip's
    // corner is mapped to the screen before the two are compared.
    const QRect chip(field->dateChip()->mapToGlobal(QPoint(0, 0)), field->dateChip()->size());
    const QRect date = field->datePopover()->geometry();
    // The offscreen window system nudges a popup by a couple of pixels.
    EXPECT_LE(std::abs(date.center().x() - chip.center().x()), 3);
    EXPECT_GT(date.top(), chip.bottom());
    field->datePopover()->close();
    QTest::qWait(1);
    field->openYearPopover();
    ASSERT_TRUE(field->yearPopover());
    const QRect yearChip(field->yearChip()->mapToGlobal(QPoint(0, 0)), field->yearChip()->size());
    const QRect year = field->yearPopover()->geometry();
    EXPECT_LE(std::abs(year.center().x() - yearChip.center().x()), 3);
    EXPECT_GT(year.top(), yearChip.bottom());
}

TEST(BirthDateField, CancellingTheCalendarReportsNothingAndItReopensAtTheOwnersDay)
{
    Picks picks;
    auto field = makeField(picks, inputs(QStringLiteral("Не указана"), true, Day::fromYearMonthDay(1996, 1, 1)));
    field->openDatePopover();
    // Moves the popover off its opening day, so a reopened one that still remembered 1950 would be
    // caught.
    field->datePopover()->setDate(QDate(1950, 2, 2));
    QTest::mouseClick(field->datePopover()->cancelButton(), Qt::LeftButton);
    QTest::qWait(1);
    EXPECT_FALSE(field->datePopover());
    field->openDatePopover();
    ASSERT_TRUE(field->datePopover());
    EXPECT_EQ(field->datePopover()->date(), QDate(1996, 1, 1)); // not the day left behind
    QTest::keyClick(field->datePopover(), Qt::Key_Escape);
    QTest::qWait(1);
    EXPECT_FALSE(field->datePopover());
    EXPECT_TRUE(picks.days.empty());

    // After a pick the owner passes its new day, and the popover opens there.
    field->setInputs(inputs(QStringLiteral("12.07.1990"), false, Day::fromYearMonthDay(1990, 7, 12)));
    field->openDatePopover();
    EXPECT_EQ(field->datePopover()->date(), QDate(1990, 7, 12));
}

TEST(BirthDateField, TheYearGridListsFromThisYearDownToTheFirstFourToARow)
{
    const qint64 thisYear = BirthDateField::today().year;
    struct Case {
        qint64 firstYear;
        size_t count;
    };
    // The list runs down from the later of the two years to the first year and is never empty.
    // With this year 2000, a first year of 1900 gives 101 entries, while 2003 gives just 2003.
    for (const Case& c : {Case{1900, size_t(thisYear - 1900 + 1)}, Case{thisYear, 1}, Case{thisYear + 3, 1}}) {
        const auto years = BirthYearPopover::years(c.firstYear, thisYear);
        // Stops the test on a wrong count, since front and back may not be called on an empty
        // list.
        ASSERT_EQ(years.size(), c.count) << c.firstYear;
        EXPECT_EQ(years.front(), std::max(c.firstYear, thisYear));
        EXPECT_EQ(years.back(), c.firstYear);
    }

    Picks picks;
    auto field = makeField(picks, inputs(QStringLiteral("Не указана"), true, Day::fromYearMonthDay(1950, 7, 1)));
    QTest::mouseClick(field->yearChip(), Qt::LeftButton);
    BirthYearPopover* popover = field->yearPopover();
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->size(), QSize(BirthYearPopover::width, BirthYearPopover::height));
    QListView* list = popover->list();
    ASSERT_EQ(list->model()->rowCount(), int(thisYear - 1900 + 1));
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), QString::number(thisYear));
    const auto rect = [&](int row) { return list->visualRect(list->model()->index(row, 0)); };
    // Entries 0 to 3 share a line. Entry 4 starts the next one, below entry 3 and left of entry 1,
    // which puts it in the first column.
    EXPECT_EQ(rect(0).top(), rect(3).top());
    EXPECT_GT(rect(4).top(), rect(3).top());
    EXPECT_LT(rect(4).left(), rect(1).left());
    // The selected year is the current one, scrolled into the middle.
    EXPECT_EQ(list->currentIndex().data().toString(), QStringLiteral("1950"));
    EXPECT_GT(list->verticalScrollBar()->value(), 0);
    const QRect shown = list->visualRect(list->currentIndex());
    EXPECT_TRUE(list->viewport()->rect().intersects(shown));
    // A click reports the year once and closes.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, shown.center());
    EXPECT_EQ(picks.years, std::vector<qint64>{1950});
    QTest::qWait(1);
    EXPECT_FALSE(field->yearPopover());
    EXPECT_TRUE(picks.days.empty());
}

// The grid is padded 12 from the popover's left edge and 12 below the title's line: the
// first year's capsule starts there, not a cell's inset further in.
TEST(BirthDateField, TheYearGridStandsTwelveFromTheEdgeAndBelowTheTitle)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors saved = theme.colors();
    theme.setColors(KitColors::fromPalette(Palette::lightDefault()));
    Picks picks;
    BirthDateField::Inputs in = inputs(QStringLiteral("Не указана"), true);
    in.initialYear = BirthDateField::today().year; // the first cell carries the capsule
    auto field = makeField(picks, in);
    field->openYearPopover();
    BirthYearPopover* popover = field->yearPopover();
    ASSERT_TRUE(popover);
    // The popover is laid out and on the screen before its picture is taken, as the positions
    // below are read from pixels.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    const QImage shot = popover->grab().toImage();
    // Any pixel the capsule tints, its rounded ends' soft edge included; the popover's border is left out.
    const QColor primary = theme.colors().primary;
    const QColor ground = theme.colors().background;
    // Distance is the sum of the three channel differences. A pixel 20 away from the background in
    // each channel scores 60 and is passed over; one 21 away scores 63 and counts if it is also
    // nearer to the primary colour.
    const auto tinted = [&](QColor c) {
        const auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        return near(c, ground) > 60 && near(c, primary) < near(c, ground);
    };
    const QLabel* title = popover->findChild<QLabel*>();
    ASSERT_TRUE(title);
    // A rectangle's bottom is its last row, not the one after: a label at 10 that is 20 high ends
    // at 29, so the first row below it is 30.
    const int titleBottom = title->geometry().bottom() + 1;
    // Both start at the far edges, so the minimum can only shrink, and a picture with no tinted
    // pixel fails the checks instead of passing.
    int left = shot.width(), top = shot.height();
    for (int y = titleBottom; y < shot.height() - 3; ++y)
        for (int x = 3; x < shot.width() / 2; ++x) // the first column, clear of the scroll bar
            if (tinted(shot.pixelColor(x, y))) {
                left = std::min(left, x);
                top = std::min(top, y);
            }
    EXPECT_NEAR(left, 12, 1);
    EXPECT_NEAR(top, titleBottom + 12, 1) << titleBottom;
    QTest::keyClick(popover, Qt::Key_Escape);
    theme.setColors(saved);
}

TEST(BirthDateField, AYearUnderThePointerLooksAsAnyOther)
{
    Picks picks;
    auto field = makeField(picks, inputs(QStringLiteral("Не указана"), true, Day::fromYearMonthDay(1950, 7, 1)));
    field->openYearPopover();
    ASSERT_TRUE(field->yearPopover());
    QListView* list = field->yearPopover()->list();
    const QModelIndex other = list->model()->index(0, 0);
    // The selected year is drawn with its capsule, so the cell compared has to be another one.
    ASSERT_NE(other.data().toString(), QStringLiteral("1950"));
    const auto draw = [&](bool under) {
        QStyleOptionViewItem option;
        option.initFrom(list->viewport());
        option.widget = list;
        option.rect = QRect(QPoint(), list->visualRect(other).size());
        // Replaces the state that initFrom filled in from the live widget, so the real pointer or
        // focus cannot slip into either picture. The two then differ by the hover flag alone.
        option.state = QStyle::State_Enabled | (under ? QStyle::State_MouseOver : QStyle::State_None);
        QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
        // A new image holds undefined pixels, and wherever the delegate paints nothing they would
        // make equal drawings compare as different.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        list->itemDelegate()->paint(&painter, option, other);
        // The painter has to let go of the image before it is returned.
        painter.end();
        return image;
    };
    EXPECT_EQ(draw(true), draw(false));
    QTest::keyClick(field->yearPopover(), Qt::Key_Escape);
}

TEST(BirthDateField, AYearOutsideTheListHighlightsNothingAndStaysAtTheTop)
{
    Picks picks;
    BirthDateField::Inputs in = inputs(QStringLiteral("Не указана"), true);
    // The grid starts at 1900, so 1800 has no entry, while the initial day stays in 1996. An empty
    // selection therefore also shows that the grid goes by initialYear and not by the day.
    in.initialYear = 1800;
    auto field = makeField(picks, in);
    field->openYearPopover();
    ASSERT_TRUE(field->yearPopover());
    QListView* list = field->yearPopover()->list();
    EXPECT_FALSE(list->currentIndex().isValid());
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
    QTest::keyClick(field->yearPopover(), Qt::Key_Escape);
    QTest::qWait(1);
    EXPECT_FALSE(field->yearPopover());
    EXPECT_TRUE(picks.years.empty());
}

} // namespace qelt
