/*
 * Builds a ChatRoute from a chat list entry, with one builder for ordinary chats, one for families
 * and one for subgroups, and decides on the finished route whether a group call may start from it.
 * The builders differ in their fallback title and in the fields they carry over; whatever a
 * builder does not set keeps ChatRoute's default.
 */
#include "ChatListSync/ChatListRoutes.h"

#include "Chats/SystemAccount066.h"

namespace qelt {

ChatRoute ChatListRoutes::of(const ChatSummary& chat)
{
    ChatRoute route;
    route.chatId = chat.id;
    route.type = chat.type;
    route.title = chat.title.value_or(QStringLiteral("Чат"));
    route.peerId = chat.peerId;
    route.systemKey = chat.systemKey;
    route.avatarURL = chat.avatarURL;
    route.familyId = chat.familyId;
    route.readOnly = chat.readOnly;
    route.isSystemAccount = chat.isSystemAccount;
    // Comes after the copies above, so a system peer's fixed title, avatar and read-only state win
    // over whatever the list entry holds.
    if (SystemAccount066::isSystemPeer(route.peerId)) {
        route.readOnly = true;
        route.isSystemAccount = true;
        route.title = SystemAccount066::title;
        route.avatarURL = SystemAccount066::avatarPath;
    }
    return route;
}

ChatRoute ChatListRoutes::family(const ChatSummary& chat)
{
    ChatRoute route;
    route.chatId = chat.id;
    route.type = chat.type;
    route.title = chat.title.value_or(QStringLiteral("Фамилия"));
    route.avatarURL = chat.avatarURL;
    route.familyId = chat.familyId;
    route.readOnly = chat.readOnly;
    route.isSystemAccount = chat.isSystemAccount;
    return route;
}

ChatRoute ChatListRoutes::subgroup(const ChatSummary& chat, const QString& familyId)
{
    ChatRoute route;
    route.chatId = chat.id;
    route.type = QStringLiteral("group");
    route.title = chat.title.value_or(QStringLiteral("Подгруппа"));
    route.familyId = familyId;
    route.readOnly = chat.readOnly;
    route.isSystemAccount = chat.isSystemAccount;
    return route;
}

bool ChatListRoutes::canGroupCall(const ChatRoute& route)
{
    return !route.readOnly && !route.peerId && !route.systemKey && route.type != u"direct";
}

} // namespace qelt
