#pragma once
// What the events and polls pages are given: the signed-in account's community as its
// port, and the main window's state. The port reaches the account's container only while
// the account's scope holds it, so no page reaches another account's community.

#include "CommunityServices/CommunityPorts.h"

#include <memory>

namespace qelt {

class MainState;

struct CommunityViewContext {
    // None: signed out.
    std::shared_ptr<CommunityPagesPort> community;
    // The main window's state, for the sections' proposals chats; none: no such button.
    MainState* state = nullptr;

    bool isAdmin() const { return community && community->isAdmin(); }
    bool isLive() const { return community && community->isLive(); }
};

} // namespace qelt
