#pragma once
// The families section and the family hub over the signed-in account: the context their
// pages read (the account's community, user, chat list, section counters, the pages of
// other areas), and the section rebuilt at every sign-in and sign-out so that no page of
// one account stays on screen under another.

#include "Families/FamiliesContext.h"

#include <memory>

namespace qelt {

class AppServices;
class MainState;
class MainView;

namespace FamiliesWiring {

std::shared_ptr<FamiliesContext> makeContext(AppServices& services, MainState& state);
void install(AppServices& services, MainState& state, MainView& main);

} // namespace FamiliesWiring

} // namespace qelt
