#pragma once
// The own profile sheet as the application shows it: the container's profile store and
// account session, the main state's families section, and the pending pages of the
// sections whose screens are not built yet.

#include "Profile/MyProfileView.h"

namespace qelt {

class AppServices;
class MainState;

namespace ProfileWiring {
// The services and the state outlive every sheet made with it.
MyProfileContext context(AppServices& services, MainState& state);
} // namespace ProfileWiring

} // namespace qelt
