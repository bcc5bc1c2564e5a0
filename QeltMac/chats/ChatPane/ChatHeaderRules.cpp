/*
 * Works out the header's labels, menu entries, subtitle and title scale as static functions of
 * their arguments, with no state kept between calls. kindOf() sorts the route, and infoLabel()
 * turns that kind into the text shared by the title button and the menu's info entry. moreItems()
 * gives the order of the menu, and title() names each entry.
 */
#include "ChatHeaderRules.h"

#include "SafetyStores/SafetyTexts.h"
#include "ChatCompanions/ChatTexts.h"

#include <algorithm>

namespace qelt {

namespace {
const QString systemAccountId = QStringLiteral("vamo-system");
}

ChatInfoKind ChatHeaderRules::kindOf(const ChatRoute& route)
{
    if (route.peerId)
        return ChatInfoKind::contact;
    if (route.systemKey)
        return ChatInfoKind::section;
    // Both parts are needed: a route of type "family" without a family id falls through to a plain
    // group.
    if (route.type == QStringLiteral("family") && route.familyId)
        return ChatInfoKind::familyHub;
    return ChatInfoKind::group;
}

std::vector<ChatHeaderRules::MoreItem> ChatHeaderRules::moreItems(const ChatRoute& route,
                                                                  const std::optional<QString>& myId,
                                                                  bool peerBlocked, bool safetyFlows)
{
    std::vector<MoreItem> items{MoreItem::info, MoreItem::search};
    // Nobody blocks or reports themselves.
    const bool otherPerson = route.peerId && !route.peerId->isEmpty() && (!myId || *myId != *route.peerId);
    if (otherPerson && safetyFlows) {
        items.push_back(MoreItem::divider);
        items.push_back(peerBlocked ? MoreItem::unblock : MoreItem::block);
        items.push_back(MoreItem::report);
    }
    return items;
}

QString ChatHeaderRules::title(MoreItem item, const ChatRoute& route)
{
    switch (item) {
    case MoreItem::info: return infoLabel(kindOf(route));
    case MoreItem::search: return QStringLiteral("Поиск в чате");
    // A divider has no text and ends in the empty string below.
    case MoreItem::divider: break;
    case MoreItem::block: return SafetyTexts::block;
    case MoreItem::unblock: return SafetyTexts::unblock;
    case MoreItem::report: return SafetyTexts::report;
    }
    return {};
}

QString ChatHeaderRules::infoLabel(ChatInfoKind kind)
{
    switch (kind) {
    case ChatInfoKind::contact:
        return QStringLiteral("О контакте");
    case ChatInfoKind::section:
        return QStringLiteral("О разделе");
    case ChatInfoKind::familyHub:
    case ChatInfoKind::group:
        break;
    }
    return QStringLiteral("О группе");
}

QString ChatHeaderRules::displayTitle(const ChatRoute& route, const NameLookup& names)
{
    if (!isDirect(route) || !names)
        return route.title;
    return names(route.peerId, route.title);
}

std::optional<QString> ChatHeaderRules::typingText(const ChatRoute& route, const std::vector<ChatTyper>& typers)
{
    // Either sign is enough. A route without a peer id compares unequal to the account's id, so
    // groups pass on.
    if (route.isSystemAccount || route.peerId == systemAccountId)
        return std::nullopt;
    return ChatTexts::typing(route.peerId.has_value(), typers);
}

ChatHeaderRules::Subtitle ChatHeaderRules::subtitle(const std::optional<QString>& typing,
                                                    const std::optional<QString>& presence)
{
    if (typing)
        return {SubtitleKind::typing, *typing};
    if (presence)
        return {SubtitleKind::presence, *presence};
    return {};
}

double ChatHeaderRules::titleScale(double available, double needed)
{
    // Also keeps an empty title, whose needed width is 0, away from the division. With 200 needed,
    // 180 available gives 0.9, while 100 gives 0.5, raised to 0.8.
    if (needed <= 0 || available >= needed)
        return 1.0;
    return std::max(0.8, available / needed);
}

} // namespace qelt
