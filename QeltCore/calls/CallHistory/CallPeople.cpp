/*
 * Turns profile cards and chat summaries into the small values the call window uses, and fills the
 * gaps in its peer lists from them. Blank addresses become absent on the way in, so the choice
 * between two avatars rests on presence alone. The list helpers return new lists and keep no
 * state: the known people and the ids already asked come from the caller.
 */
#include "CallHistory/CallPeople.h"

#include "Account/PublicProfile.h"
#include "Chats/ChatSummary.h"

namespace qelt::CallUI {

Person Person::fromCard(const PublicProfile& card)
{
    return {People::nonBlank(card.avatarUrl), People::femaleOf(card.gender)};
}

RoomInfo RoomInfo::fromChat(const ChatSummary& chat)
{
    if (chat.type != QStringLiteral("direct"))
        return {};
    return {People::nonBlank(chat.avatarURL), chat.peerId};
}

namespace People {

std::optional<QString> nonBlank(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text;
}

std::optional<bool> femaleOf(const std::optional<QString>& gender)
{
    // An absent gender equals neither text and ends as no answer, as does any other spelling:
    // "Female" gives nullopt, not true.
    if (gender == QStringLiteral("female"))
        return true;
    if (gender == QStringLiteral("male"))
        return false;
    return std::nullopt;
}

std::optional<QString> avatarOf(const std::optional<QString>& address, const std::optional<Person>& person)
{
    if (auto own = nonBlank(address))
        return own;
    return person ? nonBlank(person->avatarUrl) : std::nullopt;
}

namespace {

std::optional<Person> lookup(const PeopleMap& people, const QString& id)
{
    const auto found = people.constFind(id);
    return found == people.cend() ? std::nullopt : std::optional<Person>(*found);
}

} // namespace

std::vector<Peer> withPeople(const std::vector<Peer>& peers, const PeopleMap& people)
{
    // With nobody known the list comes back untouched, blank addresses included; past this point
    // an address of " " gives way to the person's avatar or is cleared.
    if (people.isEmpty())
        return peers;
    std::vector<Peer> out = peers;
    for (Peer& peer : out)
        peer.avatarUrl = avatarOf(peer.avatarUrl, lookup(people, peer.id));
    return out;
}

std::vector<InvitedPeer> withPeople(const std::vector<InvitedPeer>& invited, const PeopleMap& people)
{
    if (people.isEmpty())
        return invited;
    std::vector<InvitedPeer> out = invited;
    for (InvitedPeer& entry : out) {
        const auto chosen = avatarOf(entry.avatarUrl, lookup(people, entry.id));
        if (chosen != entry.avatarUrl)
            entry.avatarUrl = chosen;
    }
    return out;
}

std::vector<QString> toAsk(const std::vector<Peer>& peers, const std::vector<InvitedPeer>& invited,
                           const QSet<QString>& asked)
{
    std::vector<QString> out;
    // Starts from a copy, so the caller's set stays as it was. With a already asked, peers a and b
    // and invited b and c, the result is b, c.
    QSet<QString> seen = asked;
    auto take = [&](const QString& id) {
        if (seen.contains(id))
            return;
        seen.insert(id);
        out.push_back(id);
    };
    for (const Peer& peer : peers)
        take(peer.id);
    for (const InvitedPeer& entry : invited)
        take(entry.id);
    return out;
}

} // namespace People

} // namespace qelt::CallUI
