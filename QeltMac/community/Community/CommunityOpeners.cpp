#include "Community/CommunityOpeners.h"

#include "Community/EventPages.h"
#include "Community/PollPages.h"
#include "CommunityKit/CommunityText.h"
#include "Events/EventsText.h"
#include "PaneNavigation/PaneNavigator.h"
#include "Polls/PollsText.h"
#include "SectionKit/SectionStates.h"

namespace qelt::CommunityPages {

namespace {

// Signed out (or the account gone): nothing can load.
QWidget* unavailable() { return new SectionErrorView(CommunityText::noUser, {}); }

} // namespace

QWidget* eventsPage(const CommunityViewContext& context, std::optional<QString> familyId, PaneNavigator& navigator)
{
    if (!context.isLive())
        return unavailable();
    return new EventsCalendarView(context, context.community->events(std::move(familyId)), &navigator);
}

QWidget* pollsPage(const CommunityViewContext& context, std::optional<QString> familyId, PaneNavigator& navigator)
{
    if (!context.isLive())
        return unavailable();
    return new VotingView(context, context.community->polls(std::move(familyId)), &navigator);
}

QWidget* eventsListPage(const CommunityViewContext& context, std::optional<QString> familyId, PaneNavigator& navigator)
{
    if (!context.isLive())
        return unavailable();
    return new EventsListView(context, context.community->events(std::move(familyId)), &navigator);
}

// A pushed page keeps its port in the entry, so a page made again when it is the top once
// more shows the same port.
void openEventsPage(const CommunityViewContext& context, std::optional<QString> familyId, PaneNavigator& navigator)
{
    if (!context.isLive())
        return;
    auto port = context.community->events(std::move(familyId));
    navigator.push([context, port](PaneNavigator& nav) -> QWidget* { return new EventsCalendarView(context, port, &nav); },
                   EventsText::title);
}

void openPollsPage(const CommunityViewContext& context, std::optional<QString> familyId, PaneNavigator& navigator)
{
    if (!context.isLive())
        return;
    auto port = context.community->polls(std::move(familyId));
    navigator.push([context, port](PaneNavigator& nav) -> QWidget* { return new VotingView(context, port, &nav); },
                   PollsText::title);
}

std::function<QWidget*(PaneNavigator&)> eventsListMaker(const CommunityViewContext& context,
                                                        std::optional<QString> familyId)
{
    if (!context.isLive())
        return [](PaneNavigator&) { return unavailable(); };
    auto port = context.community->events(std::move(familyId));
    return [context, port](PaneNavigator& nav) -> QWidget* { return new EventsListView(context, port, &nav); };
}

void openEventsList(const CommunityViewContext& context, std::optional<QString> familyId, PaneNavigator& navigator)
{
    if (!context.isLive())
        return;
    navigator.push(eventsListMaker(context, std::move(familyId)), EventsText::title);
}

void openEventDetails(const CommunityViewContext& context, const FamilyEvent& event, PaneNavigator* navigator)
{
    if (!navigator || !context.isLive())
        return;
    // A new port each time: reopened details load afresh.
    auto port = context.community->eventDetails(event.id);
    navigator->push([port](PaneNavigator& nav) -> QWidget* { return new EventDetailsView(port, &nav); },
                    CommunityText::details);
}

void openCreateEventForm(const CommunityViewContext& context, std::shared_ptr<EventsPort> port,
                         PaneNavigator* navigator)
{
    if (!navigator || !port || !context.isLive())
        return;
    std::shared_ptr<CommunityPagesPort> community = context.community;
    const EventDraft draft = EventDraft::make(std::nullopt, port->familyId(), Date::now());
    navigator->push(
        [port, community, draft](PaneNavigator& nav) -> QWidget* { return new CreateEventView(port, community, draft, &nav); },
        EventsText::createTitle);
}

void openEventsArchive(const CommunityViewContext& context, PaneNavigator* navigator)
{
    if (!navigator || !context.isLive())
        return;
    auto port = context.community->eventArchive();
    navigator->push([context, port](PaneNavigator& nav) -> QWidget* { return new EventsArchiveView(context, port, &nav); },
                    EventsText::archiveTitle);
}

void openPollDetails(const CommunityViewContext& context, const QString& pollId, PaneNavigator* navigator)
{
    if (!navigator || !context.isLive())
        return;
    auto port = context.community->pollDetails(pollId);
    navigator->push([port](PaneNavigator& nav) -> QWidget* { return new PollDetailsView(port, &nav); },
                    CommunityText::details);
}

void openCreatePollForm(const CommunityViewContext& context, std::shared_ptr<PollsPort> port,
                        PaneNavigator* navigator)
{
    if (!navigator || !port || !context.isLive())
        return;
    const PollDraft draft = CommunityPagesPort::pollDraft(std::nullopt);
    navigator->push([port, draft](PaneNavigator& nav) -> QWidget* { return new CreatePollView(port, draft, &nav); },
                    PollsText::createTitle);
}

void openPollArchive(const CommunityViewContext& context, PaneNavigator* navigator)
{
    if (!navigator || !context.isLive())
        return;
    auto port = context.community->pollArchive();
    navigator->push([context, port](PaneNavigator& nav) -> QWidget* { return new PollArchiveView(context, port, &nav); },
                    PollsText::archiveTitle);
}

std::function<QWidget*(PaneNavigator&)> proposalEventSheet(const CommunityViewContext& context,
                                                          std::optional<QString> text,
                                                          std::optional<QString> familyId)
{
    if (!context.isLive())
        return [](PaneNavigator&) { return unavailable(); };
    auto port = context.community->events(familyId);
    std::shared_ptr<CommunityPagesPort> community = context.community;
    const EventDraft draft = CommunityPagesPort::eventDraft(std::move(text), std::move(familyId), Date::now());
    return [port, community, draft](PaneNavigator& nav) -> QWidget* {
        return new CreateEventView(port, community, draft, &nav);
    };
}

std::function<QWidget*(PaneNavigator&)> proposalPollSheet(const CommunityViewContext& context,
                                                         std::optional<QString> text,
                                                         std::optional<QString> familyId)
{
    if (!context.isLive())
        return [](PaneNavigator&) { return unavailable(); };
    auto port = context.community->polls(std::move(familyId));
    const PollDraft draft = CommunityPagesPort::pollDraft(std::move(text));
    return [port, draft](PaneNavigator& nav) -> QWidget* { return new CreatePollView(port, draft, &nav); };
}

} // namespace qelt::CommunityPages
