// The date and time picker: a start outside the range is brought to its nearer end, the
// two fields edit one value that stays in range, Escape and "Отмена" give no value,
// "Готово" the value; the calendar speaks Russian and starts on Monday.

#include "SectionKit/SectionDateTimePicker.h"

#include <QtTest/QTest>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTimeEdit>
#include <gtest/gtest.h>

namespace qelt::test {
namespace {

const QDateTime lowest(QDate(2027, 3, 10), QTime(12, 0));
const QDateTime highest(QDate(2027, 4, 20), QTime(18, 30));

TEST(SectionDateTimePicker, AStartOutsideTheRangeOpensAtItsNearerEnd)
{
    struct Case {
        const char* name;
        QDateTime start;
        QDateTime opened;
    };
    const Case cases[] = {
        {"an hour before", lowest.addSecs(-3600), lowest},
        {"after", highest.addDays(3), highest},
        {"inside", QDateTime(QDate(2027, 3, 15), QTime(9, 45)), QDateTime(QDate(2027, 3, 15), QTime(9, 45))},
    };
    for (const Case& c : cases) {
        SectionDateTimePicker picker(u"Начало"_qs, lowest, highest, c.start, {});
        EXPECT_EQ(picker.value(), c.opened) << c.name;
        EXPECT_EQ(picker.calendar()->selectedDate(), c.opened.date()) << c.name;
    }
}

TEST(SectionDateTimePicker, TheDayAndTheTimeEditOneValueInRangeAndOnlyTheButtonsReport)
{
    std::vector<std::optional<QDateTime>> done;
    SectionDateTimePicker picker(u"Окончание голосования"_qs, lowest, highest,
                                 QDateTime(QDate(2027, 3, 15), QTime(9, 45)),
                                 [&](std::optional<QDateTime> v) { done.push_back(v); });
    picker.show();
    EXPECT_EQ(picker.calendar()->firstDayOfWeek(), Qt::Monday);
    EXPECT_EQ(picker.calendar()->locale().monthName(3, QLocale::LongFormat), u"марта"_qs);
    EXPECT_EQ(picker.calendar()->minimumDate(), lowest.date());
    EXPECT_EQ(picker.calendar()->maximumDate(), highest.date());
    // A day keeps the time; the range's first day cuts the time at its start.
    picker.calendar()->setSelectedDate(QDate(2027, 3, 20));
    EXPECT_EQ(picker.value(), QDateTime(QDate(2027, 3, 20), QTime(9, 45)));
    picker.timeField()->setTime(QTime(21, 5));
    EXPECT_EQ(picker.value(), QDateTime(QDate(2027, 3, 20), QTime(21, 5)));
    picker.calendar()->setSelectedDate(lowest.date());
    picker.timeField()->setTime(QTime(8, 0));
    EXPECT_GE(picker.value(), lowest);
    EXPECT_TRUE(done.empty());

    QTest::keyClick(&picker, Qt::Key_Escape);
    picker.doneButton()->click();
    ASSERT_EQ(done.size(), 2u);
    EXPECT_FALSE(done[0]);
    EXPECT_EQ(done[1], picker.value());
    EXPECT_TRUE(picker.isVisible());
}

} // namespace
} // namespace qelt::test
