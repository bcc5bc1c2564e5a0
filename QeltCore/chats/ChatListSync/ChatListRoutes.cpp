#include "ChatListSync/ChatListRoutes.h"

#include "Chats/SystemAccount066.h"

namespace qelt {

namespace {

// What every route from the list takes of the chat: its id, the kind, the title (or the
// wording for none), the family and the read-only and system flags.
ChatRoute routeOf(const ChatSummary& chat, const QString& type, const QString& untitled,
                  const std::optional<QString>& familyId)
{
    ChatRoute route;
    route.chatId = chat.id;
    route.type = type;
    route.title = chat.title.value_or(untitled);
    route.familyId = familyId;
    route.readOnly = chat.readOnly;
    route.isSystemAccount = chat.isSystemAccount;
    return route;
}

} // namespace

ChatRoute ChatListRoutes::of(const ChatSummary& chat)
{
    ChatRoute route = routeOf(chat, chat.type, QStringLiteral("Чат"), chat.familyId);
    route.peerId = chat.peerId;
    route.systemKey = chat.systemKey;
    route.avatarURL = chat.avatarURL;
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
    ChatRoute route = routeOf(chat, chat.type, QStringLiteral("Фамилия"), chat.familyId);
    route.avatarURL = chat.avatarURL;
    return route;
}

ChatRoute ChatListRoutes::subgroup(const ChatSummary& chat, const QString& familyId)
{
    return routeOf(chat, QStringLiteral("group"), QStringLiteral("Подгруппа"), familyId);
}

bool ChatListRoutes::canGroupCall(const ChatRoute& route)
{
    return !route.readOnly && !route.peerId && !route.systemKey && route.type != u"direct";
}

} // namespace qelt
