#pragma once
// The public ways into the events and polls pages: a family's events calendar and polls
// page as a pane page (for a stack's root or a push), their pushes, and the card's openers
// of an event's details and of the create form. Without a navigator the openers do nothing;
// without a signed-in container a page shows that nothing can load.

#include "Community/CommunityViewContext.h"

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace qelt {

class PaneNavigator;

namespace CommunityPages {

// The family's events calendar (every event of the user without a family).
QWidget* eventsPage(const CommunityViewContext& context, std::optional<QString> familyId, PaneNavigator& navigator);
// The family's polls.
QWidget* pollsPage(const CommunityViewContext& context, std::optional<QString> familyId, PaneNavigator& navigator);
// The plain list of the family's events.
QWidget* eventsListPage(const CommunityViewContext& context, std::optional<QString> familyId,
                        PaneNavigator& navigator);

// The plain list's page maker with a port of its own, kept as long as the maker (a stack's
// root, the statuses section's events sheet): the list comes back as it was after a page
// over it goes. Without a signed-in container the page says nothing can load.
std::function<QWidget*(PaneNavigator&)> eventsListMaker(const CommunityViewContext& context,
                                                        std::optional<QString> familyId);

// Each pushes a new page with a port of its own, kept while the page's entry is on the stack.
void openEventsPage(const CommunityViewContext& context, std::optional<QString> familyId, PaneNavigator& navigator);
void openPollsPage(const CommunityViewContext& context, std::optional<QString> familyId, PaneNavigator& navigator);
void openEventsList(const CommunityViewContext& context, std::optional<QString> familyId, PaneNavigator& navigator);
void openEventDetails(const CommunityViewContext& context, const FamilyEvent& event, PaneNavigator* navigator);
void openCreateEventForm(const CommunityViewContext& context, std::shared_ptr<EventsPort> port,
                         PaneNavigator* navigator);
void openEventsArchive(const CommunityViewContext& context, PaneNavigator* navigator);
void openPollDetails(const CommunityViewContext& context, const QString& pollId, PaneNavigator* navigator);
void openCreatePollForm(const CommunityViewContext& context, std::shared_ptr<PollsPort> port,
                        PaneNavigator* navigator);
void openPollArchive(const CommunityViewContext& context, PaneNavigator* navigator);

// A proposals chat's message turned into an event or a poll: the create form over a new
// store of the chat's family (none: the user's own), its name or question the message's
// text, as the root of a sheet's stack, whose close the form's success runs.
std::function<QWidget*(PaneNavigator&)> proposalEventSheet(const CommunityViewContext& context,
                                                          std::optional<QString> text,
                                                          std::optional<QString> familyId);
std::function<QWidget*(PaneNavigator&)> proposalPollSheet(const CommunityViewContext& context,
                                                         std::optional<QString> text,
                                                         std::optional<QString> familyId);

} // namespace CommunityPages

} // namespace qelt
