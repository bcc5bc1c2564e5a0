#pragma once
// The birth-date row of the person sheets: the caption over a box with the value and two
// chips, "Дата" opening a calendar for a full date and "Год" a grid of years. The field
// keeps no date: its owner passes what to show and preselect, takes the choice through
// the callbacks and hands the new inputs back.

#include "Dates/CalendarMonth.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QFrame>

#include <functional>

class QCalendarWidget;
class QDateEdit;
class QLabel;
class QListView;
class QPushButton;

namespace qelt {

// One of the field's two capsule chips.
class BirthPickChip final : public QAbstractButton {
    Q_OBJECT
public:
    explicit BirthPickChip(const QString& title, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The calendar popover: a month calendar and a typed date over one value, from 1 January
// of the first year to today; "ОК" (or Return) reports the day, "Отмена", Escape and a
// click outside close it without a word.
class BirthDatePopover final : public QFrame {
    Q_OBJECT
public:
    static constexpr int width = 280;
    static inline const QString okText = QStringLiteral("ОК");

    BirthDatePopover(const QString& title, qint64 firstYear, const CalendarMonth::Day& initial,
                     std::function<void(CalendarMonth::Day)> onPick, QWidget* parent = nullptr);

    QCalendarWidget* calendar() const { return m_calendar; }
    QDateEdit* dateEdit() const { return m_edit; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    QDate date() const;
    void setDate(const QDate& date);
    void confirm();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CalendarMonth::Day m_initial;
    std::function<void(CalendarMonth::Day)> m_onPick;
    QCalendarWidget* m_calendar = nullptr;
    QDateEdit* m_edit = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

// The year popover: "Год рождения" over four columns of years, newest first, from this
// year down to the first; the selected one highlighted and scrolled to the middle. A click
// on a year reports it and closes.
class BirthYearPopover final : public QFrame {
    Q_OBJECT
public:
    static constexpr int width = 300;
    static constexpr int height = 320;
    static constexpr int columns = 4;

    BirthYearPopover(qint64 firstYear, qint64 selected, std::function<void(qint64)> onPick,
                     QWidget* parent = nullptr);

    // The listed years, newest first: this year (or the first, when later) down to the first.
    static std::vector<qint64> years(qint64 firstYear, qint64 lastYear);
    QListView* list() const { return m_list; }
    qint64 selected() const { return m_selected; }
    void pick(qint64 year);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    qint64 m_selected;
    std::function<void(qint64)> m_onPick;
    QListView* m_list = nullptr;
};

class BirthDateField final : public QWidget {
    Q_OBJECT
public:
    static constexpr int boxHeight = 36;

    struct Inputs {
        QString label;
        QString value;
        bool isEmpty = true;
        qint64 firstYear = 1900;
        CalendarMonth::Day initialDay;
        qint64 initialYear = 1990;
    };

    BirthDateField(Inputs inputs, std::function<void(CalendarMonth::Day)> onPickDate,
                   std::function<void(qint64)> onPickYear, QWidget* parent = nullptr);

    // The owner's new value and preselection after a pick.
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }

    // Today in the Gregorian calendar and the system's zone.
    static CalendarMonth::Day today();

    QLabel* valueLabel() const { return m_value; }
    BirthPickChip* dateChip() const { return m_dateChip; }
    BirthPickChip* yearChip() const { return m_yearChip; }
    // The popovers while they are shown.
    BirthDatePopover* datePopover() const { return m_datePopover; }
    BirthYearPopover* yearPopover() const { return m_yearPopover; }
    void openDatePopover();
    void openYearPopover();

private:
    void refresh();
    void place(QFrame* popover, QWidget* anchor);

    Inputs m_inputs;
    std::function<void(CalendarMonth::Day)> m_onPickDate;
    std::function<void(qint64)> m_onPickYear;
    QLabel* m_caption = nullptr;
    QLabel* m_value = nullptr;
    BirthPickChip* m_dateChip = nullptr;
    BirthPickChip* m_yearChip = nullptr;
    QPointer<BirthDatePopover> m_datePopover;
    QPointer<BirthYearPopover> m_yearPopover;
};

} // namespace qelt
