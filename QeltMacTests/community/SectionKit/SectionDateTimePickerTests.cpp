// The date and time picker: a start outside the range is brought to its nearer end, the
// two fields edit one value that stays in range, Escape, "Отмена", the close control and
// a quit give no value and close it, "Готово" the value; the calendar speaks Russian and
// starts on Monday; it opens on the screen.

#include "SectionKit/SectionDateTimePicker.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/ViewTheme.h"

#include "Harness/AccessibleTree.h"
#include <QtWidgets/QToolButton>

#include <QtCore/QPointer>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtGui/QAccessible>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTableView>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTimeEdit>
#include <gtest/gtest.h>

namespace qelt::test {
namespace {

// Both ends fall inside a day, at 12:00 on 10 March and at 18:30 on 20 April, so a date within the
// range is not enough: on the first and the last day the time has to be checked as well.
const QDateTime lowest(QDate(2027, 3, 10), QTime(12, 0));
const QDateTime highest(QDate(2027, 4, 20), QTime(18, 30));

TEST(SectionDateTimePicker, AStartOutsideTheRangeOpensAtItsNearerEnd)
{
    struct Case {
        const char* name;
        QDateTime start;
        QDateTime opened;
    };
    // An hour before the start is 11:00 on 10 March, the range's own first day, so comparing dates
    // alone would let it through. The second start, 23 April at 18:30, must come back to 20 April,
    // and the third lies inside and must come out unchanged.
    const Case cases[] = {
        {"an hour before", lowest.addSecs(-3600), lowest},
        {"after", highest.addDays(3), highest},
        {"inside", QDateTime(QDate(2027, 3, 15), QTime(9, 45)), QDateTime(QDate(2027, 3, 15), QTime(9, 45))},
    };
    for (const Case& c : cases) {
        // The picker is not shown and its callback is empty: the value must already be brought
        // into the range when the constructor returns.
        SectionDateTimePicker picker(u"Начало"_qs, lowest, highest, c.start, {});
        EXPECT_EQ(picker.value(), c.opened) << c.name;
        EXPECT_EQ(picker.calendar()->selectedDate(), c.opened.date()) << c.name;
    }
}

// The heading is the headline as the style sets it, its weight included.
TEST(SectionDateTimePicker, TheHeadingIsInTheHeadlineStyleWithItsOwnWeight)
{
    SectionDateTimePicker picker(QStringLiteral("Начало"), lowest, highest, lowest, [](std::optional<QDateTime>) {});
    QLabel* heading = nullptr;
    // The heading is found by its text; were several labels to bear it, the last one found would
    // be taken.
    for (QLabel* label : picker.findChildren<QLabel*>())
        if (label->text() == QStringLiteral("Начало"))
            heading = label;
    ASSERT_TRUE(heading);
    // The expected font is read from the theme in use, so the check holds at whatever text scale
    // the theme has.
    const QFont expected = ViewTheme::current().styleFont(KitTextStyle::headline);
    EXPECT_EQ(heading->font().weight(), expected.weight());
    EXPECT_EQ(heading->font().pointSizeF(), expected.pointSizeF());
}

TEST(SectionDateTimePicker, TheDayAndTheTimeEditOneValueInRangeAndOnlyTheButtonsReport)
{
    // Each call of the callback is kept, those without a value included, so the vector shows both
    // the number and the order of the outcomes.
    std::vector<std::optional<QDateTime>> done;
    SectionDateTimePicker picker(u"Окончание голосования"_qs, lowest, highest,
                                 QDateTime(QDate(2027, 3, 15), QTime(9, 45)),
                                 [&](std::optional<QDateTime> v) { done.push_back(v); });
    picker.show();
    EXPECT_EQ(picker.calendar()->firstDayOfWeek(), Qt::Monday);
    // LongFormat gives the form of the month's name used beside a day, which in Russian is the
    // genitive; the standalone name would be "март".
    EXPECT_EQ(picker.calendar()->locale().monthName(3, QLocale::LongFormat), u"марта"_qs);
    EXPECT_EQ(picker.calendar()->minimumDate(), lowest.date());
    EXPECT_EQ(picker.calendar()->maximumDate(), highest.date());
    // A day keeps the time; the range's first day cuts the time at its start.
    picker.calendar()->setSelectedDate(QDate(2027, 3, 20));
    // Going from 15 to 20 March must leave the 9:45 the picker was opened with.
    EXPECT_EQ(picker.value(), QDateTime(QDate(2027, 3, 20), QTime(9, 45)));
    picker.timeField()->setTime(QTime(21, 5));
    EXPECT_EQ(picker.value(), QDateTime(QDate(2027, 3, 20), QTime(21, 5)));
    // The time is still 21:05 when the day changes, later than the range's start at 12:00, so this
    // step is in range. It is the 8:00 set next, four hours too early, that the picker must not
    // take as it is.
    picker.calendar()->setSelectedDate(lowest.date());
    picker.timeField()->setTime(QTime(8, 0));
    EXPECT_GE(picker.value(), lowest);
    EXPECT_TRUE(done.empty());

    // "Готово" is the prominent button.
    auto* doneButton = qobject_cast<TextButton*>(picker.doneButton());
    // The cast gives null for a button of another class, so the test has to stop here before
    // look() is called on it.
    ASSERT_TRUE(doneButton);
    EXPECT_EQ(doneButton->look(), TextButtonLook::primary);
    picker.doneButton()->click();
    // This callback does not close the picker, so after "Готово" it can still take Escape and
    // report again. Two outcomes are expected: the value first, then none.
    QTest::keyClick(&picker, Qt::Key_Escape);
    ASSERT_EQ(done.size(), 2u);
    // Read after Escape, value() must still be what "Готово" reported: cancelling does not turn
    // the edited value back.
    EXPECT_EQ(done[0], picker.value());
    EXPECT_FALSE(done[1]);
}

// Searches nested children too and returns the first button whose text matches exactly, or null.
// The caller below clicks the result without a check, so the text there must match the picker's
// own label.
QPushButton* buttonNamed(QWidget& in, const QString& text)
{
    for (QPushButton* button : in.findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// A popover under a control of a window, as the forms open it: closed from its callback,
// or by a presenter that closes nothing.
struct Presented {
    explicit Presented(bool presenterCloses)
    {
        window.resize(500, 400);
        auto* anchor = new QPushButton(u"Выбрать"_qs, &window);
        anchor->setGeometry(10, 10, 100, 30);
        // The window is shown before the popover is opened, so that the anchor has a place on the
        // screen to open under.
        window.show();
        picker = new SectionDateTimePicker(u"Дата и время"_qs, lowest, highest, QDateTime(QDate(2027, 3, 15), QTime(9, 45)),
                                           [this, presenterCloses](std::optional<QDateTime> value) {
                                               // The lambda holds this. That stays valid because a
                                               // Presented can be neither copied nor moved: its
                                               // QWidget member forbids both.
                                               told.push_back(value);
                                               // The QPointer turns null once the picker is
                                               // destroyed, so a call that comes after that point
                                               // closes nothing.
                                               if (presenterCloses && picker)
                                                   picker->close();
                                           },
                                           &window);
        // With this attribute an accepted close also schedules the deletion, which is what lets
        // gone() tell a closed picker from one that is merely hidden.
        picker->setAttribute(Qt::WA_DeleteOnClose);
        picker->openBelow(anchor);
    }
    bool gone()
    {
        // Deletion on close is only posted as an event, and no event loop is running in the test's
        // body, so the event is sent by hand. Without this the pointer would still be set after a
        // proper close.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !picker && !QApplication::activePopupWidget();
    }
    // The window is the parent of both the anchor and the picker, so a picker that is still there
    // goes with it when the case ends.
    QWidget window;
    QPointer<SectionDateTimePicker> picker;
    std::vector<std::optional<QDateTime>> told;
};

TEST(SectionDateTimePicker, EveryCancelClosesItAndFreesTheWindowWithOneOutcome)
{
    struct Case {
        const char* name;
        std::function<void(SectionDateTimePicker&)> act;
    };
    const Case cases[] = {
        {"Escape", [](SectionDateTimePicker& p) { QTest::keyClick(&p, Qt::Key_Escape); }},
        {"Отмена", [](SectionDateTimePicker& p) { buttonNamed(p, u"Отмена"_qs)->click(); }},
        {"the desktop's close", [](SectionDateTimePicker& p) { p.windowHandle()->close(); }},
        {"a click outside it", [](SectionDateTimePicker& p) {
             // The point is given in the picker's own coordinates, 20 pixels past its lower right
             // corner. An open popup receives the mouse presses made outside it too, and that is
             // how it learns of them.
             QTest::mouseClick(&p, Qt::LeftButton, {}, QPoint(p.width() + 20, p.height() + 20));
         }},
        {"the program's quit", [](SectionDateTimePicker&) { QApplication::closeAllWindows(); }},
    };
    // With a silent presenter the picker has to close by itself. With a closing one, close() is
    // called from within the callback while the cancel is still under way, and that must not
    // produce a second outcome.
    for (const bool presenterCloses : {true, false}) {
        for (const Case& c : cases) {
            Presented shown(presenterCloses);
            ASSERT_TRUE(shown.picker->isVisible());
            // A popover: nothing modal, and its control's window left as it was.
            EXPECT_EQ(QApplication::activePopupWidget(), shown.picker.data());
            EXPECT_FALSE(QApplication::activeModalWidget());
            c.act(*shown.picker);
            EXPECT_TRUE(shown.gone()) << c.name << (presenterCloses ? "" : ", presenter silent");
            // The outcomes are counted after gone() has had the picker deleted, so a second report
            // made while closing or being destroyed would show here as a size of 2.
            ASSERT_EQ(shown.told.size(), 1u) << c.name;
            EXPECT_FALSE(shown.told[0]) << c.name;
        }
    }
}

TEST(SectionDateTimePicker, DoneGivesTheValueOnceAndThePresentersCloseEndsIt)
{
    Presented shown(true);
    shown.picker->calendar()->setSelectedDate(QDate(2027, 3, 20));
    // Return in the time field has to act as "Готово" does. The key goes to the field itself and
    // not to the picker, so the field must not keep it to itself.
    QTest::keyClick(shown.picker->timeField(), Qt::Key_Return);
    EXPECT_TRUE(shown.gone());
    ASSERT_EQ(shown.told.size(), 1u);
    // Only the day was edited, from 15 to 20 March, so the time is the opening 9:45.
    EXPECT_EQ(shown.told[0], QDateTime(QDate(2027, 3, 20), QTime(9, 45)));
}

// Return on a day of the calendar takes that day, as «Готово» does.
TEST(SectionDateTimePicker, ReturnOnADayTakesIt)
{
    Presented shown(true);
    // This is the object name Qt gives the table inside its calendar widget; the calendar has no
    // public accessor for it.
    auto* view = shown.picker->calendar()->findChild<QTableView*>(u"qt_calendar_calendarview"_qs);
    ASSERT_TRUE(view);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Right);
    // The day is read between the two keys: after Return the picker is closed, and gone() then
    // destroys it.
    const QDate day = shown.picker->calendar()->selectedDate();
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_TRUE(shown.gone());
    ASSERT_EQ(shown.told.size(), 1u);
    ASSERT_TRUE(shown.told[0]);
    EXPECT_EQ(shown.told[0]->date(), day);
}

// The month arrows are named for a screen reader, and the picker reads whole.
TEST(SectionDateTimePicker, TheMonthArrowsAreNamed)
{
    Presented shown(false);
    QStringList names;
    // These are Qt's own object names for the two arrows of the calendar's navigation bar.
    for (const char* id : {"qt_calendar_prevmonth", "qt_calendar_nextmonth"}) {
        auto* arrow = shown.picker->findChild<QToolButton*>(QString::fromLatin1(id));
        ASSERT_TRUE(arrow) << id;
        // The name is asked of the accessibility interface rather than of the widget's property,
        // since that is where a screen reader gets it.
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(arrow);
        ASSERT_TRUE(element);
        names << element->text(QAccessible::Name);
    }
    EXPECT_EQ(names, (QStringList{u"Предыдущий месяц"_qs, u"Следующий месяц"_qs}));
    expectReadable(shown.picker.data());
}

TEST(SectionDateTimePicker, EveryDayOfTheWeekShowsWhereTheScreenReaderSaysAndAClickThereTakesIt)
{
    // At the window's larger text sizes too.
    for (const qreal scale : {1.0, 1.3}) {
        Presented shown(false);
        QFont font = shown.picker->font();
        font.setPointSizeF(font.pointSizeF() * scale);
        shown.picker->setFont(font);
        // Lets the calendar lay itself out in the new font before its cells are measured.
        QCoreApplication::processEvents();
        auto* view = shown.picker->calendar()->findChild<QTableView*>(u"qt_calendar_calendarview"_qs);
        ASSERT_TRUE(view);
        const QAbstractItemModel* model = view->model();
        // Seven columns means the days alone: a column of week numbers would make eight in Qt's
        // model.
        ASSERT_EQ(model->columnCount(), 7);
        // No column runs past the view, nor hides under its edge.
        EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0) << scale;
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(view);
        ASSERT_TRUE(table && table->tableInterface());
        int cells = 0;
        for (int i = 0; i < table->childCount(); ++i) {
            QAccessibleInterface* cell = table->child(i);
            QAccessibleTableCellInterface* place = cell ? cell->tableCellInterface() : nullptr;
            // Children that are null, or have a role other than a cell, such as headers, are
            // neither counted nor measured.
            if (!place || cell->role() != QAccessible::Cell)
                continue;
            ++cells;
            const QModelIndex index = model->index(place->rowIndex(), place->columnIndex());
            const QRect drawn = view->visualRect(index);
            EXPECT_TRUE(view->viewport()->rect().contains(drawn)) << scale << " " << i;
            const QRect told = cell->rect();
            // The accessible rectangle is in screen coordinates while visualRect() is in the
            // viewport's, so the latter is mapped before the two are compared.
            EXPECT_EQ(told, QRect(view->viewport()->mapToGlobal(drawn.topLeft()), drawn.size())) << scale << " " << i;
            // A driver clicking where the tree says picks that day (the days of the range).
            if (place->rowIndex() != 4)
                continue;
            // One row is enough for the clicks, and it must lie in the range, as the calendar does
            // not select a day before its minimum. March 2027 starts on a Monday, so its weeks
            // from the 15th on are wholly past the 10th, and row 4 is one of them.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->viewport()->mapFromGlobal(told.center()));
            EXPECT_EQ(QString::number(shown.picker->calendar()->selectedDate().day()), model->data(index).toString())
                << scale << " " << i;
        }
        // Six weeks of seven days make 42. Without this count the loop would also pass if the tree
        // offered no cells.
        EXPECT_GE(cells, 7 * 6);
    }
}

TEST(SectionDateTimePicker, OpensUnderItsAnchorOrAboveItAndAlwaysOnTheScreen)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect room = screen->availableGeometry();
    for (const bool nearTheBottom : {false, true}) {
        QWidget window;
        // Near the bottom the window starts 80 above the screen's last row and the anchor ends 40
        // below the window's top, so about 40 pixels are left under it, too few for a calendar.
        // That forces the place above.
        window.setGeometry(room.left() + 20, nearTheBottom ? room.bottom() - 80 : room.top() + 20, 300, 60);
        auto* anchor = new QPushButton(u"Выбрать"_qs, &window);
        anchor->setGeometry(10, 10, 100, 30);
        window.show();
        auto* picker = new SectionDateTimePicker(u"Срок голосования"_qs, lowest, highest, lowest, {}, &window);
        picker->openBelow(anchor);
        QCoreApplication::processEvents();
        const QRect placed = picker->frameGeometry();
        const int anchorTop = anchor->mapToGlobal(QPoint(0, 0)).y();
        EXPECT_TRUE(room.contains(placed)) << nearTheBottom;
        // QRect's bottom() is the last row inside the rectangle, hence the strict comparison above
        // the anchor; below it, the picker may start on the row right after the anchor's last.
        if (nearTheBottom)
            EXPECT_LT(placed.bottom(), anchorTop);
        else
            EXPECT_GE(placed.top(), anchorTop + anchor->height());
        picker->reject();
    }
}

} // namespace
} // namespace qelt::test
