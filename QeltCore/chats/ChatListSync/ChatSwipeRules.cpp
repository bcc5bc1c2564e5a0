/*
 * Decides which actions a chat row offers by swipe, in its "more" menu and in its context menu,
 * with their labels, confirmations and error texts. The choices follow from the chat's current
 * state, and nothing here carries an action out. ChatRowActions110 builds its menu on
 * ChatSwipeRules::moreMenu() and then drops blocking where mayBlock() refuses it. ChatFilter takes
 * its split into main and archived chats from here as well.
 */
#include "ChatListSync/ChatSwipeRules.h"

#include "Api/APIError.h"
#include "ChatListSync/ChatListRoutes.h"
#include "ChatListSync/ChatsErrorText.h"
#include "Chats/SystemAccount066.h"

namespace qelt {

QString rawValue(SwipeKind kind)
{
    switch (kind) {
    case SwipeKind::unread: return QStringLiteral("unread");
    case SwipeKind::read: return QStringLiteral("read");
    case SwipeKind::pin: return QStringLiteral("pin");
    case SwipeKind::unpin: return QStringLiteral("unpin");
    case SwipeKind::more: return QStringLiteral("more");
    case SwipeKind::archive: return QStringLiteral("archive");
    case SwipeKind::unarchive: return QStringLiteral("unarchive");
    }
    return {};
}

template <> std::optional<SwipeKind> fromRawValue<SwipeKind>(QStringView raw)
{
    for (SwipeKind kind : allCases<SwipeKind>) {
        // Only kinds listed in allCases can be found, so a new kind needs an entry there as well
        // as in rawValue().
        if (raw == rawValue(kind))
            return kind;
    }
    return std::nullopt;
}

QString label(SwipeKind kind)
{
    switch (kind) {
    case SwipeKind::unread: return QStringLiteral("Непрочитанное");
    case SwipeKind::read: return QStringLiteral("Прочитано");
    case SwipeKind::pin: return QStringLiteral("Закрепить");
    case SwipeKind::unpin: return QStringLiteral("Открепить");
    case SwipeKind::more: return QStringLiteral("Ещё");
    case SwipeKind::archive: return QStringLiteral("В архив");
    case SwipeKind::unarchive: return QStringLiteral("Из архива");
    }
    return {};
}

bool isGreen(SwipeKind kind)
{
    // With every kind listed and no default, compilers can warn when a new one is left out; the
    // return below serves only values outside the enum.
    switch (kind) {
    case SwipeKind::unread:
    case SwipeKind::read:
    case SwipeKind::archive:
    case SwipeKind::unarchive: return true;
    case SwipeKind::pin:
    case SwipeKind::unpin:
    case SwipeKind::more: return false;
    }
    return false;
}

QString rawValue(MoreItem item)
{
    switch (item) {
    case MoreItem::mute: return QStringLiteral("mute");
    case MoreItem::unmute: return QStringLiteral("unmute");
    case MoreItem::info: return QStringLiteral("info");
    case MoreItem::favoriteAdd: return QStringLiteral("favoriteAdd");
    case MoreItem::favoriteRemove: return QStringLiteral("favoriteRemove");
    case MoreItem::clear: return QStringLiteral("clear");
    case MoreItem::block: return QStringLiteral("block");
    case MoreItem::unblock: return QStringLiteral("unblock");
    // The enumerator ends in an underscore because delete is a C++ keyword; the string has none.
    case MoreItem::delete_: return QStringLiteral("delete");
    }
    return {};
}

template <> std::optional<MoreItem> fromRawValue<MoreItem>(QStringView raw)
{
    for (MoreItem item : allCases<MoreItem>) {
        if (raw == rawValue(item))
            return item;
    }
    return std::nullopt;
}

std::vector<SwipeKind> ChatSwipeRules::start(const ChatSummary& chat, bool inArchive)
{
    // Each action is the opposite of the present state. An unread, pinned chat gives read and
    // unpin in the main list, but read alone in the archive, where pinning is not offered.
    std::vector<SwipeKind> kinds{chat.hasUnread() ? SwipeKind::read : SwipeKind::unread};
    if (!inArchive)
        kinds.push_back(chat.pinned() ? SwipeKind::unpin : SwipeKind::pin);
    return kinds;
}

std::vector<SwipeKind> ChatSwipeRules::end(bool inArchive)
{
    // The list the row is in decides here, as told by the caller; the chat's own archived flag is
    // not looked at.
    return {inArchive ? SwipeKind::unarchive : SwipeKind::archive, SwipeKind::more};
}

MoreMenu ChatSwipeRules::moreMenu(const ChatSummary& chat, bool favorite)
{
    MoreMenu menu;
    // Each pair shows the one item that changes the present state: a muted chat gets unmute, a
    // favourite gets favoriteRemove.
    menu.main = {chat.muted ? MoreItem::unmute : MoreItem::mute, MoreItem::info,
                 favorite ? MoreItem::favoriteRemove : MoreItem::favoriteAdd, MoreItem::clear};
    // A coarse test: it asks neither whether the peer is the user nor whether it is a system
    // account. ChatRowActions110::menu() applies the stricter mayBlock() on top.
    if (chat.isDirect() && chat.peerId)
        menu.danger.push_back(chat.peerBlocked ? MoreItem::unblock : MoreItem::block);
    menu.danger.push_back(MoreItem::delete_);
    return menu;
}

QString ChatSwipeRules::who(const ChatSummary& chat) { return chat.title.value_or(QStringLiteral("Чат")); }

namespace {

QString person(const ChatSummary& chat) { return ChatSwipeRules::who(chat); }

} // namespace

QString ChatSwipeRules::moreTitle(MoreItem item, const ChatSummary& chat)
{
    switch (item) {
    case MoreItem::mute: return QStringLiteral("Без звука");
    case MoreItem::unmute: return QStringLiteral("Со звуком");
    case MoreItem::info: return chat.isDirect() ? QStringLiteral("Данные контакта") : QStringLiteral("Данные группы");
    case MoreItem::favoriteAdd: return QStringLiteral("Добавить в Избранное");
    case MoreItem::favoriteRemove: return QStringLiteral("Убрать из Избранного");
    case MoreItem::clear: return QStringLiteral("Очистить чат");
    case MoreItem::block: return QStringLiteral("Заблокировать ") + person(chat);
    case MoreItem::unblock: return QStringLiteral("Разблокировать ") + person(chat);
    case MoreItem::delete_: return QStringLiteral("Удалить чат");
    }
    return {};
}

// An empty result means the item has no question to ask first. Deleting, blocking and clearing
// have one; unblocking does not.
std::optional<ChatConfirm> ChatSwipeRules::confirm(MoreItem item, const ChatSummary& chat)
{
    switch (item) {
    case MoreItem::delete_:
        // The text depends on the kind of chat, since deleting a group chat doesn't leave the
        // group.
        return ChatConfirm{QStringLiteral("Удалить чат?"),
                           chat.isDirect()
                               ? QStringLiteral("Чат уйдёт из списка, а переписка пропадёт у вас. У собеседника всё "
                                                "останется. Если он напишет снова, чат вернётся.")
                               : QStringLiteral("Чат уйдёт из списка, а переписка пропадёт у вас. Из группы вы не "
                                                "выйдете: если в ней напишут, чат вернётся."),
                           QStringLiteral("Удалить")};
    case MoreItem::block:
        return ChatConfirm{QStringLiteral("Заблокировать ") + person(chat) + u'?',
                           QStringLiteral("Этот человек не сможет писать вам и звонить. Ему об этом не сообщат. "
                                          "Разблокировать можно здесь же или в «Данных контакта»."),
                           QStringLiteral("Заблокировать")};
    case MoreItem::clear:
        // This program runs on a computer, so the sentence names this computer.
        return ChatConfirm{QStringLiteral("Очистить чат?"),
                           QStringLiteral("Все сообщения этого чата пропадут у вас — на этом компьютере и на других "
                                          "ваших. ")
                               + (chat.isDirect() ? QStringLiteral("У собеседника они останутся.")
                                                  : QStringLiteral("У остальных участников они останутся.")),
                           QStringLiteral("Очистить")};
    case MoreItem::mute:
    case MoreItem::unmute:
    case MoreItem::info:
    case MoreItem::favoriteAdd:
    case MoreItem::favoriteRemove:
    case MoreItem::unblock: return std::nullopt;
    }
    return std::nullopt;
}

QString ChatSwipeRules::errorText(const std::exception_ptr& error)
{
    try {
        // Rethrowing is the way to learn the type behind an exception_ptr. The pointer must not be
        // null, as rethrowing a null one is undefined behaviour.
        std::rethrow_exception(error);
    } catch (const APIError& e) {
        // The status is asked only of an HTTP error. A 404 is told to the user as a feature that
        // is not supported; any other status goes on to the common text.
        if (e.as<APIError::Http>() && e.status() == 404)
            return notSupported;
    } catch (...) {
    }
    // Other API errors and, through the catch-all, exceptions of any other type end up here. The
    // pointer still holds the exception, so it can be examined again.
    return ChatsErrorText::text(error);
}

std::vector<ChatSummary> ChatSwipeRules::mainChats(const std::vector<ChatSummary>& chats)
{
    // Together with archivedChats() this splits the list by a single flag: each chat lands in
    // exactly one of the two, in its input order.
    std::vector<ChatSummary> result;
    for (const ChatSummary& chat : chats) {
        if (!chat.archived)
            result.push_back(chat);
    }
    return result;
}

std::vector<ChatSummary> ChatSwipeRules::archivedChats(const std::vector<ChatSummary>& chats)
{
    std::vector<ChatSummary> result;
    for (const ChatSummary& chat : chats) {
        if (chat.archived)
            result.push_back(chat);
    }
    return result;
}

namespace {

bool mayBlock(const ChatSummary& chat, const std::optional<QString>& myID)
{
    // Rules out a missing or empty peer, the user's own id and system accounts. An unknown own id
    // doesn't forbid blocking, as there is nothing to compare with; canCall() is stricter and
    // refuses then.
    return chat.isDirect() && chat.peerId && !chat.peerId->isEmpty() && (!myID || *myID != *chat.peerId)
        && !chat.isSystemAccount && !SystemAccount066::isSystemPeer(chat.peerId);
}

} // namespace

std::vector<ChatRowMenuAction110> ChatRowActions110::menu(const ChatSummary& chat, bool favorite,
                                                          const std::optional<QString>& myID)
{
    // The context menu goes by the chat's own archived flag, as it isn't told which list it opens
    // over. Pinning is not among its actions.
    std::vector<ChatRowMenuAction110> actions{
        ChatRowMenuAction110::select(),
        ChatRowMenuAction110::swipe(chat.hasUnread() ? SwipeKind::read : SwipeKind::unread),
        ChatRowMenuAction110::swipe(chat.archived ? SwipeKind::unarchive : SwipeKind::archive)};
    // Kept in a named local because the loop below walks its two parts through pointers.
    const MoreMenu more = ChatSwipeRules::moreMenu(chat, favorite);
    const bool blockable = mayBlock(chat, myID);
    for (const auto* part : {&more.main, &more.danger}) {
        for (MoreItem item : *part) {
            // Both directions go, so a peer that may not be blocked can't be unblocked here
            // either. An unread direct chat with a blockable peer gets nine actions: select, read,
            // archive, mute, info, favoriteAdd, clear, block and delete, if it isn't archived,
            // muted, favourite or blocked. Without the right to block, eight remain.
            if ((item == MoreItem::block || item == MoreItem::unblock) && !blockable)
                continue;
            actions.push_back(ChatRowMenuAction110::more(item));
        }
    }
    return actions;
}

bool ChatRowActions110::canCall(const ChatSummary& chat, const std::optional<QString>& myID)
{
    // Without an own id a call to oneself couldn't be told apart, so no call is offered.
    if (!myID || myID->isEmpty())
        return false;
    if (chat.id.isEmpty() || chat.isSystemAccount)
        return false;
    // The route is built after the cheap tests and used twice: for the system checks next and for
    // the group rule at the end.
    const ChatRoute route = ChatListRoutes::of(chat);
    // The row's own system flag was tested above; this also catches a system chat known only by
    // its route, peer or key.
    if (route.readOnly || SystemAccount066::isSystemPeer(route.peerId) || route.systemKey)
        return false;
    // A chat with a peer is decided here for good and doesn't reach the group rule. With own id
    // "u1", peer "u2" can be called unless blocked, while peer "u1" or an empty id can't.
    if (chat.peerId)
        return !chat.peerId->isEmpty() && *chat.peerId != *myID && !chat.peerBlocked;
    // A direct chat without a peer has no one to call, and must not fall through to the group
    // rule.
    if (chat.isDirect())
        return false;
    return ChatListRoutes::canGroupCall(route);
}

bool ChatRowActions110::sameIdentity(const ChatSummary& a, const ChatSummary& b)
{
    // Tells whether two rows stand for the same chat in the same role; title, unread state,
    // pinning and the like may differ. A missing peerId equals another missing one, but not an
    // empty string.
    return a.id == b.id && a.type == b.type && a.peerId == b.peerId && a.systemKey == b.systemKey
        && a.familyId == b.familyId;
}

} // namespace qelt
