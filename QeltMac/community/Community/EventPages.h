/*
 * Declares the event pages as widgets that are each given a port and a navigator. The calendar and
 * the plain list listen to an EventsPort themselves and show its items through a card model of
 * their own; the other three build on shared base pages and add only what is particular to events.
 * The getters hand out inner widgets that still belong to the page, so a caller must not delete
 * them or keep them longer than the page.
 */
#pragma once
// The events pages of a family: the month calendar with the chosen day's cards, the plain
// list, one event's details with its members' answers, the create form and the archive.
// Each page holds its port by shared pointer and writes its notice only while it is there.

#include "Community/CommunityPageParts.h"
#include "Community/CommunityViewContext.h"
#include "Community/EventCardView.h"
#include "Community/MonthCalendarView.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

class QButtonGroup;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace qelt {

class CardColumnView;
class FormField;
class ListStates;
class PaneNavigator;
class PrimaryButton;
class SectionHeaderButtons;
class SectionRefreshButton;
class Toast;

// Two things decide what is shown: the port's items and m_selected. A change in either ends in
// recompute, which derives the counts, titles, heading and cards again.
class EventsCalendarView final : public QWidget {
    Q_OBJECT
public:
    EventsCalendarView(CommunityViewContext context, std::shared_ptr<EventsPort> port, PaneNavigator* navigator,
                       QWidget* parent = nullptr);

    MonthCalendarView* calendar() const { return m_calendar; }
    CardColumnView* dayColumn() const { return m_column; }
    const CalendarMonth::Day& selectedDay() const { return m_selected; }
    // Chooses the day and redraws its cards, leaving the shown month alone.
    void selectDay(const CalendarMonth::Day& day);
    ListStates* states() const { return m_states; }
    Toast* toast() const { return m_toast; }
    EventCardActions* actions() const { return m_actions; }
    SectionHeaderButtons* headerButtons() const { return m_buttons; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void storeChanged();
    void recompute();
    void scheduleMidnight();

    CommunityViewContext m_context;
    std::shared_ptr<EventsPort> m_port;
    // Guarded, since the page does not own the navigator.
    QPointer<PaneNavigator> m_navigator;
    // Holds only the chosen day's events; the column is pointed at it once and told to reload
    // after each refill.
    EventCardView m_model;
    MonthCalendarView* m_calendar = nullptr;
    QLabel* m_heading = nullptr;
    QLabel* m_dayEmpty = nullptr;
    CardColumnView* m_column = nullptr;
    ListStates* m_states = nullptr;
    SectionHeaderButtons* m_buttons = nullptr;
    Toast* m_toast = nullptr;
    EventCardActions* m_actions = nullptr;
    CalendarMonth::Day m_selected;
    // Wakes the page shortly after midnight; first started when the page is shown.
    QTimer m_midnight;
    // Set at the first real showing, so that events are marked as seen only once.
    bool m_appeared = false;
};

class EventsListView final : public QWidget {
    Q_OBJECT
public:
    EventsListView(CommunityViewContext context, std::shared_ptr<EventsPort> port, PaneNavigator* navigator,
                   QWidget* parent = nullptr);
    CardColumnView* column() const { return m_column; }
    ListStates* states() const { return m_states; }
    Toast* toast() const { return m_toast; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void storeChanged();

    CommunityViewContext m_context;
    std::shared_ptr<EventsPort> m_port;
    // Holds every event of the port, not one day's.
    EventCardView m_model;
    CardColumnView* m_column = nullptr;
    ListStates* m_states = nullptr;
    SectionRefreshButton* m_refresh = nullptr;
    Toast* m_toast = nullptr;
};

// The rows are written by fillRows from the port's details; while there are none it adds nothing.
class EventDetailsView final : public DetailsPage {
    Q_OBJECT
public:
    EventDetailsView(std::shared_ptr<EventDetailsPort> port, PaneNavigator* navigator, QWidget* parent = nullptr);

protected:
    void fillRows() override;

private:
    std::shared_ptr<EventDetailsPort> m_port;
};

class CreateEventView final : public CreateFormPage {
    Q_OBJECT
public:
    // Without the community the form offers no family.
    CreateEventView(std::shared_ptr<EventsPort> port, std::shared_ptr<CommunityPagesPort> community, EventDraft draft,
                    PaneNavigator* navigator, QWidget* parent = nullptr);

    const EventDraft& draft() const { return m_draft; }
    QLineEdit* titleField() const { return m_title; }
    QLineEdit* placeField() const { return m_place; }
    QPlainTextEdit* descriptionField() const { return m_description; }
    QDateTimeEdit* startField() const { return m_start; }
    FormField* titleBox() const { return m_titleBox; }
    QButtonGroup* familyGroup() const { return m_familyGroup; }
    // Changes the draft and the field together, without checking the allowed range.
    void setStart(Date start);
    // Shows the title's error even while a save is running, but starts a save only for a valid
    // draft and an idle form.
    void submit() override;

protected:
    void showEvent(QShowEvent* event) override;
    void clearForm() override;

private:
    void rebuildFamilies();
    void syncStart();

    std::shared_ptr<EventsPort> m_port;
    std::shared_ptr<CommunityPagesPort> m_community;
    // What submit sends; the inputs are kept in step with it.
    EventDraft m_draft;
    QLineEdit* m_title = nullptr;
    QLineEdit* m_place = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QDateTimeEdit* m_start = nullptr;
    QLabel* m_startText = nullptr;
    FormField* m_titleBox = nullptr;
    QWidget* m_familyBox = nullptr;
    QVBoxLayout* m_familyRows = nullptr;
    QButtonGroup* m_familyGroup = nullptr;
    // Parallel to the radio buttons: the family at index i has button id i + 1, and 0 stands for
    // personal.
    QStringList m_familyIds;
    // False until the first submit and again after the form is cleared; while false, typing brings
    // up no title error.
    bool m_showErrors = false;
};

// Adds no state of its own: the texts, rows and details it shows are passed to the base as
// functions over the port.
class EventsArchiveView final : public ArchivePage {
    Q_OBJECT
public:
    EventsArchiveView(CommunityViewContext context, std::shared_ptr<EventArchivePort> port, PaneNavigator* navigator,
                      QWidget* parent = nullptr);
};

} // namespace qelt
