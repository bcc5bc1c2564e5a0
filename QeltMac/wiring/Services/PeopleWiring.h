#pragma once
// The people section over the services: the user directory's search, the people the
// user blocked or reported left out, the person card in the detail area, and the
// phone book's source question over the main window.

namespace qelt {

class AppServices;
class MainState;
class MainView;

namespace PeopleWiring {
// The services, the state and the view outlive every pane made.
void install(AppServices& services, MainState& state, MainView& main);
} // namespace PeopleWiring

} // namespace qelt
