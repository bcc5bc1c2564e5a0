/*
 * Merges people from three lists into one by turning each entry into a UserSearchResult, appending
 * the lists in order of precedence and keeping the first entry of each id. build drives this and
 * calls fromMatch and chatPeers for the conversions. directChatWith stands apart and looks a user
 * up in the same kind of chat list. The functions keep no state between calls.
 */
#include "ChatSearch/ConversationPeople.h"

#include "Chats/SystemAccount066.h"

#include <QtCore/QSet>

namespace qelt::ConversationPeople {

UserSearchResult fromMatch(const ContactMatch& match)
{
    UserSearchResult user;
    user.id = match.id;
    user.login = match.login;
    // One leading "@" goes: "@anna" becomes "anna", while "@@anna" becomes "@anna".
    if (user.login && user.login->startsWith(u'@'))
        user.login = user.login->mid(1);
    user.firstName = match.firstName;
    user.lastName = match.lastName;
    user.middleName = match.middleName;
    user.maidenName = match.maidenName;
    user.avatarURL = match.avatarUrl;
    return user;
}

std::vector<UserSearchResult> chatPeers(const std::optional<std::vector<ChatSummary>>& chats)
{
    std::vector<UserSearchResult> out;
    if (!chats)
        return out;
    for (const ChatSummary& chat : *chats) {
        if (chat.type != u"direct" || !SystemAccount066::canSend(chat) || !chat.peerId)
            continue;
        UserSearchResult peer;
        peer.id = *chat.peerId;
        // The title goes in whole as the first name; it is not split into name parts.
        peer.firstName = chat.title;
        peer.avatarURL = chat.avatarURL;
        out.push_back(std::move(peer));
    }
    return out;
}

std::vector<NewChatLanding093Person> build(const std::vector<UserSearchResult>& results,
                                           const std::vector<ContactMatch>& matches,
                                           const std::optional<std::vector<ChatSummary>>& chats,
                                           const NameLookup& names)
{
    // A copy, because entries are moved out of it below while the caller's results must stay
    // intact.
    std::vector<UserSearchResult> all = results;
    for (const ContactMatch& match : matches)
        if (!match.id.isEmpty())
            all.push_back(fromMatch(match));
    for (UserSearchResult& peer : chatPeers(chats))
        all.push_back(std::move(peer));

    std::vector<NewChatLanding093Person> out;
    QSet<QString> seen;
    // With ids 7, 9 from the search and 9, 4 from the contacts, the outcome is 7, 9, 4, and 9
    // keeps the search's fields.
    for (UserSearchResult& user : all) {
        if (seen.contains(user.id))
            continue;
        seen.insert(user.id);
        NewChatLanding093Person person;
        const QString fullName = user.fullName();
        person.name = names ? names(user.id, fullName) : fullName;
        // The phone is looked up for people of every source, so a search result who is also a
        // contact gets one.
        for (const ContactMatch& match : matches)
            if (match.id == user.id) {
                person.phone = match.phone;
                break;
            }
        // Moved last, since the look-ups above still read user.id.
        person.user = std::move(user);
        out.push_back(std::move(person));
    }
    return out;
}

std::optional<ChatSummary> directChatWith(const std::optional<std::vector<ChatSummary>>& chats, const QString& userId)
{
    if (!chats)
        return std::nullopt;
    // A chat without a peer never matches, even for an empty userId. Unlike chatPeers, this does
    // not ask canSend.
    for (const ChatSummary& chat : *chats)
        if (chat.type == u"direct" && chat.peerId == userId)
            return chat;
    return std::nullopt;
}

} // namespace qelt::ConversationPeople
