#pragma once
// The settings hub as the application shows it: over the container's session, the signed-in
// account's chat list, the device settings and the theme, with each page's view from its own
// feature (the hooks of FeatureLinks, or a placeholder). The main window's settings section
// shows the wide hub; the settings window the compact one while signed in.

#include "SettingsViews/SettingsHubView.h"

namespace qelt {

class AppServices;
class DesktopNotifier;
class MainState;
class MainView;

namespace SettingsWiring {
// The services and the state outlive every hub made with them.
SettingsHubLinks links(AppServices& services, MainState& state);
// The page's view as the hub shows it in its detail pane.
QWidget* page(AppServices& services, SettingsPage page, PaneNavigator& navigator);
SettingsHubView* makeHub(bool compact, AppServices& services, MainState& state, QWidget* parent);
// The settings window's content: the compact hub while signed in with the rules accepted,
// else the appearance group.
QWidget* makeWindowContent(AppServices& services, MainState& state, QWidget* parent);
// The desktop settings (notices, the session start, the tray, the blocked people, sharing,
// the shortcuts) under the page's title, as the notifications and the session-start pages.
QWidget* desktopPage(AppServices& services, DesktopNotifier* notifier, const QString& title, QWidget* parent);
// The shortcuts page: the list in a titled group.
QWidget* shortcutsPage(AppServices& services, QWidget* parent);
// The signed-in account's blocked people as a pushed page.
QWidget* blockedUsersPage(AppServices& services, QWidget* parent);
// Registers the wide hub as the main window's settings section.
void install(AppServices& services, MainState& state, MainView& main);
} // namespace SettingsWiring

} // namespace qelt
