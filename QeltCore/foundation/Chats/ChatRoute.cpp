/*
 * Builds routes from loose fields, chat-list rows and search hits, tells what a chat allows, and
 * hashes routes. fromChat and fromHit go through make, which fills the fields and then applies the
 * system-account rule; family and subgroup fill a route directly and leave the peer and section
 * key unset. The answers are worked out from the current fields at each call, so changing a field
 * changes them.
 */
#include "Chats/ChatRoute.h"

#include "Chats/ChatSummary.h"
#include "Chats/MessageSearchHit.h"
#include "Chats/SystemAccount066.h"

namespace qelt {

namespace {

const QString events = QStringLiteral("events");
const QString announcements = QStringLiteral("announcements");
const QString voting = QStringLiteral("voting");

// An absent key matches nothing; the comparison is exact, including case.
bool hasKey(const std::optional<QString>& key, const QString& value) { return key && *key == value; }

} // namespace

ChatRoute ChatRoute::make(QString chatId, QString title, std::optional<QString> peerId, QString type,
                          std::optional<QString> systemKey, std::optional<QString> avatarURL,
                          std::optional<QString> familyId, std::optional<QString> highlightMessageId,
                          std::optional<Date> highlightAt, bool readOnly, bool isSystemAccount)
{
    ChatRoute route;
    route.readOnly = readOnly;
    route.isSystemAccount = isSystemAccount;
    route.chatId = std::move(chatId);
    route.title = std::move(title);
    route.peerId = std::move(peerId);
    route.type = std::move(type);
    route.systemKey = std::move(systemKey);
    route.avatarURL = std::move(avatarURL);
    route.familyId = std::move(familyId);
    route.highlightMessageId = std::move(highlightMessageId);
    route.highlightAt = highlightAt;
    // Must follow the assignments: it reads peerId and overwrites the title, avatar and both
    // flags, which would otherwise be replaced by the arguments.
    route.applySystemAccountRule();
    return route;
}

ChatRoute ChatRoute::fromChat(const ChatSummary& chat)
{
    return make(chat.id, chat.title.value_or(QStringLiteral("Чат")), chat.peerId, chat.type, chat.systemKey,
                chat.avatarURL, chat.familyId, std::nullopt, std::nullopt, chat.readOnly, chat.isSystemAccount);
}

ChatRoute ChatRoute::fromHit(const MessageSearchHit& hit)
{
    return make(hit.chatId, hit.chatTitle.value_or(QStringLiteral("Чат")), hit.peerId, hit.chatType, hit.systemKey,
                hit.chatAvatarURL, std::nullopt, hit.id, hit.createdAt, hit.readOnly, hit.isSystemAccount);
}

// With no section key set, isModeratedChat is false for this route even when the summary carries a
// key.
ChatRoute ChatRoute::family(const ChatSummary& chat)
{
    ChatRoute route;
    route.readOnly = chat.readOnly;
    route.isSystemAccount = chat.isSystemAccount;
    route.chatId = chat.id;
    route.title = chat.title.value_or(QStringLiteral("Фамилия"));
    route.type = chat.type;
    route.avatarURL = chat.avatarURL;
    route.familyId = chat.familyId;
    return route;
}

ChatRoute ChatRoute::subgroup(const ChatSummary& chat, QString familyId)
{
    ChatRoute route;
    route.readOnly = chat.readOnly;
    route.isSystemAccount = chat.isSystemAccount;
    route.chatId = chat.id;
    route.title = chat.title.value_or(QStringLiteral("Подгруппа"));
    // Set regardless of the summary's own type. As familyId is always set too, canAddPeople is
    // false for a subgroup.
    route.type = QStringLiteral("group");
    route.familyId = std::move(familyId);
    return route;
}

// Decides by peerId alone and only ever raises the flags, so a route marked as the system account
// by its caller keeps that mark with any peer. Applying it twice gives the same route as once.
void ChatRoute::applySystemAccountRule()
{
    if (!SystemAccount066::isSystemPeer(peerId))
        return;
    readOnly = true;
    isSystemAccount = true;
    title = SystemAccount066::title;
    avatarURL = SystemAccount066::avatarPath;
}

// Any peer rules out a group call, so a writable direct chat with an ordinary peer and no section
// key gets false here but true from canCall.
bool ChatRoute::canGroupCall() const { return !readOnly && !peerId && !systemKey && type != u"direct"; }

bool ChatRoute::canCall() const
{
    return !readOnly && !SystemAccount066::isSystemPeer(peerId) && !systemKey && (type != u"direct" || peerId);
}

bool ChatRoute::canAddPeople() const
{
    return (type == u"group" || type == u"private") && !systemKey && !familyId && !peerId;
}

bool ChatRoute::isFamilyChat() const { return type == u"family" && familyId.has_value(); }

bool ChatRoute::isModeratedChat() const { return isEventsChat() || isAnnouncementsChat() || isVotingChat(); }

bool ChatRoute::isEventsChat() const { return hasKey(systemKey, events); }

bool ChatRoute::isAnnouncementsChat() const { return hasKey(systemKey, announcements); }

bool ChatRoute::isVotingChat() const { return hasKey(systemKey, voting); }

namespace {

size_t hashOptional(const std::optional<QString>& value, size_t seed)
{
    // The leading true or false keeps an absent value and a present empty text from feeding the
    // hash the same input.
    return value ? qHashMulti(seed, true, *value) : qHashMulti(seed, false);
}

} // namespace

// Covers the same fields as the defaulted equality, so equal routes hash equally; a field left out
// of the comparison must be left out here too. Each result seeds the next step, so the same text
// as peerId or as systemKey enters at a different point.
size_t qHash(const ChatRoute& route, size_t seed) noexcept
{
    size_t h = qHashMulti(seed, route.readOnly, route.isSystemAccount, route.chatId, route.title);
    h = hashOptional(route.peerId, h);
    h = qHashMulti(h, route.type);
    h = hashOptional(route.systemKey, h);
    h = hashOptional(route.avatarURL, h);
    h = hashOptional(route.familyId, h);
    h = hashOptional(route.highlightMessageId, h);
    return route.highlightAt ? qHashMulti(h, true, route.highlightAt->microsecondsSinceEpoch) : qHashMulti(h, false);
}

} // namespace qelt
