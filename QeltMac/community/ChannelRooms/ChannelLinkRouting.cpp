/*
 * Keeps at most one channel link and opens it when the app can. An accepted address waits in
 * PendingChannelLink, whose pendingIDChanged signal makes ChannelLinkRouting try again. Once a
 * user is signed in and the window can navigate, routing takes the destination, which empties the
 * holder, and passes it to MainState.
 */
#include "ChannelRooms/ChannelLinkRouting.h"

#include "Channels/ChannelLinks.h"

#include "MainState/MainState.h"

namespace qelt {

bool PendingChannelLink::receive(const QString& address)
{
    const std::optional<ChannelLinks::Destination> destination = ChannelLinks::destination(address);
    if (!destination)
        return false;
    m_pending = ChannelDestination{destination->channelId, destination->postId, destination->commentId};
    Q_EMIT pendingIDChanged();
    return true;
}

std::optional<ChannelDestination> PendingChannelLink::takeDestinationIfReady(bool authenticated, bool navigationReady)
{
    if (!authenticated || !navigationReady || !m_pending)
        return std::nullopt;
    // Emptied before the signal, because pendingIDChanged runs the routing again at once and that
    // nested call must find nothing to take.
    std::optional<ChannelDestination> taken = std::exchange(m_pending, std::nullopt);
    Q_EMIT pendingIDChanged();
    return taken;
}

std::optional<QString> PendingChannelLink::takeIfReady(bool authenticated, bool navigationReady)
{
    if (std::optional<ChannelDestination> taken = takeDestinationIfReady(authenticated, navigationReady))
        return taken->channelId;
    return std::nullopt;
}

ChannelLinkRouting::ChannelLinkRouting(PendingChannelLinkPort& links, MainState& state, Window window,
                                       QObject* parent)
    : QObject(parent), m_links(links), m_state(state), m_window(std::move(window))
{
    // Every change of the waiting link is a chance to route it.
    connect(&m_links, &PendingChannelLinkPort::pendingIDChanged, this, &ChannelLinkRouting::routePendingChannelLinkIfReady);
}

bool ChannelLinkRouting::handOver(const QString& address)
{
    if (!m_links.receive(address))
        return false;
    if (m_window.show)
        m_window.show();
    // If the window was ready, the signal from receive() has already routed the link and this
    // finds none; otherwise show() may have made it ready.
    routePendingChannelLinkIfReady();
    return true;
}

bool ChannelLinkRouting::openInApp(const QUrl& url)
{
    return handOver(url.toString(QUrl::FullyEncoded));
}

void ChannelLinkRouting::routePendingChannelLinkIfReady()
{
    const bool authenticated = m_window.signedIn && m_window.signedIn();
    const bool ready = m_window.navigationReady && m_window.navigationReady();
    if (auto destination = m_links.takeDestinationIfReady(authenticated, ready)) {
        // Copied out first: the move in the call below could otherwise happen before the id is
        // read.
        const QString channelId = destination->channelId;
        m_state.openChannel(channelId, std::move(destination));
    }
}

} // namespace qelt
