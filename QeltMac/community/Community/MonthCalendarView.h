#pragma once
// One month of a family's events calendar as a painted grid: the month title with its
// arrows and «Сегодня», the weekday names and the day cells (the selected day, today, the
// neighbouring months' days dimmed, up to four dots for the day's events, the day's event
// lines in its tooltip). It owns no data: the page gives the counts and lines and hears the
// clicked day and the month moved to. A move slides the two months' grids (pictures made
// at the move, and again when the theme switches during it) in from the side of the later month.

#include "Dates/CalendarMonth.h"
#include "ViewKit/PaintedListAccessible.h"

#include <QtCore/QHash>
#include <QtCore/QStringList>
#include <QtCore/QVariantAnimation>
#include <QtGui/QPixmap>
#include <QtGui/QStaticText>
#include <QtWidgets/QWidget>

#include <array>
#include <functional>
#include <optional>

class QAbstractButton;
class QPushButton;

namespace qelt {


inline size_t qHash(const CalendarMonth::Day& day, size_t seed = 0) noexcept
{
    return ::qHash(day.dayNumber(), seed);
}

// A screen reader reads the days as buttons named by their dates and events, the chosen one
// selected, pressed as a click.
class MonthCalendarView final : public QWidget, private PaintedListRows {
    Q_OBJECT
public:
    static constexpr int durationMs = 250, reducedDurationMs = 150, maxDots = 4;

    MonthCalendarView(CalendarMonth month, CalendarMonth::Day today, QWidget* parent = nullptr);

    const CalendarMonth& month() const { return m_month; }
    // The page's values; a change repaints, nothing more.
    void setSelected(std::optional<CalendarMonth::Day> day);
    void setToday(const CalendarMonth::Day& today);
    void setCounts(QHash<CalendarMonth::Day, qint64> counts);
    void setTitles(QHash<CalendarMonth::Day, QStringList> titles);
    void setReduceMotion(bool reduce) { m_reduceMotion = reduce; }
    // Moves to the month (inside the supported range and not the shown one) with the slide.
    void moveTo(const CalendarMonth& month);

    // Where a day's cell lies (empty when it is not in the grid), and the text of its tooltip.
    QRect cellRect(const CalendarMonth::Day& day) const;
    QString tooltip(const CalendarMonth::Day& day) const;
    static QString dateLine(const CalendarMonth::Day& day);
    static bool isEnabled(const CalendarMonth::Day& day);
    bool isSliding() const { return m_slide.state() == QAbstractAnimation::Running; }
    QAbstractButton* previousButton() const { return m_previous; }
    QAbstractButton* nextButton() const { return m_next; }
    QPushButton* todayButton() const { return m_todayButton; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Paints the grid of a month into a picture of the grid's size (the slide's frames).
    QPixmap gridPicture(const CalendarMonth& month) const;

Q_SIGNALS:
    void daySelected(const qelt::CalendarMonth::Day& day);
    void monthChanged(const qelt::CalendarMonth& month);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::vector<PaintedListRow> accessibleRows() const override;
    void pressRow(const QString& id) override;
    void showRowMenu(const QString&) override {}

    int cellSide() const;
    int cellHeight() const;
    QRect gridRect() const;
    int headerHeight() const;
    QRect cellIn(const CalendarMonth& month, const CalendarMonth::Day& day, const QRect& grid) const;
    std::optional<CalendarMonth::Day> dayAt(const QPoint& pos) const;
    void paintGrid(QPainter& painter, const CalendarMonth& month, const QRect& grid, bool withHover) const;
    void relayout();

    CalendarMonth m_month;
    CalendarMonth::Day m_today;
    std::optional<CalendarMonth::Day> m_selected;
    std::optional<CalendarMonth::Day> m_hover;
    QHash<CalendarMonth::Day, qint64> m_counts;
    QHash<CalendarMonth::Day, QStringList> m_titles;
    bool m_reduceMotion = false;
    QAbstractButton* m_previous = nullptr;
    QAbstractButton* m_next = nullptr;
    QPushButton* m_todayButton = nullptr;
    QVariantAnimation m_slide;
    QPixmap m_from, m_to;
    CalendarMonth m_fromMonth;
    // The header's texts, laid out once: a slide repaints them every frame.
    struct HeaderText {
        QString text;
        QFont font;
        QStaticText laidOut;
    };
    HeaderText m_title;
    std::array<HeaderText, 7> m_weekdays;
    bool m_forward = true;
};

} // namespace qelt
