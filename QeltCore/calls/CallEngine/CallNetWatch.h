#pragma once
// The device's network during a call: the watch on it, the kind it has, and a switch to
// another network once it held for a moment (only the last of several quick switches
// counts). The owner shows each kind taken and says what a switch does.

#include "CallEngine/NetSwitchTracker.h"
#include "CallPorts/CallClock.h"

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace qelt {

class CallNetWatch {
public:
    // Hands every network kind of the device to the handler, the current one first, until
    // the context is gone.
    using Kinds = std::function<void(QObject*, std::function<void(std::optional<NetKind>)>)>;

    // The hold runs on the clock while the context lives; a switch that held calls `switched`.
    CallNetWatch(std::shared_ptr<CallClock> clock, QObject* context, Kinds kinds, std::function<void()> switched);
    ~CallNetWatch();
    CallNetWatch(const CallNetWatch&) = delete;
    CallNetWatch& operator=(const CallNetWatch&) = delete;

    // The network forgotten and watched anew: every kind goes to `handler` until stop().
    // Without a watch, nothing comes.
    void start(std::function<void(std::optional<NetKind>)> handler);
    // No kind comes any more, a switch waiting to hold is dropped, the network forgotten.
    void stop();

    // A kind the device reported, classified.
    NetSwitchTracker::Reaction take(NetKind kind);
    // After the owner showed a kind it took: a switch waits to hold, anew; a return to the
    // network before drops a switch that waits; a first kind changes nothing. A drop while a
    // switch waits keeps it owed: back on the network switched to, it waits to hold again.
    void settle(NetSwitchTracker::Reaction reaction);

    const NetSwitchTracker& tracker() const { return m_tracker; }
    std::optional<NetKind> kind() const { return m_tracker.kind(); }
    bool switchWaiting() const { return m_hold != nullptr; }

private:
    void dropHold();

    const std::shared_ptr<CallClock> m_clock;
    QObject* const m_context;
    const Kinds m_kinds;
    const std::function<void()> m_switched;
    std::shared_ptr<QObject> m_subscription;
    std::shared_ptr<CallTimer> m_hold;
    bool m_switchOwed = false;
    NetSwitchTracker m_tracker;
};

} // namespace qelt
