/*
 * Makes the community pages and pushes them on a pane's navigator. Each function that reads
 * context.community checks isLive() first; when that fails, functions that must return a page or a
 * maker give the error view, and those that push do nothing. What is pushed is a maker function,
 * which the navigator may call more than once, so the store and any draft are created outside it
 * and captured by value. The page is then a view that can be thrown away, while its data stays
 * with the navigator's entry.
 */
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

// The makers below become std::function objects, which must be copyable, and a lambda holding a
// unique_ptr is not. With shared ownership, all copies of a maker and the pages it made use one
// store, which goes with its last holder.
template<typename Store>
std::shared_ptr<Store> shared(std::unique_ptr<Store> store)
{
    return std::shared_ptr<Store>(std::move(store));
}

} // namespace

QWidget* eventsPage(const CommunityViewContext& context, std::optional<QString> familyId, PaneNavigator& navigator)
{
    if (!context.isLive())
        return unavailable();
    // Here the page is built at once and not through a maker, so a second call makes a second
    // store.
    return new EventsCalendarView(context, shared(context.community->eventsStore(std::move(familyId))), &navigator);
}

QWidget* pollsPage(const CommunityViewContext& context, std::optional<QString> familyId, PaneNavigator& navigator)
{
    if (!context.isLive())
        return unavailable();
    return new VotingView(context, shared(context.community->pollsStore(std::move(familyId))), &navigator);
}

QWidget* eventsListPage(const CommunityViewContext& context, std::optional<QString> familyId, PaneNavigator& navigator)
{
    if (!context.isLive())
        return unavailable();
    return new EventsListView(context, shared(context.community->eventsStore(std::move(familyId))), &navigator);
}

// A pushed page keeps its store in the entry, so a page made again when it is the top once
// more shows the same store.
void openEventsPage(const CommunityViewContext& context, std::optional<QString> familyId, PaneNavigator& navigator)
{
    if (!context.isLive())
        return;
    auto store = shared(context.community->eventsStore(std::move(familyId)));
    // The context is captured as a copy, because the maker can run long after the caller's
    // reference has ended. The navigator comes in as an argument when the page is made, so it need
    // not be captured.
    navigator.push([context, store](PaneNavigator& nav) -> QWidget* { return new EventsCalendarView(context, store, &nav); },
                   EventsText::title);
}

void openPollsPage(const CommunityViewContext& context, std::optional<QString> familyId, PaneNavigator& navigator)
{
    if (!context.isLive())
        return;
    auto store = shared(context.community->pollsStore(std::move(familyId)));
    navigator.push([context, store](PaneNavigator& nav) -> QWidget* { return new VotingView(context, store, &nav); },
                   PollsText::title);
}

// Gives a maker that can be pushed or kept by the caller. The store is created now, not when the
// maker runs, so repeated calls show the same one.
std::function<QWidget*(PaneNavigator&)> eventsListMaker(const CommunityViewContext& context,
                                                        std::optional<QString> familyId)
{
    // The sign-in is judged here and not inside the maker: one obtained while signed out goes on
    // giving the error view even after a sign-in.
    if (!context.isLive())
        return [](PaneNavigator&) { return unavailable(); };
    auto store = shared(context.community->eventsStore(std::move(familyId)));
    return [context, store](PaneNavigator& nav) -> QWidget* { return new EventsListView(context, store, &nav); };
}

void openEventsList(const CommunityViewContext& context, std::optional<QString> familyId, PaneNavigator& navigator)
{
    // Without this check the maker for the signed-out case would be pushed, and the user would
    // land on an error page instead of staying where they are.
    if (!context.isLive())
        return;
    navigator.push(eventsListMaker(context, std::move(familyId)), EventsText::title);
}

void openEventDetails(const CommunityViewContext& context, const FamilyEvent& event, PaneNavigator* navigator)
{
    // The navigator is a pointer in this and the following openers, and null means there is
    // nowhere to push, so it is tested before use.
    if (!navigator || !context.isLive())
        return;
    // A new store each time: reopened details load afresh.
    auto store = shared(context.community->eventDetailsStore(event.id));
    navigator->push([store](PaneNavigator& nav) -> QWidget* { return new EventDetailsView(store, &nav); },
                    CommunityText::details);
}

// The form works on the store it is given, normally that of the page which opened it, and shares
// its ownership. The proposal forms further down make a store of their own.
void openCreateEventForm(const CommunityViewContext& context, std::shared_ptr<EventsStore> store,
                         PaneNavigator* navigator)
{
    if (!navigator || !store || !context.isLive())
        return;
    // The families store belongs to the community object and is only borrowed. The navigator's
    // entry may outlast it, and then the QPointer reads null instead of dangling.
    QPointer<MyFamiliesStore> families(&context.community->myFamilies());
    // The draft is made once, with the time of opening and the family of the store, so a page made
    // again starts from the same values.
    const EventDraft draft = EventDraft::make(std::nullopt, store->familyId(), Date::now());
    navigator->push(
        [store, families, draft](PaneNavigator& nav) -> QWidget* { return new CreateEventView(store, families, draft, &nav); },
        EventsText::createTitle);
}

void openEventsArchive(const CommunityViewContext& context, PaneNavigator* navigator)
{
    if (!navigator || !context.isLive())
        return;
    auto store = shared(context.community->eventArchiveStore());
    navigator->push([context, store](PaneNavigator& nav) -> QWidget* { return new EventsArchiveView(context, store, &nav); },
                    EventsText::archiveTitle);
}

void openPollDetails(const CommunityViewContext& context, const QString& pollId, PaneNavigator* navigator)
{
    if (!navigator || !context.isLive())
        return;
    auto store = shared(context.community->pollDetailsStore(pollId));
    navigator->push([store](PaneNavigator& nav) -> QWidget* { return new PollDetailsView(store, &nav); },
                    CommunityText::details);
}

void openCreatePollForm(const CommunityViewContext& context, std::shared_ptr<PollsStore> store,
                        PaneNavigator* navigator)
{
    if (!navigator || !store || !context.isLive())
        return;
    // As with events, the draft is made before the push and copied into the maker; std::nullopt
    // means there is no text to start from.
    const PollDraft draft = CommunityServices::pollDraft(std::nullopt);
    navigator->push([store, draft](PaneNavigator& nav) -> QWidget* { return new CreatePollView(store, draft, &nav); },
                    PollsText::createTitle);
}

void openPollArchive(const CommunityViewContext& context, PaneNavigator* navigator)
{
    if (!navigator || !context.isLive())
        return;
    auto store = shared(context.community->pollArchiveStore());
    navigator->push([context, store](PaneNavigator& nav) -> QWidget* { return new PollArchiveView(context, store, &nav); },
                    PollsText::archiveTitle);
}

std::function<QWidget*(PaneNavigator&)> proposalEventForm(const CommunityViewContext& context,
                                                          std::optional<QString> text,
                                                          std::optional<QString> familyId)
{
    if (!context.isLive())
        return [](PaneNavigator&) { return unavailable(); };
    // familyId is copied into the store call because the draft two lines below needs it too;
    // moving it here would leave the draft a moved-from value.
    auto store = shared(context.community->eventsStore(familyId));
    QPointer<MyFamiliesStore> families(&context.community->myFamilies());
    // This is the last use of both arguments, so they can be moved. The draft joins the proposal's
    // text, the family and the current time.
    const EventDraft draft = CommunityServices::eventDraft(std::move(text), std::move(familyId), Date::now());
    return [store, families, draft](PaneNavigator& nav) -> QWidget* {
        return new CreateEventView(store, families, draft, &nav);
    };
}

std::function<QWidget*(PaneNavigator&)> proposalPollForm(const CommunityViewContext& context,
                                                         std::optional<QString> text,
                                                         std::optional<QString> familyId)
{
    if (!context.isLive())
        return [](PaneNavigator&) { return unavailable(); };
    // Unlike the event form, the poll draft takes only the text, so familyId has its last use here
    // and is moved.
    auto store = shared(context.community->pollsStore(std::move(familyId)));
    const PollDraft draft = CommunityServices::pollDraft(std::move(text));
    return [store, draft](PaneNavigator& nav) -> QWidget* { return new CreatePollView(store, draft, &nav); };
}

} // namespace qelt::CommunityPages
