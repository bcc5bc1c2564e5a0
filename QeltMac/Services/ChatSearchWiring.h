#pragma once
// The search window and the new conversation sheets over the main interface: their
// context from the container, and a presenter that follows the window's requests.

#include "ChatSearch/ChatSearchContext.h"

class QWidget;

namespace qelt {

class AppServices;
class ChatSearchPresenter;
class MainState;

namespace ChatSearchWiring {
// The context over the container's clients and stores; `discovery` may be null.
ChatSearchContext context(AppServices& services, MainState& state, DiscoverySearch* discovery);
// A presenter owned by `host` that opens the sheets on Ctrl+F / Ctrl+N (and the chat
// list's buttons) and closes them when the sign-in ends.
ChatSearchPresenter* install(AppServices& services, MainState& state, QWidget* host);
} // namespace ChatSearchWiring

} // namespace qelt
