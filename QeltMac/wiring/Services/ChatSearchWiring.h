#pragma once
// The search window and the new conversation sheets over the main interface: their
// context from the container, and a presenter that follows the window's requests.

#include "ChatSearch/ChatSearchContext.h"
#include "Api/AccountLifetime.h"
#include "ChatSearch/DirectChatPort.h"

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
// The direct chat another section opens with a person: found over the chats client for the
// account signed in now, and no other (it ends with the account), then shown in the main window.
DirectChatPort::Links directChat(AppServices& services);
// The same for the account of `account`, for what is made while that account's session is.
DirectChatPort::Links directChat(AppServices& services, AccountLifetime account);
} // namespace ChatSearchWiring

} // namespace qelt
