/*
 * Builds the people who can be invited from directory JSON and call history, and arranges them for
 * the sheet. InviteSearchIndex prepares the search text and the order once, and its sections()
 * then filters both lists for a query, keeping a person shown as recent out of the rest.
 * inviteRowState() derives a row's state from sets of ids, which is why a candidate must have one.
 * The Incoming helpers decide whether a cancel concerns the ringing room.
 */
#include "CallHistory/InviteCandidate.h"

#include <QtCore/QCollator>
#include <QtCore/QLocale>

#include <algorithm>
#include <numeric>

#include "Account/User.h"
#include "CallModel/CallValues.h"
#include "Values/JSONValue.h"
#include "Values/Trimming.h"

namespace qelt::CallUI {

namespace Incoming {

QString kindText(bool video)
{
    return video ? QStringLiteral("Входящий видеозвонок") : QStringLiteral("Входящий звонок");
}

bool cancelMatches(const CallServerEvent& event, const QString& roomId)
{
    // An event of another kind gives a null pointer here and so does not match.
    const auto* cancelled = std::get_if<CallServerEvent::Cancelled>(&event.value);
    return cancelled && (!cancelled->roomId || *cancelled->roomId == roomId);
}

bool pushCancelMatches(const QString& pushRoom, const QString& roomId)
{
    // A push carries its room as a plain string, so an empty one stands for "no room given" and
    // matches whichever room is ringing.
    return pushRoom.isEmpty() || pushRoom == roomId;
}

} // namespace Incoming

std::optional<InviteCandidate> InviteCandidate::fromJSON(const JSONValue& json)
{
    if (!json.object())
        return std::nullopt;
    // Entries without an id are refused, as duplicates, peers and invited people are all told
    // apart by it. Missing names stay unset, while a missing login becomes an empty string.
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
    // Trimmed before the test, so names made of blanks also end in the fallback.
    const QString name = qelt::trimmed(User::composeFullName(lastName, firstName, middleName, maidenName));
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
    // Only the person's text is lower-cased, so the caller must pass a lower-cased query: "Iv"
    // would not be found in "ivanov".
    return (displayName() + u' ' + login).toLower().contains(query);
}

std::vector<InviteCandidate> recentCandidates(const std::vector<CallLogEntry>& entries,
                                              const std::optional<QString>& myId)
{
    std::vector<InviteCandidate> out;
    QSet<QString> taken;
    for (const CallLogEntry& entry : entries) {
        const bool fromPeer = entry.peerId && !entry.peerId->isEmpty();
        // An empty peerId counts as absent. With peerId "" and callerId "7" the candidate is 7,
        // and the name and picture below come from the caller too, so that they belong to the same
        // person as the id.
        const QString id = fromPeer ? *entry.peerId : entry.callerId.value_or(QString());
        if (id.isEmpty() || (myId && id == *myId) || taken.contains(id))
            continue;
        taken.insert(id);
        InviteCandidate candidate;
        candidate.id = id;
        // The chat's title goes whole into firstName, since the history gives no separate name
        // parts; a peer's entry without a title falls back to callerName.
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
    return InviteSearchIndex(recent, all, displayName).sections(query);
}

InviteSearchIndex::InviteSearchIndex(std::vector<InviteCandidate> recent, std::vector<InviteCandidate> all,
                                     const std::function<QString(const InviteCandidate&)>& displayName)
    : m_recent(std::move(recent)), m_all(std::move(all))
{
    // Covers the name the sheet shows, the candidate's own name and the login, so a person is
    // found by any of them even when the passed displayName differs from the candidate's.
    const auto text = [&](const InviteCandidate& c) {
        return (displayName(c) + u' ' + c.displayName() + u' ' + c.login).toLower();
    };
    m_recentText.reserve(m_recent.size());
    for (const InviteCandidate& candidate : m_recent)
        m_recentText.push_back(text(candidate));
    m_allText.reserve(m_all.size());
    QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    // Sort keys are computed once per person, so the sort compares ready keys instead of collating
    // the names anew at each comparison.
    std::vector<QCollatorSortKey> keys;
    keys.reserve(m_all.size());
    for (const InviteCandidate& candidate : m_all) {
        m_allText.push_back(text(candidate));
        keys.push_back(collator.sortKey(displayName(candidate).toLower()));
    }
    m_order.resize(m_all.size());
    // Indices are sorted instead of people, which keeps m_allText[i] in step with m_all[i]. For
    // the names "в", "а", "б" the order becomes 1, 2, 0.
    std::iota(m_order.begin(), m_order.end(), std::size_t(0));
    std::stable_sort(m_order.begin(), m_order.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a].compare(keys[b]) < 0; });
}

InviteSections InviteSearchIndex::sections(const QString& query) const
{
    // Brings the query to the form of the prepared texts; a query of blanks becomes empty and
    // shows everyone.
    const QString q = qelt::trimmed(query).toLower();
    InviteSections sections;
    QSet<QString> kept;
    for (std::size_t i = 0; i < m_recent.size(); ++i) {
        if (!q.isEmpty() && !m_recentText[i].contains(q))
            continue;
        // Only recent people who passed the filter are kept out of the rest. One whose recent text
        // misses the query can still appear there if the text of their m_all record matches.
        kept.insert(m_recent[i].id);
        sections.recent.push_back(m_recent[i]);
    }
    for (const std::size_t i : m_order)
        if ((q.isEmpty() || m_allText[i].contains(q)) && !kept.contains(m_all[i].id))
            sections.rest.push_back(m_all[i]);
    return sections;
}

InviteRowState inviteRowState(const QString& id, const QSet<QString>& peerIds, const QSet<QString>& invitedIds,
                              const QSet<QString>& justInvited)
{
    // Being in the call outranks an invitation: an id in both peerIds and invitedIds is shown as
    // in the call, and the row is disabled.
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
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QString text = QStringLiteral("В звонке всего %1 мест").arg(kCallRoomMax);
    return text;
}
} // namespace InviteTexts

} // namespace qelt::CallUI
