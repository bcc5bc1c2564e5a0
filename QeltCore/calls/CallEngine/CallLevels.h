#pragma once
// Who speaks in a call and how loud. The level timer ticks four times a second: every
// fourth tick is a decision (the speaking marks, and the weak-network monitors' sample),
// the ticks between move only the meters, and only while the call screen is open. A
// decision due while a poll still runs waits for the next tick after it. What a poll's
// samples change is decided here: each peer's speaking mark and meter, and this user's
// from the first connection that reports its microphone. The engine owns it, asks the
// connections for their statistics and publishes what changed.

#include "CallEngine/LevelProbe.h"
#include "CallEngine/PeerConn.h"
#include "CallEngine/VoiceMeter.h"
#include "CallPorts/CallClock.h"
#include "CallPorts/LinkStats.h"

#include <functional>
#include <memory>
#include <vector>

class QObject;

namespace qelt {

class CallLevels {
public:
    enum class Due { nothing, meters, decision };

    // What one poll found so far.
    struct Poll {
        bool decide = false;
        bool changed = false;
        bool localDone = false;
    };

    // The timer, from a whole cycle before the next decision; `fired` runs on each tick.
    void start(CallClock& clock, QObject* context, std::function<void()> fired);
    // No more ticks, and this user is silent.
    void stop();
    // One tick of the timer: the poll it asks for. `screenOpen`: the meters are shown.
    Due tick(bool screenOpen);

    // At most one poll at a time.
    bool polling() const { return m_polling; }
    void beginPoll() { m_polling = true; }
    void endPoll() { m_polling = false; }
    // The records a poll reads; the buffer of the last poll keeps its memory.
    std::vector<std::shared_ptr<PeerConn>> borrowPeers() { return std::move(m_peers); }
    void returnPeers(std::vector<std::shared_ptr<PeerConn>> peers)
    {
        peers.clear();
        m_peers = std::move(peers);
    }

    // One connection's sample. `muted`: the user's microphone is off; `screenOpen`: a
    // meter that moves for someone speaking is a change to show.
    void take(Poll& poll, PeerConn& peer, const CallStatsSample& sample, bool muted, bool screenOpen);

    bool localSpeaking() const { return m_localSpeaking; }
    // The meter shows only while the user is heard speaking; below the mark it stays still.
    double localLevel() const { return m_localSpeaking ? m_localMeter.value() : 0; }
    // This user is silent at once (muted, on hold, out of the call).
    void clearLocal();

private:
    std::shared_ptr<CallTimer> m_timer;
    int m_tick = 0;
    bool m_decideOwed = false;
    bool m_polling = false;
    std::vector<std::shared_ptr<PeerConn>> m_peers;
    LevelProbe m_localProbe;
    VoiceMeter m_localMeter;
    bool m_localSpeaking = false;
};

} // namespace qelt
