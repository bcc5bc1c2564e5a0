/*
 * Lets the user pick a day and a time within a range and hands the result to a callback. Calendar
 * and time field both feed setValue(), which limits the value, stores it and writes it back to
 * both. The stored value is therefore what counts, and the widgets only mirror it. Done answers
 * with that value and cancelling with nullopt; neither closes the dialog here, so that is left to
 * the callback.
 */
#include "SectionKit/SectionDateTimePicker.h"

#include "SectionKit/SectionStates.h"
#include "ViewKit/ViewTheme.h"

#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTimeEdit>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

// Both ends are allowed values. The upper end is checked last, so it wins if the range is
// reversed.
QDateTime SectionDateTimePicker::clamped(const QDateTime& value, const QDateTime& lowest, const QDateTime& highest)
{
    QDateTime v = value;
    if (v < lowest)
        v = lowest;
    if (v > highest)
        v = highest;
    return v;
}

SectionDateTimePicker::SectionDateTimePicker(const QString& title, const QDateTime& lowest, const QDateTime& highest,
                                             const QDateTime& value, Done onDone, QWidget* parent)
    : QDialog(parent)
    , m_lowest(lowest)
    , m_highest(highest)
    , m_value(clamped(value, lowest, highest))
    , m_onDone(std::move(onDone))
{
    setObjectName(QStringLiteral("sectionDateTimePicker"));
    setWindowTitle(title);
    setFixedWidth(300);
    // Russian whatever the system's language: month and weekday names, Monday first, 24 hours.
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    setLocale(russian);
    const KitColors& colors = ViewTheme::current().colors();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(kitLabel(title, KitTextStyle::headline, QFont::Normal, colors.text, this));
    m_calendar = new QCalendarWidget(this);
    m_calendar->setLocale(russian);
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    // Narrowing the range can move the calendar's selection. No handler is connected yet, so this
    // cannot reach setValue() before the time field exists.
    m_calendar->setDateRange(lowest.date(), highest.date());
    m_calendar->setAccessibleName(title);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    column->addWidget(m_calendar);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(kitLabel(timeLabel, KitTextStyle::body, std::nullopt, colors.textSecondary, this));
    m_time = new QTimeEdit(this);
    m_time->setLocale(russian);
    m_time->setDisplayFormat(QStringLiteral("HH:mm"));
    m_time->setAccessibleName(timeLabel);
    row->addWidget(m_time);
    row->addStretch();
    column->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(SectionTexts::cancel, this);
    // A push button in a dialog is an auto-default one and would take Enter while focused; this
    // leaves Enter to the done button.
    cancel->setAutoDefault(false);
    m_done = new QPushButton(doneText, this);
    m_done->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(m_done);
    column->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &SectionDateTimePicker::reject);
    connect(m_done, &QPushButton::clicked, this, [this] { if (m_onDone) m_onDone(m_value); });
    // A day keeps the time of day, the time keeps the day; neither leaves the range.
    connect(m_calendar, &QCalendarWidget::selectionChanged, this, [this] {
        setValue(QDateTime(m_calendar->selectedDate(), m_value.time(), m_value.timeZone()));
    });
    connect(m_time, &QTimeEdit::timeChanged, this,
            [this](QTime time) { setValue(QDateTime(m_value.date(), time, m_value.timeZone())); });
    // Fills both widgets and sets the time limits for the starting day.
    setValue(m_value);
}

// Each change passes through here. For a skipped hour from 02:00 to 03:00, a picked 02:30 becomes
// 03:30 on the same day, and only then is the range applied.
void SectionDateTimePicker::setValue(QDateTime value)
{
    // A local time that a clock change skips (an hour in spring) is taken past the gap.
    if (!value.isValid())
        value = QDateTime(value.date(), value.time().addSecs(3600), m_value.timeZone());
    m_value = clamped(value, m_lowest, m_highest);
    // Writing to the widgets would otherwise signal back into this method. A narrowed time range
    // could then report a time of the widget's own and overwrite the value just stored.
    const QSignalBlocker quietCalendar(m_calendar);
    const QSignalBlocker quietTime(m_time);
    m_calendar->setSelectedDate(m_value.date());
    // On a day at an end of the range the hours stop there too.
    m_time->setTimeRange(m_value.date() == m_lowest.date() ? m_lowest.time() : QTime(0, 0),
                         m_value.date() == m_highest.date() ? m_highest.time() : QTime(23, 59, 59));
    // The limits must be set first, or the previous day's would cut the new time. With a range
    // from the 14th 10:00 to the 15th 09:00, going back from the 15th at 08:00 gives 10:00, which
    // the 15th's limit of 09:00 would refuse.
    m_time->setTime(m_value.time());
}

// Escape and the window's close button come here as well as the cancel button, so each of them
// answers nullopt. The base class's reject() is not called, so the dialog stays open unless the
// callback closes it.
void SectionDateTimePicker::reject()
{
    if (m_onDone)
        m_onDone(std::nullopt);
}

} // namespace qelt
