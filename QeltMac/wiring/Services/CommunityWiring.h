#pragma once
// The community pages of the families section that the account's container serves: a
// family's announcements (the user's first family when none is named).

#include <functional>

class QString;
class QWidget;

namespace qelt {

class AppServices;
class MainState;
class PaneNavigator;

namespace CommunityWiring {

// Registers the section pages with the families section.
void install(AppServices& services, MainState& state);
// None while signed out.
QWidget* announcementsPage(AppServices& services, MainState& state, const QString& familyId,
                           std::function<void()> closePane, PaneNavigator* navigator, QWidget* parent);

} // namespace CommunityWiring

} // namespace qelt
