// What the call screen derives from the call, the route and the people book: the title,
// the one-to-one layout and its video, the people's rows. Nothing is kept: each read
// computes again. The desktop has no contact names store yet (the user's own names for
// people), so titles and rows keep the names the call and the route give.

#include "Services/CallScreenController.h"

#include "CallHistory/CallPeople.h"
#include "CallScreen/CallChrome.h"

namespace qelt {

namespace {

const QString unnamed = QStringLiteral("Участник");

bool blank(const std::optional<QString>& text)
{
    return !text || text->trimmed().isEmpty();
}

} // namespace

QString CallScreenController::callTitle() const
{
    // A call that moved (a merge) is shown under the room it is in now.
    const std::optional<QString> room = m_call.roomId();
    if (m_call.active() && room && *room != m_route.roomId)
        return m_call.roomTitle().value_or(m_route.title);
    return m_route.title;
}

bool CallScreenController::isDirectOneToOne() const
{
    return CallUI::Chrome::isDirectView(m_call.active(), m_call.direct(), m_route.direct, int(m_call.peers().size()),
                                        int(m_call.orderedInvited().size()));
}

bool CallScreenController::directHasVideo() const
{
    if (!isDirectOneToOne())
        return false;
    if (showsLocalVideo())
        return true;
    const QList<CallUI::Peer> peers = m_call.peers();
    if (peers.isEmpty())
        return false;
    const CallUI::Peer& first = peers.front();
    return !first.remoteCameraOff && !first.remoteHold && m_call.hasRemoteVideo(first.id);
}

bool CallScreenController::directConnected() const
{
    return isDirectOneToOne() && (m_call.talkStartedAt() || !m_call.peers().isEmpty());
}

std::optional<QString> CallScreenController::directAvatarURL() const
{
    const std::vector<CallUI::Peer> rows = peopleRows();
    if (!rows.empty() && rows.front().avatarUrl)
        return rows.front().avatarUrl;
    return m_people->directAvatarUrl();
}

std::vector<CallUI::Peer> CallScreenController::peopleRows() const
{
    const QList<CallUI::Peer> peers = m_call.peers();
    std::vector<CallUI::Peer> rows =
        CallUI::People::withPeople(std::vector<CallUI::Peer>(peers.cbegin(), peers.cend()), m_people->people());
    for (CallUI::Peer& row : rows) {
        if (blank(row.name))
            row.name = unnamed;
    }
    return rows;
}

std::vector<InvitedPeer> CallScreenController::invitedRows() const
{
    const QList<InvitedPeer> invited = m_call.orderedInvited();
    return CallUI::People::withPeople(std::vector<InvitedPeer>(invited.cbegin(), invited.cend()), m_people->people());
}

std::vector<CallUI::ScreenModel::Tile> CallScreenController::tiles() const
{
    return CallUI::ScreenModel::tiles(m_call.muted(), m_call.localSpeaking(), m_call.cameraOff(), peopleRows(),
                                      invitedRows(), m_call.localLevel(), m_people->myAvatarUrl());
}

} // namespace qelt
