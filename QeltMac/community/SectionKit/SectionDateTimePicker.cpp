#include "SectionKit/SectionDateTimePicker.h"

#include "SectionKit/SectionStates.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/ViewTheme.h"

#include <algorithm>
#include <utility>

#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTimeEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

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
    // A popover: no frame of its own, closed by a click outside it.
    : QDialog(parent, Qt::Popup | Qt::FramelessWindowHint)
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
    column->addWidget(kitLabel(title, KitTextStyle::headline, std::nullopt, colors.text, this));
    m_calendar = new QCalendarWidget(this);
    m_calendar->setLocale(russian);
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    m_calendar->setDateRange(lowest.date(), highest.date());
    m_calendar->setAccessibleName(title);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Seven equal columns in the picker's width at any text size: the header's own minimum
    // follows the font, and at a larger one it pushed the week's last days past the edge
    // (scrolled, the first ones too, with the cells reported where they no longer were).
    if (auto* days = m_calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"))) {
        days->setAccessibleName(title);
        // Return on a day takes it, as the default button does: the calendar kept the key for itself.
        days->installEventFilter(this);
        m_days = days;
        days->horizontalHeader()->setMinimumSectionSize(1);
        days->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // The calendar's own arrows carry only a picture.
    if (auto* back = m_calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth")))
        back->setAccessibleName(previousMonthText);
    if (auto* next = m_calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth")))
        next->setAccessibleName(nextMonthText);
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
    auto* cancel = new TextButton(SectionTexts::cancel, TextButtonLook::secondary, this);
    cancel->setAutoDefault(false);
    m_done = new TextButton(doneText, TextButtonLook::primary, this);
    m_done->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(m_done);
    column->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &SectionDateTimePicker::reject);
    connect(m_done, &QPushButton::clicked, this, [this] { report(m_value); });
    // A day keeps the time of day, the time keeps the day; neither leaves the range.
    connect(m_calendar, &QCalendarWidget::selectionChanged, this, [this] {
        setValue(QDateTime(m_calendar->selectedDate(), m_value.time(), m_value.timeZone()));
    });
    connect(m_time, &QTimeEdit::timeChanged, this,
            [this](QTime time) { setValue(QDateTime(m_value.date(), time, m_value.timeZone())); });
    setValue(m_value);
}

bool SectionDateTimePicker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_days && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            report(m_value);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void SectionDateTimePicker::setValue(QDateTime value)
{
    // A local time that a clock change skips (an hour in spring) is taken past the gap.
    if (!value.isValid())
        value = QDateTime(value.date(), value.time().addSecs(3600), m_value.timeZone());
    m_value = clamped(value, m_lowest, m_highest);
    const QSignalBlocker quietCalendar(m_calendar);
    const QSignalBlocker quietTime(m_time);
    m_calendar->setSelectedDate(m_value.date());
    // On a day at an end of the range the hours stop there too.
    m_time->setTimeRange(m_value.date() == m_lowest.date() ? m_lowest.time() : QTime(0, 0),
                         m_value.date() == m_highest.date() ? m_highest.time() : QTime(23, 59, 59));
    m_time->setTime(m_value.time());
}

void SectionDateTimePicker::report(std::optional<QDateTime> value)
{
    // The presenter's close from inside the callback comes back here as a cancel: not told.
    if (m_reporting || !m_onDone)
        return;
    QPointer<SectionDateTimePicker> self(this);
    m_reporting = true;
    m_onDone(std::move(value));
    if (self)
        m_reporting = false;
}

void SectionDateTimePicker::reject()
{
    QPointer<SectionDateTimePicker> self(this);
    report(std::nullopt);
    if (self && isVisible())
        QDialog::reject();
}

void SectionDateTimePicker::openBelow(QWidget* anchor)
{
    // Its size as it will show: polished first, as the calendar's style sets its rows.
    ensurePolished();
    adjustSize();
    const QRect below(anchor->mapToGlobal(QPoint(0, anchor->height())), size());
    QScreen* screen = anchor->screen();
    const QRect room = screen ? screen->availableGeometry() : below;
    QRect placed = below;
    if (placed.bottom() > room.bottom())
        placed.moveBottom(anchor->mapToGlobal(QPoint(0, 0)).y() - 1);
    // Too tall for either side: as high as the screen lets it, its buttons still on it.
    placed.moveTop(std::clamp(placed.top(), room.top(), std::max(room.top(), room.bottom() - placed.height() + 1)));
    placed.moveLeft(std::clamp(placed.left(), room.left(), std::max(room.left(), room.right() - placed.width() + 1)));
    move(placed.topLeft());
    show();
}

} // namespace qelt
