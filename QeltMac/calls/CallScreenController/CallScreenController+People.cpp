// What the call screen derives from the call, the route, the people book and the user's
// own names for people: the title, the one-to-one layout and its video, the people's
// rows. Nothing is kept: each read computes again.

#include "CallScreenController/CallScreenController.h"

#include "CallHistory/CallPeople.h"
#include "CallScreen/CallChrome.h"
#include "Contacts/MacContacts.h"

namespace qelt {

namespace {

const QString unnamed = QStringLiteral("Участник");

// Absent, empty and whitespace-only text all count as blank.
bool blank(const std::optional<QString>& text)
{
    return !text || text->trimmed().isEmpty();
}

} // namespace

// Either argument may be empty. Without a contacts book the title and the rows keep the names the
// call gives, and without directPeer the title falls back to the first peer in the call.
void CallScreenController::setContacts(MacContacts* contacts, DirectPeer directPeer)
{
    // The old book is dropped first, or its revisions would go on redrawing a screen that no
    // longer reads it.
    QObject::disconnect(m_contactChanges);
    m_contacts = contacts;
    m_directPeer = std::move(directPeer);
    if (contacts)
        m_contactChanges = connect(contacts, &MacContacts::revisionChanged, this, [this] { Q_EMIT changed(); });
    Q_EMIT changed();
}

QString CallScreenController::callTitle() const
{
    // A call that moved (a merge) is shown under the room it is in now.
    const std::optional<QString> room = m_call.roomId();
    QString title = m_route.title;
    if (m_call.active() && room && *room != m_route.roomId)
        title = m_call.roomTitle().value_or(m_route.title);
    // Only a one-to-one call takes the user's own name for the person. A group keeps its room
    // title.
    if (!m_contacts || !isDirectOneToOne())
        return title;
    // The lookup uses the room the call is in now. While nobody has joined, the peers list is
    // empty, so directPeer is then the one source for the id.
    std::optional<QString> peer = m_directPeer ? m_directPeer(room.value_or(m_route.roomId)) : std::nullopt;
    if (!peer) {
        const QList<CallUI::Peer> peers = m_call.peers();
        if (!peers.isEmpty())
            peer = peers.front().id;
    }
    return m_contacts->name(peer, title);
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
    // The user's own picture is enough for the video layout, even before the other side has
    // joined.
    if (showsLocalVideo())
        return true;
    const QList<CallUI::Peer> peers = m_call.peers();
    if (peers.isEmpty())
        return false;
    const CallUI::Peer& first = peers.front();
    // The peer's camera-off and hold flags outrank a video track that still exists.
    return !first.remoteCameraOff && !first.remoteHold && m_call.hasRemoteVideo(first.id);
}

bool CallScreenController::directConnected() const
{
    return isDirectOneToOne() && (m_call.talkStartedAt() || !m_call.peers().isEmpty());
}

std::optional<QString> CallScreenController::directAvatarURL() const
{
    // The joined person's row comes first. The people book's direct avatar covers the time before
    // anyone has joined and a row that has no picture.
    const std::vector<CallUI::Peer> rows = peopleRows();
    if (!rows.empty() && rows.front().avatarUrl)
        return rows.front().avatarUrl;
    return m_people->directAvatarUrl();
}

// Names are settled in three steps: the people book's details, then the placeholder, then the
// user's own name for the person.
std::vector<CallUI::Peer> CallScreenController::peopleRows() const
{
    const QList<CallUI::Peer> peers = m_call.peers();
    std::vector<CallUI::Peer> rows =
        CallUI::People::withPeople(std::vector<CallUI::Peer>(peers.cbegin(), peers.cend()), m_people->people());
    for (CallUI::Peer& row : rows) {
        // This must come before the contacts lookup, which dereferences the name: an empty
        // optional there would be undefined behaviour.
        if (blank(row.name))
            row.name = unnamed;
        if (m_contacts)
            row.name = m_contacts->name(row.id, *row.name);
    }
    return rows;
}

// Unlike peopleRows, this adds neither the placeholder nor the user's own names.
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
