#pragma once
// The call's entry into its room, said again while the server lets nobody in: every 2 s up
// to 15 times while the room is empty, and once 10 s after the server answers that it still
// holds this user's earlier connection (a return after a lost one). The owner says when the
// call is in its room and alone, and sends the entry.

#include "CallPorts/CallClock.h"

#include <functional>
#include <memory>

class QObject;

namespace qelt {

class CallJoinRetry {
public:
    struct Hooks {
        // The call runs and has its room.
        std::function<bool()> inRoom;
        // Nobody else is in the call.
        std::function<bool()> alone;
        // Sends the entry again.
        std::function<void()> rejoin;
    };

    // The timers run on the clock while the context lives.
    CallJoinRetry(std::shared_ptr<CallClock> clock, QObject* context, Hooks hooks);
    ~CallJoinRetry();
    CallJoinRetry(const CallJoinRetry&) = delete;
    CallJoinRetry& operator=(const CallJoinRetry&) = delete;

    // The repeats begin, counted from none. A repeat that finds the call out of its room,
    // or not alone, or the repeats used up, ends them.
    void start();
    // The server answered: no more repeats.
    void stop();
    bool repeating() const { return m_repeat != nullptr; }

    // One entry again in 10 s while the call is in its room, instead of one that waits.
    void afterMine();
    void cancelMine();

private:
    void tick();

    const std::shared_ptr<CallClock> m_clock;
    QObject* const m_context;
    const Hooks m_hooks;
    std::shared_ptr<CallTimer> m_repeat;
    int m_tries = 0;
    std::shared_ptr<CallTimer> m_mine;
};

} // namespace qelt
