#pragma once
// Channel links handed to the program, from another launch or clicked in a view. A
// link waits in its holder until a user is signed in and the main window can
// navigate, then opens its channel through the window's state exactly once. Links
// that are no channel links are ignored (from outside) or left to the system's
// handler (inside a view).

#include "MainState/ChannelDestination.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>

#include <functional>
#include <optional>

namespace qelt {

class MainState;

// The holder of the channel link waiting to be opened; the channels' own reader of
// links fills it. Main thread only.
class PendingChannelLinkPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // True when the address (its text, escapes as written) is a channel link, which now
    // waits in place of any earlier one.
    virtual bool receive(const QString& address) = 0;
    // The waiting link, taken, once both hold; none otherwise, and nothing changes.
    virtual std::optional<ChannelDestination> takeDestinationIfReady(bool authenticated, bool navigationReady) = 0;

Q_SIGNALS:
    // The waiting channel changed (a link arrived or was taken).
    void pendingIDChanged();
};

// No address is a channel link (a window without channels).
class NoChannelLinks final : public PendingChannelLinkPort {
public:
    bool receive(const QString&) override { return false; }
    std::optional<ChannelDestination> takeDestinationIfReady(bool, bool) override { return std::nullopt; }
};

// The process's holder of the channel link read by the channels' own reader; a newer
// link replaces one not taken yet.
class PendingChannelLink final : public PendingChannelLinkPort {
public:
    bool receive(const QString& address) override;
    std::optional<ChannelDestination> takeDestinationIfReady(bool authenticated, bool navigationReady) override;
    // The same, handing out only the channel.
    std::optional<QString> takeIfReady(bool authenticated, bool navigationReady);
    const std::optional<ChannelDestination>& pendingDestination() const { return m_pending; }
    // The waiting link's channel; present exactly while a link waits.
    std::optional<QString> pendingID() const
    {
        return m_pending ? std::optional<QString>(m_pending->channelId) : std::nullopt;
    }

private:
    std::optional<ChannelDestination> m_pending;
};

class ChannelLinkRouting final : public QObject {
    Q_OBJECT
public:
    struct Window {
        // Whether a user is signed in.
        std::function<bool()> signedIn;
        // Whether the main window is there to navigate in.
        std::function<bool()> navigationReady;
        // Brings the main window forward.
        std::function<void()> show;
    };

    ChannelLinkRouting(PendingChannelLinkPort& links, MainState& state, Window window, QObject* parent = nullptr);

    // An address handed over from outside: a channel link brings the window forward
    // and is routed; anything else is ignored. Answers whether it was a channel link.
    bool handOver(const QString& address);
    // A link clicked inside a view: true when it was taken here, false when the
    // system's handler is to open it.
    bool openInApp(const QUrl& url);
    // Opens the waiting link's channel when a user is signed in and the window can
    // navigate; otherwise it keeps waiting. Also run when the main view appears.
    void routePendingChannelLinkIfReady();

private:
    PendingChannelLinkPort& m_links;
    MainState& m_state;
    Window m_window;
};

} // namespace qelt
