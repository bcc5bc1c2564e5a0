/*
 * Takes channel links from outside and from inside the program through one path, handOver, and
 * opens the channel in the main state. A URL the link port refuses returns false and leaves the
 * window alone.
 */
#include "Services/ChannelLinkRouting.h"

#include "MainState/MainState.h"

namespace qelt {

ChannelLinkRouting::ChannelLinkRouting(PendingChannelLinkPort& links, MainState& state, Window window,
                                       QObject* parent)
    : QObject(parent), m_links(links), m_state(state), m_window(std::move(window))
{
    // Every change of the waiting link is a chance to route it.
    connect(&m_links, &PendingChannelLinkPort::pendingChanged, this, &ChannelLinkRouting::routeIfReady);
}

bool ChannelLinkRouting::handOver(const QUrl& url)
{
    if (!m_links.receive(url))
        return false;
    if (m_window.show)
        m_window.show();
    routeIfReady();
    return true;
}

bool ChannelLinkRouting::openInApp(const QUrl& url)
{
    return handOver(url);
}

// Missing window callbacks count as not ready.
void ChannelLinkRouting::routeIfReady()
{
    const bool authenticated = m_window.signedIn && m_window.signedIn();
    const bool ready = m_window.navigationReady && m_window.navigationReady();
    if (auto destination = m_links.takeDestinationIfReady(authenticated, ready)) {
        // The id is copied first because argument evaluation order is unspecified: the move could
        // otherwise empty the destination before its id is read.
        const QString channelId = destination->channelId;
        m_state.openChannel(channelId, std::move(destination));
    }
}

} // namespace qelt
