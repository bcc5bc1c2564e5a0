#pragma once
// Installs the statuses section: its pane over the signed-in account's statuses store,
// the safety centre's hiding and report sheet, the recipients picker for sharing, the
// person card, the events page, and the ring on an avatar that opens its person there.

namespace qelt {

class AppServices;
class MainState;
class MainView;
class PresenceAvatarDecorations;

namespace StatusesWiring {
void install(AppServices& services, MainState& state, MainView& main, PresenceAvatarDecorations* rings);
} // namespace StatusesWiring

} // namespace qelt
