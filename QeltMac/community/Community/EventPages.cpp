/*
 * Builds the event pages on top of shared ports that hold the loaded data. The calendar and the
 * list ask their port to load when shown; its stateChanged signal leads to storeChanged, which
 * reads the port afresh and refills the card model before the column reloads. Choosing a day in
 * the calendar loads nothing: it runs the same recompute over the items already held. The create
 * form keeps one EventDraft, which the inputs write into through their signals and which syncStart
 * writes back with signals blocked. Details and archive hand rows to their base pages. Days and
 * times are worked out in the system's time zone.
 */
#include "Community/EventPages.h"

#include "Community/CommunityOpeners.h"
#include "Community/CommunityPageParts.h"
#include "CommunityKit/CommunityText.h"
#include "Events/EventsText.h"
#include "PaneNavigation/PaneNavigator.h"
#include "PaneNavigation/PaneScaffold.h"
#include "SectionKit/FamilySections.h"
#include "SectionKit/SectionDateTimePicker.h"
#include "SectionKit/SectionLayout.h"
#include "SectionKit/SectionStates.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/HubKit.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/SymbolMark.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QShortcut>
#include <QtWidgets/QButtonGroup>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QDateTimeEdit>

#include <algorithm>
#include <cmath>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace qelt {

namespace {

// Asked for at each use and not kept, so a page redrawn after the system's zone has changed works
// with the new one.
QTimeZone zone() { return QTimeZone::systemTimeZone(); }

// Home and End take the field's first and last part whole, so that what is typed next replaces
// it: left at the start of the day, the digits went in front of it and made no date.
class SectionEnds final : public QObject {
public:
    // The field is the parent, so the filter goes with it and whoever creates one need not keep
    // the pointer.
    explicit SectionEnds(QDateTimeEdit* field) : QObject(field), m_field(field) { field->installEventFilter(this); }

protected:
    // Returning true swallows the key; returning false leaves it to the field's own handling.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The cast below relies on this check: only a KeyPress event is a QKeyEvent here.
        if (watched != m_field || event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // A separator typed after a part that filled up and moved on by itself is the one already
        // passed: "10.01.2027 18:00" typed out whole lands part by part.
        if (key->text().size() == 1 && !key->text().front().isDigit() && key->text().front().isPrint()) {
            // After a part fills up the next one is selected, and the cursor may stand at either
            // end of that selection, so its start is what counts. Typing "10" in "dd.MM.yyyy
            // HH:mm" selects the month from position 3; the character at 2 is ".", so a typed "."
            // is swallowed.
            const QLineEdit* line = m_field->findChild<QLineEdit*>();
            const int at = line ? (line->hasSelectedText() ? line->selectionStart() : line->cursorPosition()) : 0;
            // Swallowed only if the last key was a digit and the same separator stands just before
            // the part. At position 0 there is nothing before it to compare, hence the check on
            // at.
            return line && at > 0 && m_filled && line->text().at(at - 1) == key->text().front();
        }
        // Arrows, Backspace and other keys without a digit clear the flag, so a separator typed
        // after moving by hand reaches the field as usual.
        m_filled = key->text().size() == 1 && key->text().front().isDigit();
        // With a modifier held, as in Shift+Home, the keys keep the field's own meaning.
        if (key->modifiers() != Qt::NoModifier || (key->key() != Qt::Key_Home && key->key() != Qt::Key_End))
            return false;
        // For "dd.MM.yyyy HH:mm", with its five parts, Home gives index 0, the day, and End gives
        // index 4, the minutes.
        const int index = key->key() == Qt::Key_Home ? 0 : m_field->sectionCount() - 1;
        m_field->setCurrentSectionIndex(index);
        m_field->setSelectedSection(m_field->sectionAt(index));
        return true;
    }

private:
    QDateTimeEdit* m_field;
    bool m_filled = false;
};

// A page's 14-point symbol in its 20-wide frame, grown with the text scale as the body
// text beside it is; on that text's first baseline when asked. Decoration: readers skip it.
SymbolMark* pageMark(const QString& symbol, QColor color, QWidget* parent, bool onBaseline = false)
{
    // Built at the unscaled size; the first fit() below corrects it before the mark is handed out.
    auto* mark = new SymbolMark(symbol, color, 20, KitIcons::boxFor(14), parent);
    setAccessibleHidden(mark);
    const auto fit = [mark, onBaseline] {
        const ViewTheme& theme = ViewTheme::current();
        const double scale = theme.textScale();
        // The width is rounded up so that the frame is not narrower than its scaled size: at a
        // scale of 1.33, 26.6 becomes 27.
        mark->setSize(int(std::ceil(20 * scale)), KitIcons::boxFor(14 * scale));
        if (onBaseline)
            mark->standOnFirstBaseline(theme.styleFont(KitTextStyle::body), 14 * scale);
    };
    fit();
    // The mark is the connection's context, so the connection ends with it and the pointer
    // captured in fit is not used afterwards.
    QObject::connect(&ViewTheme::current(), &ViewTheme::changed, mark, fit);
    return mark;
}

} // namespace

// The events calendar.

EventsCalendarView::EventsCalendarView(CommunityViewContext context, std::shared_ptr<EventsPort> port,
                                       PaneNavigator* navigator, QWidget* parent)
    : QWidget(parent), m_context(std::move(context)), m_port(std::move(port)), m_navigator(navigator)
{
    // The page is put together from the inside out: the calendar and the day's column, then the
    // states around them, then the header and the actions. The signals come last, followed by a
    // first fill, because storeChanged touches nearly all of these members.
    setObjectName(QStringLiteral("eventsCalendar"));
    const KitColors& colors = ViewTheme::current().colors();
    // Set before the calendar is created, which takes both its month and its chosen day from it.
    m_selected = CalendarMonth::Day::today(Date::now(), zone());

    auto* loaded = new QScrollArea;
    loaded->setFrameShape(QFrame::NoFrame);
    loaded->setWidgetResizable(true);
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(20, 14, 20, 72);
    column->setSpacing(10);
    auto* calendarCard = new SectionCard(0, holder);
    m_calendar = new MonthCalendarView(CalendarMonth::fromDay(m_selected), m_selected, calendarCard);
    calendarCard->content()->addWidget(m_calendar);
    column->addWidget(calendarCard);
    m_heading = plainLabel(QString(), KitTextStyle::body, QFont::DemiBold, colors.sectionTint, holder);
    setTextColor(m_heading, &KitColors::sectionTint);
    m_heading->setObjectName(QStringLiteral("dayHeading"));
    m_heading->setContentsMargins(0, 6, 0, 0);
    setAccessibleLeaf(m_heading, QAccessible::Heading);
    column->addWidget(m_heading);
    m_dayEmpty = plainLabel(EventsText::emptyDay, KitTextStyle::body, std::nullopt, colors.textSecondary, holder);
    m_dayEmpty->setAlignment(Qt::AlignCenter);
    m_dayEmpty->setContentsMargins(0, 28, 0, 28);
    column->addWidget(m_dayEmpty);
    m_column = new CardColumnView(SectionMetrics::columnMaxWidth, holder);
    m_column->setAccessibleName(EventsText::title);
    m_column->setPadding(0, 0, 0);
    m_column->setFitsContent(true);
    // Under the full-width calendar the day's cards keep to the leading edge.
    m_column->setLeading(true);
    m_column->setModel(&m_model);
    column->addWidget(m_column);
    column->addStretch(1);
    loaded->setWidget(holder);

    // The refresh closure holds a bare pointer to the port; m_port keeps the port for as long as
    // the page stands.
    m_states = new ListStates(loaded, new SectionEmptyView(QStringLiteral("calendar"), EventsText::empty, std::nullopt),
                              [port = m_port.get()] { port->refreshSoon(); });
    // Becomes null when the page is destroyed, so each callback that captures it checks it before
    // touching a member.
    QPointer<EventsCalendarView> self(this);
    std::function<void()> archive;
    // Without admin rights the function stays empty. This is decided once, when the page is built,
    // whereas the cards ask for the rights again.
    if (m_context.isAdmin())
        archive = [self] {
            if (self)
                CommunityPages::openEventsArchive(self->m_context, self->m_navigator);
        };
    m_buttons = new SectionHeaderButtons(
        SectionKey::events, m_port->isLoading(), [port = m_port.get()] { port->refreshSoon(); }, std::move(archive),
        proposalsOpener(m_context, SectionKey::events, m_port->familyId(), navigator));
    framePage(this, navigator, EventsText::title, m_buttons, m_states);
    new SectionActionButton(EventsText::createButton, QStringLiteral("plus"), [self] {
        if (self)
            CommunityPages::openCreateEventForm(self->m_context, self->m_port, self->m_navigator);
    }, this);
    m_toast = new Toast(this);
    m_actions = new EventCardActions(m_port, this, m_toast, [self](const FamilyEvent& event) {
        if (self)
            CommunityPages::openEventDetails(self->m_context, event, self->m_navigator);
    });
    // The rights are asked for through a function and not passed as a value, so a change in them
    // counts without attaching again. With the page gone the answer is no.
    m_actions->attach(m_column, &m_model, [self] { return self && self->m_context.isAdmin(); });

    connect(m_calendar, &MonthCalendarView::daySelected, this, &EventsCalendarView::selectDay);
    connect(m_port.get(), &CommunityListPort::stateChanged, this, &EventsCalendarView::storeChanged);
    // One shot at a time: the way to the next midnight is not always 24 hours, so each firing
    // works out the next wait anew.
    m_midnight.setSingleShot(true);
    // A new day has begun: the calendar's mark for today moves and the badge is counted again. The
    // chosen day stays as it was, even if it was yesterday's today.
    connect(&m_midnight, &QTimer::timeout, this, [this] {
        m_calendar->setToday(CalendarMonth::Day::today(Date::now(), zone()));
        if (m_context.community)
            m_context.community->recountEventBadge(Date::now(), zone());
        recompute();
        scheduleMidnight();
    });
    // Shows what the port already holds without waiting for its next signal.
    storeChanged();
}

void EventsCalendarView::selectDay(const CalendarMonth::Day& day)
{
    // The shown month stays: a day of a neighbouring month in the grid is chosen where it is.
    m_selected = day;
    // Everything shown for the day is worked out from the items already held, so no load is
    // needed.
    recompute();
}

void EventsCalendarView::storeChanged()
{
    const auto& items = m_port->items();
    // The second argument tells whether the list is empty, and here it is false even with no
    // events at all: an empty day has its own text under the calendar. The plain list passes the
    // real answer.
    m_states->show(ListStates::rule(items.has_value(), false, m_port->loadError().has_value()),
                   m_port->loadError().value_or(QString()));
    // The button shows loading only when items are already there, so the very first load does not
    // set it.
    m_buttons->refreshButton()->setLoading(m_port->isLoading() && items);
    recompute();
}

void EventsCalendarView::recompute()
{
    // One zone for the whole pass, so that the counts, the titles and the day's cards agree on
    // where a day begins.
    const QTimeZone tz = zone();
    // Before the first load there is no list; it counts as an empty one.
    const QList<FamilyEvent> all = m_port->items().value_or(QList<FamilyEvent>());
    QHash<CalendarMonth::Day, qint64> counts;
    for (const auto& [day, count] : EventsCalendar::countsByDay(all, tz))
        counts.insert(day, count);
    // Each day's lines in start order; events that start together keep the store's order.
    QList<FamilyEvent> byStart = all;
    // A copy is sorted, and all keeps the port's order for eventsOn below.
    std::stable_sort(byStart.begin(), byStart.end(),
                     [](const FamilyEvent& a, const FamilyEvent& b) { return a.startsAt < b.startsAt; });
    QHash<CalendarMonth::Day, QStringList> titles;
    // Day::today here gives the day of the event's start, not the current one. In a UTC+3 zone a
    // start at 22:30 UTC is 01:30 of the next day and is filed there. The title goes under the
    // start day alone, even if the event runs past midnight.
    for (const FamilyEvent& event : byStart)
        titles[CalendarMonth::Day::today(event.startsAt, tz)]
            << event.timeAndPlaceText(tz) + QStringLiteral(" — ") + event.title;
    m_calendar->setCounts(std::move(counts));
    m_calendar->setTitles(std::move(titles));
    m_calendar->setSelected(m_selected);
    const QList<FamilyEvent> day = EventsCalendar::eventsOn(m_selected, all, tz);
    m_heading->setText(EventsCalendar::dayHeader(m_selected, day.size()));
    // The accessible name is a copy of the text, so it has to be set again whenever the text
    // changes.
    m_heading->setAccessibleName(m_heading->text());
    // The model gets its rights, zone, events and busy ids before reload, so that the cards are
    // not built from a mix of old and new state.
    m_model.setAdmin(m_context.isAdmin());
    m_model.setTimeZone(tz);
    m_model.setEvents(day);
    m_model.setBusy(m_port->busyIds());
    m_column->reload();
    // The cards and the empty-day text take turns: exactly one of them is set visible.
    m_column->setVisible(!day.isEmpty());
    m_dayEmpty->setVisible(day.isEmpty());
}

void EventsCalendarView::scheduleMidnight()
{
    const QTimeZone tz = zone();
    const CalendarMonth::Day tomorrow = CalendarMonth::Day::today(Date::now(), tz).adding(1);
    // One second past midnight, so that the clock is clearly in the new day when the timer fires.
    // Set at 23:59:30, the wait is 31,000 ms.
    const QDateTime next(QDate(int(tomorrow.year), int(tomorrow.month), int(tomorrow.day)), QTime(0, 0, 1), tz);
    const qint64 ms = QDateTime::currentDateTimeUtc().msecsTo(next);
    // The lower bound keeps a zero or negative wait from firing over and over. The upper one fits
    // in an int and only splits a longer wait: at 00:00:01 on a day of 25 hours the wait is cut to
    // 24, the timer fires at 23:00:01, and the remaining hour is scheduled then.
    m_midnight.start(int(std::clamp<qint64>(ms, 1000, 24LL * 3600 * 1000)));
}

void EventsCalendarView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when the window is restored
    // after being minimised; they do not count as opening the page.
    if (event->spontaneous())
        return;
    m_port->load();
    if (m_context.community)
        m_context.community->recountEventBadge(Date::now(), zone());
    // Starting the timer again replaces the wait in progress, so repeated showing does not add up
    // timers.
    scheduleMidnight();
    // Events are marked as seen once in the page's life, while the load and the badge count above
    // run again each time it is shown.
    if (!m_appeared) {
        m_appeared = true;
        m_port->markSeen();
    }
}

// The plain list.

EventsListView::EventsListView(CommunityViewContext context, std::shared_ptr<EventsPort> port,
                               PaneNavigator* navigator, QWidget* parent)
    : QWidget(parent), m_context(std::move(context)), m_port(std::move(port))
{
    // The same wiring as the calendar, without the day filter or the midnight timer: the column
    // stands directly inside the states.
    setObjectName(QStringLiteral("eventsList"));
    m_column = new CardColumnView(SectionMetrics::columnMaxWidth);
    m_column->setAccessibleName(EventsText::title);
    m_column->setModel(&m_model);
    m_states = new ListStates(m_column,
                              new SectionEmptyView(QStringLiteral("calendar.badge.checkmark"), EventsText::empty, std::nullopt),
                              [port = m_port.get()] { port->refreshSoon(); });
    m_refresh = new SectionRefreshButton(m_port->isLoading(), [port = m_port.get()] { port->refreshSoon(); });
    framePage(this, navigator, EventsText::title, m_refresh, m_states);
    QPointer<EventsListView> self(this);
    // The navigator is not a member here, so the callbacks carry their own guarded pointer, which
    // turns null if the navigator goes first.
    QPointer<PaneNavigator> nav(navigator);
    new SectionActionButton(EventsText::createButton, QStringLiteral("plus"), [self, nav] {
        if (self)
            CommunityPages::openCreateEventForm(self->m_context, self->m_port, nav);
    }, this);
    m_toast = new Toast(this);
    auto* actions = new EventCardActions(m_port, this, m_toast, [self, nav](const FamilyEvent& event) {
        if (self)
            CommunityPages::openEventDetails(self->m_context, event, nav);
    });
    actions->attach(m_column, &m_model, [self] { return self && self->m_context.isAdmin(); });
    connect(m_port.get(), &CommunityListPort::stateChanged, this, &EventsListView::storeChanged);
    // First fill from what the port holds; it needs the states, the refresh button and the column,
    // so it comes after them.
    storeChanged();
}

void EventsListView::storeChanged()
{
    const auto& items = m_port->items();
    // Three cases feed the rule: no items yet, items that are there but empty, and a failed load.
    // With no items the second argument is false, so "not loaded" is not taken for "empty".
    m_states->show(ListStates::rule(items.has_value(), items && items->isEmpty(), m_port->loadError().has_value()),
                   m_port->loadError().value_or(QString()));
    m_refresh->setLoading(m_port->isLoading() && items);
    m_model.setAdmin(m_context.isAdmin());
    m_model.setTimeZone(zone());
    // All the events go in, in the port's order; nothing is sorted or filtered by day here.
    m_model.setEvents(items.value_or(QList<FamilyEvent>()));
    m_model.setBusy(m_port->busyIds());
    m_column->reload();
}

void EventsListView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each real showing asks for a load; the answer arrives through stateChanged.
    if (!event->spontaneous())
        m_port->load();
}

// One event's details.

EventDetailsView::EventDetailsView(std::shared_ptr<EventDetailsPort> port, PaneNavigator* navigator, QWidget* parent)
    : DetailsPage(port, Look{QStringLiteral("calendar"), EventsText::empty, 10}, navigator, parent),
      m_port(std::move(port))
{
    // The base is initialised before m_port, so it is handed the port before the move empties the
    // parameter.
    setObjectName(QStringLiteral("eventDetails"));
    // Asked for here and not left to the base's constructor: a virtual call made there would not
    // reach this class's fillRows, and m_port would not be set yet.
    rebuild();
}

// Writes the page from top to bottom into rows(): the event's own lines, a divider, then the
// answers by group. Values the event lacks leave no row behind.
void EventDetailsView::fillRows()
{
    const std::optional<EventDetails>& details = m_port->details();
    if (!details)
        return;
    const KitColors& colors = ViewTheme::current().colors();
    const QTimeZone tz = zone();
    // Copies the label's text into its accessible name at once, so a label must have its final
    // text before it comes here.
    const auto heading = [](QLabel* label) {
        setAccessibleLeaf(label, QAccessible::Heading);
        label->setAccessibleName(label->text());
        return label;
    };
    // The details stand closer together than the column's items.
    auto* block = new QWidget(body());
    auto* blockRows = new QVBoxLayout(block);
    blockRows->setContentsMargins(0, 0, 0, 0);
    blockRows->setSpacing(6);
    rows()->addWidget(block);
    QLabel* title = heading(plainLabel(details->title, KitTextStyle::body, QFont::Bold, colors.text, block, true));
    followTextSize(title, 19, QFont::Bold);
    title->setObjectName(QStringLiteral("detailsTitle"));
    title->setContentsMargins(0, 0, 0, 4);
    blockRows->addWidget(title);
    // Adds one symbol and text line to the block; the order of the calls below is the order on the
    // page.
    const auto infoRow = [&](const QString& symbol, const QString& text) {
        auto* row = new QWidget(block);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 1, 0, 1);
        line->setSpacing(10);
        QLabel* label = plainLabel(text, KitTextStyle::body, std::nullopt, colors.text, row, true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // The symbol on the text's first line, by its baseline.
        auto* mark = pageMark(symbol, colors.sectionTint, row, true);
        setTextColor(mark, &KitColors::sectionTint);
        line->addWidget(mark, 0, Qt::AlignTop);
        line->addWidget(label, 1);
        blockRows->addWidget(row);
    };
    // The start and the creator have a row in every case; the end, place, family and creation time
    // only when there is a value.
    infoRow(QStringLiteral("calendar"), details->startsText(tz));
    if (const auto ends = details->endsText(tz))
        infoRow(QStringLiteral("clock"), *ends);
    if (const auto place = details->visibleLocation())
        infoRow(QStringLiteral("mappin.and.ellipse"), *place);
    if (details->familyName)
        infoRow(QStringLiteral("person.3"), *details->familyName);
    infoRow(QStringLiteral("person"), details->creatorText());
    if (const auto created = details->createdText(tz))
        infoRow(QStringLiteral("plus.circle"), *created);
    if (const auto description = details->visibleDescription()) {
        QLabel* text = plainLabel(*description, KitTextStyle::body, std::nullopt, colors.text, block, true);
        text->setContentsMargins(0, 8, 0, 0);
        blockRows->addWidget(text);
    }
    // The separator's own colour, not the text's.
    auto* divider = new HubDivider(0, body());
    auto* ruled = new QWidget(body());
    auto* ruledLine = new QVBoxLayout(ruled);
    ruledLine->setContentsMargins(0, 6, 0, 6);
    divider->setParent(ruled);
    ruledLine->addWidget(divider);
    rows()->addWidget(ruled);
    // The header counts every participant, those with an unknown answer too.
    QLabel* answersHeader = plainLabel(details->answersHeader(), KitTextStyle::body, QFont::Bold, colors.sectionTint, body());
    setTextColor(answersHeader, &KitColors::sectionTint);
    rows()->addWidget(heading(answersHeader));
    // With nobody to list, a short note takes the place of the groups. This path ends in its own
    // stretch, because the one at the bottom is not reached.
    if (details->participants.isEmpty()) {
        QLabel* none = plainLabel(EventsText::noAnswers, KitTextStyle::body, std::nullopt, colors.textSecondary, body());
        none->setContentsMargins(0, 6, 0, 6);
        rows()->addWidget(none);
        rows()->addStretch(1);
        return;
    }
    // The switch has no default, so a compiler can warn when an answer is added to the enum; a
    // value outside the three cases comes out gray.
    const auto answerColor = [](EventRSVP rsvp) {
        switch (rsvp) {
        case EventRSVP::going: return SystemColor::green;
        case EventRSVP::maybe: return SystemColor::orange;
        case EventRSVP::declined: return SystemColor::red;
        }
        return SystemColor::gray;
    };
    const auto answerSymbol = [](EventRSVP rsvp) {
        switch (rsvp) {
        case EventRSVP::going: return QStringLiteral("checkmark.circle.fill");
        case EventRSVP::maybe: return QStringLiteral("questionmark.circle");
        case EventRSVP::declined: return QStringLiteral("xmark.circle");
        }
        return QString();
    };
    // One section for each group, its header counting only that group's people, unlike the header
    // above, which counts everyone.
    for (const EventDetails::Group& group : details->groups()) {
        QColor header = colors.text;
        header.setAlphaF(0.8);
        auto* section = new QWidget(body());
        auto* sectionRows = new QVBoxLayout(section);
        sectionRows->setContentsMargins(0, 6, 0, 0);
        sectionRows->setSpacing(5);
        rows()->addWidget(section);
        QLabel* groupHeader = heading(plainLabel(EventDetails::groupHeader(group.rsvp, group.people.size()),
                                                 KitTextStyle::body, QFont::DemiBold, header, section));
        sectionRows->addWidget(groupHeader);
        for (const EventParticipantInfo& person : group.people) {
            auto* row = new QWidget(section);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 1, 0, 1);
            line->setSpacing(10);
            // The name of the colour is kept, not the colour it gives now, so that the handler
            // below can look it up again for the new theme.
            const SystemColor tint = answerColor(group.rsvp);
            auto* mark = pageMark(answerSymbol(group.rsvp), systemColor(tint), row);
            // The system colours have a variant for each theme.
            connect(&ViewTheme::current(), &ViewTheme::changed, mark,
                    [mark, tint] { mark->setColor(systemColor(tint)); });
            line->addWidget(mark);
            line->addWidget(plainLabel(person.name, KitTextStyle::body, std::nullopt, colors.text, row), 1);
            sectionRows->addWidget(row);
        }
    }
    // Takes up the spare height, so the rows stay together at the top.
    rows()->addStretch(1);
}

// The create form.

CreateEventView::CreateEventView(std::shared_ptr<EventsPort> port, std::shared_ptr<CommunityPagesPort> community,
                                 EventDraft draft, PaneNavigator* navigator, QWidget* parent)
    : CreateFormPage(navigator, parent)
    , m_port(std::move(port))
    , m_community(std::move(community))
    , m_draft(std::move(draft))
{
    // Each input is filled from the draft before its signal is connected, so building the form
    // does not write back into the draft. After that the draft is what gets sent; submit does not
    // read the inputs.
    setObjectName(QStringLiteral("createEvent"));
    const KitColors& colors = ViewTheme::current().colors();
    QWidget* form = this->form();
    QVBoxLayout* column = this->column();

    m_title = new QLineEdit(m_draft.title);
    m_title->setAccessibleName(EventsText::nameLabel);
    m_titleBox = new FormField(EventsText::nameLabel, std::nullopt, m_title, form);
    column->addWidget(m_titleBox);
    connect(m_title, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_draft.title = text;
        // Before the first submit no error is shown while typing. After it the error is checked at
        // each change, and goes as soon as the title is accepted.
        m_titleBox->setError(m_showErrors ? m_draft.titleError() : std::nullopt);
    });
    m_place = new QLineEdit(m_draft.location);
    m_place->setAccessibleName(EventsText::placeLabel);
    column->addWidget(new FormField(EventsText::placeLabel, QStringLiteral("mappin.and.ellipse"), m_place, form));
    connect(m_place, &QLineEdit::textChanged, this, [this](const QString& text) { m_draft.location = text; });

    // Puts a caption above a box that has no FormField of its own; used for the date row and the
    // description.
    const auto labelled = [&](const QString& label, QWidget* box) {
        QVBoxLayout* lines = block(5);
        lines->addWidget(plainLabel(label, KitTextStyle::subheadline, std::nullopt, colors.textSecondary, form));
        lines->addWidget(box);
    };
    auto* dateRow = new InputBox(form);
    dateRow->setMinimumHeight(38);
    auto* dateLine = new QHBoxLayout(dateRow);
    dateLine->setContentsMargins(10, 0, 10, 0);
    dateLine->setSpacing(10);
    dateLine->addWidget(SymbolMark::atBodySize(QStringLiteral("clock"), colors.textSecondary, 18, dateRow));
    m_start = new QDateTimeEdit(dateRow);
    m_start->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    m_start->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
    m_start->setAccessibleName(EventsText::dateTimeLabel);
    dateLine->addWidget(m_start);
    m_startText = plainLabel(QString(), KitTextStyle::subheadline, std::nullopt, colors.textSecondary, dateRow);
    dateLine->addWidget(m_startText, 1);
    auto* pick = new QPushButton(EventsText::pick, dateRow);
    pick->setToolTip(QStringLiteral("Выбрать в календаре"));
    dateLine->addWidget(pick);
    labelled(EventsText::dateTimeLabel, dateRow);
    // The field takes what is typed whole, once the typing ends, and brings it into the allowed range
    // then: held to the range while typing, the first digit of a day made a date before it and was refused.
    m_start->setKeyboardTracking(false);
    new SectionEnds(m_start);
    // Runs for edits made in the field. setStart shows the result with the field's signals
    // blocked, so this handler is not called again by its own correction.
    connect(m_start, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& value) {
        const QTimeZone tz = zone();
        // The range is taken from the current moment each time, since the form may have stood open
        // for long.
        const auto [low, high] = EventDraft::pickerRange(Date::now());
        // Qt counts in milliseconds and Date in microseconds: 1,500 ms becomes 1,500,000 before
        // the comparison.
        const Date day{std::clamp(value.toMSecsSinceEpoch() * 1000, low.microsecondsSinceEpoch, high.microsecondsSinceEpoch)};
        const QDateTime kept = QDateTime::fromMSecsSinceEpoch(day.microsecondsSinceEpoch / 1000, tz);
        // Hour and minute come from the clamped moment, not from the typed one. If the lower limit
        // is 14:30 on the 10th and 08:00 on the 9th is typed, the result takes 14:30; with the
        // typed 08:00 it would fall below the limit again.
        setStart(EventDraft::combine(day, kept.time().hour(), kept.time().minute(), tz));
    });
    connect(pick, &QPushButton::clicked, this, [this, pick] {
        const auto [low, high] = EventDraft::pickerRange(Date::now());
        const auto toQt = [](Date d) { return QDateTime::fromMSecsSinceEpoch(d.microsecondsSinceEpoch / 1000, zone()); };
        // The draft's start may have dropped out of the range while the form was open, so it is
        // clamped before it becomes the picker's initial value. The draft itself changes only when
        // a value comes back.
        openDateTimePicker(EventsText::dateTimeLabel, toQt(low), toQt(high), toQt(std::clamp(m_draft.startsAt, low, high)), pick,
                           [this](const QDateTime& value) {
                               setStart(EventDraft::combine(Date{value.toMSecsSinceEpoch() * 1000}, value.time().hour(),
                                                            value.time().minute(), zone()));
                           });
    });

    m_familyBox = new InputBox(form);
    m_familyRows = new QVBoxLayout(m_familyBox);
    m_familyRows->setContentsMargins(12, 12, 12, 12);
    m_familyGroup = new QButtonGroup(this);
    column->addWidget(m_familyBox);
    // idClicked is sent for the user's clicks and not for setChecked, so rebuilding the buttons
    // does not alter the draft.
    connect(m_familyGroup, &QButtonGroup::idClicked, this, [this](int id) {
        // Id 0 is the personal choice and id n is the family at n - 1: id 2 takes m_familyIds[1].
        // Ids outside the list give no family.
        m_draft.familyId = id <= 0 || id > m_familyIds.size() ? std::nullopt : std::optional(m_familyIds[id - 1]);
    });
    if (m_community)
        connect(m_community.get(), &CommunityPagesPort::familiesChanged, this, &CreateEventView::rebuildFamilies);
    // The families may have been loaded before this page was built, in which case no signal would
    // announce them.
    rebuildFamilies();

    m_description = new QPlainTextEdit(m_draft.description, form);
    m_description->setAccessibleName(EventsText::descriptionLabel);
    QWidget* descriptionBox = InputBox::holding(m_description, QMargins(6, 6, 6, 6), form);
    descriptionBox->setFixedHeight(120);
    labelled(EventsText::descriptionLabel, descriptionBox);
    connect(m_description, &QPlainTextEdit::textChanged, this,
            [this] { m_draft.description = m_description->toPlainText(); });
    finish(EventsText::createTitle, EventsText::submit, EventsText::submit + QStringLiteral(" (Ctrl+Return)"));
    // ended comes from the base page; this class declares no handler of its own.
    connect(m_port.get(), &EventsPort::createEnded, this, &CreateEventView::ended);
    // Puts the draft's start into the field, which until now shows Qt's default date.
    syncStart();
}

void CreateEventView::rebuildFamilies()
{
    // takeAt hands over the layout item alone, so the radio button inside it has to be deleted
    // separately.
    while (QLayoutItem* item = m_familyRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // buttons() returns a list of its own, so removing from the group does not disturb the loop.
    for (QAbstractButton* button : m_familyGroup->buttons())
        m_familyGroup->removeButton(button);
    // The ids must be rebuilt together with the buttons: a button's id is a position in this list.
    m_familyIds.clear();
    QStringList names;
    if (m_community)
        for (const Membership& membership : m_community->approvedFamilies()) {
            m_familyIds << membership.family.id;
            names << membership.family.name;
        }
    // Without an approved family there is nothing to choose: the draft keeps the family it
    // came with.
    m_familyBox->setVisible(!m_familyIds.isEmpty());
    if (m_familyIds.isEmpty())
        return;
    const auto add = [this](int id, const QString& title) {
        auto* radio = new QRadioButton(title, m_familyBox);
        m_familyGroup->addButton(radio, id);
        m_familyRows->addWidget(radio);
        return radio;
    };
    QRadioButton* personal = add(0, EventsText::personal);
    // If the draft's family is not among those offered, neither this button nor any below is
    // checked, and the draft keeps that family until the user clicks.
    personal->setChecked(!m_draft.familyId);
    // A radio button reads "&" in its title as a shortcut mark, so family names pass through
    // plainMenuText first.
    for (qsizetype i = 0; i < m_familyIds.size(); ++i)
        add(int(i + 1), plainMenuText(names[i]))->setChecked(m_draft.familyId == m_familyIds[i]);
}

void CreateEventView::setStart(Date start)
{
    // Taken as given, without a range check: the field's handler clamps before calling, and the
    // picker was opened with the limits.
    m_draft.startsAt = start;
    syncStart();
}

void CreateEventView::syncStart()
{
    // Without the blocker setDateTime would send dateTimeChanged, whose handler calls setStart and
    // so comes back here.
    const QSignalBlocker blocker(m_start);
    m_start->setTimeSpec(Qt::LocalTime);
    m_start->setDateTime(QDateTime::fromMSecsSinceEpoch(m_draft.startsAt.microsecondsSinceEpoch / 1000, zone()));
    m_startText->setText(m_draft.startsText(zone()));
}

void CreateEventView::submit()
{
    // The check comes before the busy one: a second press while saving still shows the error.
    m_showErrors = true;
    // Set by hand, because the title's own handler runs only when its text changes.
    m_titleBox->setError(m_draft.titleError());
    if (!m_draft.isValid() || isSaving())
        return;
    // The form is marked as saving before the port is called, so an answer that came during the
    // call would already find it in that state.
    startSaving();
    m_port->create(m_draft);
}

void CreateEventView::clearForm()
{
    // Lowered first, so that the emptied title is not shown as an error in the new form.
    m_showErrors = false;
    // The chosen family is carried over to the next event, while the start is worked out afresh
    // from the current time.
    m_draft = EventDraft::make(std::nullopt, m_draft.familyId, Date::now());
    // Keeps the three clears from running the handlers, so the new draft stays as make returned
    // it. The title's error therefore has to be removed separately below.
    const QSignalBlocker a(m_title), b(m_place), c(m_description);
    m_title->clear();
    m_place->clear();
    m_description->clear();
    m_titleBox->setError(std::nullopt);
    syncStart();
}

void CreateEventView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    if (m_community)
        m_community->loadFamilies();
}

// The archive.

namespace {

ArchivePage::Links eventArchiveLinks(CommunityViewContext context, EventArchivePort* held, PaneNavigator* navigator)
{
    ArchivePage::Links links;
    links.title = EventsText::archiveTitle;
    links.archiveMessage = EventsText::archiveMessage;
    links.deleteMessage = EventsText::deleteForeverMessage;
    // Read from the port at each call, so the rows follow its current items; with none loaded the
    // result is empty.
    links.rows = [held] {
        QList<ArchiveRowModel::Row> rows;
        for (const FamilyEvent& event : held->items().value_or(QList<FamilyEvent>()))
            rows.append({event.id, event.title, EventArchivePort::dateText(event, zone())});
        return rows;
    };
    QPointer<PaneNavigator> nav(navigator);
    // The event as the menu opened on it.
    links.details = [held, context, nav](const QString& key) -> std::function<void()> {
        // The event is copied into the returned function, so it opens even if the list has changed
        // by the time it is called. An unknown id gives an empty function, which the caller must
        // test before calling.
        if (held->items())
            for (const FamilyEvent& event : *held->items())
                if (event.id == key)
                    return [context, nav, event] { CommunityPages::openEventDetails(context, event, nav); };
        return {};
    };
    return links;
}

} // namespace

EventsArchiveView::EventsArchiveView(CommunityViewContext context, std::shared_ptr<EventArchivePort> port,
                                     PaneNavigator* navigator, QWidget* parent)
    : ArchivePage(port, eventArchiveLinks(std::move(context), port.get(), navigator), navigator, parent)
{
    // The base gets port as a plain copy and not by move: port.get() stands in the same argument
    // list, and the order in which arguments are evaluated is not fixed.
    setObjectName(QStringLiteral("eventsArchive"));
}

} // namespace qelt
