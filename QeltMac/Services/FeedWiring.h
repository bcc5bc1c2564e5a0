#pragma once
// Installs the feed section: its pane over the signed-in account's feed stores, the
// safety centre's hiding, and the sheets it opens (person card, report, recipients
// picker, the folder for saving a post's media).

namespace qelt {

class AppServices;
class MainState;
class MainView;

namespace FeedWiring {
void install(AppServices& services, MainState& state, MainView& main);
} // namespace FeedWiring

} // namespace qelt
