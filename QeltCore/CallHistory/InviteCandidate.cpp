/*
 * Gathers the people who can be asked into a call and works out what each row says about them.
 * Candidates come from decoded JSON or from the call log; InviteSections::make filters both lists
 * by the query and splits them into recent people and a sorted rest, and inviteRowState with
 * subtitle gives the state of a row. Two small predicates tell whether a cancellation concerns the
 * room at hand. Results depend on the arguments alone.
 */
#include "CallHistory/InviteCandidate.h"

#include "Account/User.h"
#include "CallModel/CallValues.h"
#include "Values/JSONValue.h"

#include <algorithm>

namespace qelt::CallUI {

namespace Incoming {

QString kindText(bool video)
{
    return video ? QStringLiteral("Входящий видеозвонок") : QStringLiteral("Входящий звонок");
}

// A cancellation that names no room applies to whichever room is asked about; one for "r2" does
// not match "r1". Events of another type never match.
bool cancelMatches(const CallServerEvent& event, const QString& roomId)
{
    const auto* cancelled = std::get_if<CallServerEvent::Cancelled>(&event.value);
    return cancelled && (!cancelled->roomId || *cancelled->roomId == roomId);
}

// The same rule for a push, where an empty text stands for no room named.
bool pushCancelMatches(const QString& pushRoom, const QString& roomId)
{
    return pushRoom.isEmpty() || pushRoom == roomId;
}

} // namespace Incoming

std::optional<InviteCandidate> InviteCandidate::fromJSON(const JSONValue& json)
{
    if (!json.object())
        return std::nullopt;
    // The id is the one required member, since rows and duplicates are told apart by it. The names
    // and the avatar may be missing, and a missing login becomes an empty text.
    const auto id = json[u"id"].stringValue();
    if (!id || id->isEmpty())
        return std::nullopt;
    return InviteCandidate{*id,
                           json[u"firstName"].stringValue(),
                           json[u"lastName"].stringValue(),
                           json[u"middleName"].stringValue(),
                           json[u"maidenName"].stringValue(),
                           json[u"login"].stringValue().value_or(QString()),
                           json[u"avatarUrl"].stringValue()};
}

QString InviteCandidate::displayName() const
{
    // Trimming comes before the emptiness test, so a name made of spaces also falls back to the
    // placeholder.
    const QString name = User::composeFullName(lastName, firstName, middleName, maidenName).trimmed();
    return name.isEmpty() ? QStringLiteral("Участник") : name;
}

InvitedPeer InviteCandidate::invitedPeer() const
{
    InvitedPeer peer;
    peer.id = id;
    peer.name = displayName();
    peer.avatarUrl = avatarUrl;
    return peer;
}

bool InviteCandidate::matches(const QString& query) const
{
    // Only the candidate's side is lowered, so the query must arrive in lower case. The space
    // keeps a query from matching across the end of the name and the start of the login.
    return (displayName() + u' ' + login).toLower().contains(query);
}

std::vector<InviteCandidate> recentCandidates(const std::vector<CallLogEntry>& entries,
                                              const std::optional<QString>& myId)
{
    std::vector<InviteCandidate> out;
    QSet<QString> taken;
    for (const CallLogEntry& entry : entries) {
        // The peer's id is preferred and the caller's is the fallback. An entry with neither,
        // one's own id and a person already taken are skipped, so the first entry of a person
        // decides the name and avatar.
        const bool fromPeer = entry.peerId && !entry.peerId->isEmpty();
        const QString id = fromPeer ? *entry.peerId : entry.callerId.value_or(QString());
        if (id.isEmpty() || (myId && id == *myId) || taken.contains(id))
            continue;
        taken.insert(id);
        InviteCandidate candidate;
        candidate.id = id;
        candidate.firstName = fromPeer && entry.chatTitle ? *entry.chatTitle : entry.callerName;
        candidate.lastName = QString();
        candidate.avatarUrl = fromPeer ? entry.chatAvatarUrl : entry.callerAvatarUrl;
        out.push_back(std::move(candidate));
    }
    return out;
}

InviteSections InviteSections::make(const std::vector<InviteCandidate>& recent, const std::vector<InviteCandidate>& all,
                                    const QString& query,
                                    const std::function<QString(const InviteCandidate&)>& displayName)
{
    const QString q = query.trimmed().toLower();
    auto matches = [&](const InviteCandidate& c) {
        // The name given by the callback may differ from the candidate's own, so both are
        // searched.
        return q.isEmpty() || (displayName(c) + u' ' + c.displayName() + u' ' + c.login).toLower().contains(q);
    };
    InviteSections sections;
    QSet<QString> kept;
    for (const InviteCandidate& candidate : recent) {
        if (!matches(candidate))
            continue;
        // Only recent people who passed the filter are held back from the rest. Candidates from
        // the log have no login, so a query for a login can miss the recent entry and still find
        // the same person in the full list.
        kept.insert(candidate.id);
        sections.recent.push_back(candidate);
    }
    // Each sort key is made once, not in every comparison. The pointers refer to elements of
    // `all`, which must stay unchanged until the copies are made below; equal names keep their
    // order from `all`.
    std::vector<std::pair<QString, const InviteCandidate*>> keyed;
    for (const InviteCandidate& candidate : all) {
        if (!kept.contains(candidate.id) && matches(candidate))
            keyed.emplace_back(displayName(candidate).toLower(), &candidate);
    }
    // QString's ordering compares UTF-16 code units, a prefix first.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [key, candidate] : keyed)
        sections.rest.push_back(*candidate);
    return sections;
}

InviteRowState inviteRowState(const QString& id, const QSet<QString>& peerIds, const QSet<QString>& invitedIds,
                              const QSet<QString>& justInvited)
{
    // Being in the call is tested first, so a person who was invited and has joined no longer
    // shows as waiting.
    if (peerIds.contains(id))
        return InviteRowState::inCall;
    if (justInvited.contains(id) || invitedIds.contains(id))
        return InviteRowState::waiting;
    return InviteRowState::available;
}

std::optional<QString> subtitle(InviteRowState state)
{
    switch (state) {
    case InviteRowState::inCall: return QStringLiteral("Уже в разговоре");
    case InviteRowState::waiting: return QStringLiteral("Позван, ждём ответа");
    case InviteRowState::available: return std::nullopt;
    }
    return std::nullopt;
}

namespace InviteTexts {
const QString& noSlots()
{
    // Built on the first call and kept, so the returned reference stays valid afterwards.
    static const QString text = QStringLiteral("В звонке всего %1 мест").arg(kCallRoomMax);
    return text;
}
} // namespace InviteTexts

} // namespace qelt::CallUI
