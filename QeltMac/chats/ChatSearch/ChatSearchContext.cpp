#include "ChatSearch/ChatSearchContext.h"

#include "MainState/MainState.h"

namespace qelt {

void openMessageFromSearch(MainState& state, const ChatRoute& route)
{
    // MainState hands a route of the chat already open to that chat's pane.
    state.setSection(MainState::Section::chats);
    state.open(route);
}

} // namespace qelt
