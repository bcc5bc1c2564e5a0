#pragma once
// The person card sheet as the main window's card host shows it: the card store over
// the client, the direct chats through the chats API, the main state for the chat to
// open, and a small block list of the session over the REST block calls until the
// safety flows own it.

#include "Profile/PersonCardView.h"
#include "Services/UserCardHost.h"

namespace qelt {

class AppServices;
class MainState;

namespace UserCardWiring {
// The services and the state outlive every card the factory makes. The user card of the
// chat pane and the global search hands its report to the safety flows' own sheet.
UserCardHost::CardFactory factory(AppServices& services, MainState& state,
                                  PersonCardView::Sheet sheet = PersonCardView::Sheet::person);
} // namespace UserCardWiring

} // namespace qelt
