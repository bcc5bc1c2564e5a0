#pragma once
// The kit's picker of one moment inside a range: a heading, a Russian month calendar for
// the day, an hours-and-minutes field, "Отмена" and "Готово". Both edit one value that
// never leaves the range; the outcome goes to one callback (the value, or none for a
// cancel), and the presenter closes the picker from there. It shows as a popover next to
// its control: a click outside it, Escape, "Отмена" or the desktop's close are a cancel and
// close it in any case, so that it never holds the window or the program's quit.

#include <QtCore/QDateTime>
#include <QtWidgets/QDialog>

#include <functional>
#include <optional>

class QCalendarWidget;
class QPushButton;
class QTimeEdit;

namespace qelt {

class SectionDateTimePicker final : public QDialog {
    Q_OBJECT
public:
    using Done = std::function<void(std::optional<QDateTime>)>;
    static inline const QString timeLabel = QStringLiteral("Время");
    static inline const QString doneText = QStringLiteral("Готово");
    static inline const QString previousMonthText = QStringLiteral("Предыдущий месяц");
    static inline const QString nextMonthText = QStringLiteral("Следующий месяц");

    SectionDateTimePicker(const QString& title, const QDateTime& lowest, const QDateTime& highest,
                          const QDateTime& value, Done onDone, QWidget* parent = nullptr);

    // Opens it as a popover under `anchor`, or above it when there is no room below, and
    // always inside the anchor's screen.
    void openBelow(QWidget* anchor);

    // Below the range: its start; above: its end.
    static QDateTime clamped(const QDateTime& value, const QDateTime& lowest, const QDateTime& highest);

    const QDateTime& value() const { return m_value; }
    QCalendarWidget* calendar() const { return m_calendar; }
    QTimeEdit* timeField() const { return m_time; }
    QPushButton* doneButton() const { return m_done; }

public Q_SLOTS:
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setValue(QDateTime value);
    void report(std::optional<QDateTime> value);

    QDateTime m_lowest, m_highest, m_value;
    Done m_onDone;
    QCalendarWidget* m_calendar = nullptr;
    QTimeEdit* m_time = nullptr;
    QPushButton* m_done = nullptr;
    QObject* m_days = nullptr;
    bool m_reporting = false;
};

} // namespace qelt
