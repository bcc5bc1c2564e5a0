#pragma once
// Installs the statuses section: its pane over the signed-in account's statuses store,
// the safety centre's hiding and report sheet, the recipients picker for sharing, the
// person card, the events page, and the ring on an avatar that opens its person there.

#include "Api/AccountLifetime.h"

#include <QtCore/QString>

#include <functional>

namespace qelt {

class AppServices;
class MainState;
class MainView;
class PresenceAvatarDecorations;
class SafetyPort;
class StatusesStore;

namespace StatusesWiring {
void install(AppServices& services, MainState& state, MainView& main, PresenceAvatarDecorations* rings);
// Keeps the statuses the user reported, or whose authors they blocked or reported, out of
// the account's statuses store (its feed, its viewer and its rings), as long as the store lives.
void attachSafety(SafetyPort& safety, StatusesStore& store);
// Whether a status the picker holds may still be sent on: its account's sign-in lives and
// the account's statuses store still lists it (one removed meanwhile is not shared).
std::function<bool()> shareStillAllowed(AccountLifetime account, const StatusesStore& store, QString statusId);
} // namespace StatusesWiring

} // namespace qelt
