#pragma once
// The main window's content as the container serves it: which page is built from which
// part of the application, the main interface composed of each section's wiring.

#include "Login/RootView.h"

namespace qelt {

class AppServices;
class MainState;

namespace RootWiring {
// The view's services over the container and the main window's state, both outliving
// the view.
RootViewServices services(AppServices& services, MainState& state);
} // namespace RootWiring

} // namespace qelt
