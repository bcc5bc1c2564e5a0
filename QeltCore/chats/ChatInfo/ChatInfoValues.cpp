/*
 * Decides from a chat's route which layout its info screen takes and which entries it offers;
 * InfoMenu::of gets the kind first, and most entries follow from it.
 */
#include "ChatInfo/ChatInfoValues.h"

#include "Chats/SystemAccount066.h"

namespace qelt {

InfoKind InfoMenu::kindOf(const ChatRoute& route)
{
    if (route.peerId)
        return InfoKind::contact;
    if (route.systemKey)
        return InfoKind::section;
    if (route.type == u"family" && route.familyId)
        return InfoKind::familyHub;
    return InfoKind::group;
}

InfoMenu InfoMenu::of(const ChatRoute& route, bool inChatList, const std::optional<QString>& myRole,
                      const std::optional<QString>& myId)
{
    InfoMenu menu;
    menu.kind = kindOf(route);
    // The check of myId matters: two empty optionals compare equal, so a route without a peer
    // would otherwise pass as the user's own.
    const bool own = myId && route.peerId == myId;
    const bool contact = menu.kind == InfoKind::contact;
    menu.call = menu.video = route.canCall();
    // An unknown role differs from "member" too, so the entry then depends on the route alone.
    menu.addMembers = route.canAddPeople() && myRole != QStringLiteral("member");
    menu.chatSettings = inChatList;
    menu.members = menu.kind == InfoKind::group || menu.kind == InfoKind::familyHub;
    menu.familyRows = menu.kind == InfoKind::familyHub;
    menu.contactData = contact;
    menu.commonGroups = contact && !own;
    menu.shareContact = contact;
    menu.createGroupWith = contact && !own && !route.readOnly && !SystemAccount066::isSystemPeer(route.peerId);
    menu.exportChat = true;
    return menu;
}

} // namespace qelt
