#pragma once
// What the events and polls pages (the views over the community stores) are given: the
// signed-in account's community container and the session that says who the user is. The
// account's scope owns the container; the pages die with the pane before the scope does,
// so no page reaches another account's container.

#include "Account/CurrentUserSource.h"
#include "CommunityServices/CommunityServices.h"

#include <QtCore/QPointer>

namespace qelt {

class MainState;

struct CommunityViewContext {
    QPointer<CommunityServices> community;
    // Who the user is (the process's session, which outlives every page); none: no one.
    const CurrentUserSource* auth = nullptr;
    // The main window's state, for the sections' proposals chats; none: no such button.
    MainState* state = nullptr;

    bool isAdmin() const
    {
        if (!auth)
            return false;
        const std::optional<User> user = auth->user();
        return user && user->isAdmin;
    }
    bool isLive() const { return community && !community->context()->hasEnded(); }
};

} // namespace qelt
