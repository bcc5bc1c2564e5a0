#pragma once
// What the call's phase check keeps between its runs: one reading of the peer records'
// states (its buffer keeps its memory), the count of published changes (a listener may have
// moved the peers since a reading), and the inputs of the last full check that left nothing
// pending, with whether a peer was connected then: a tick that finds them unchanged has
// nothing to redo. The owner derives the phase and carries out the check's duties.

#include "CallEngine/CallLinkWatch.h"
#include "CallEngine/CallPeerTable.h"
#include "CallPorts/CallPhaseRules.h"

#include <QtCore/QtGlobal>

#include <optional>
#include <vector>

namespace qelt {

class CallPhaseCheck {
public:
    // What the check reads of the call, the socket and the monitors, besides the peer records.
    struct Inputs {
        quint64 peers = 0;
        quint64 voices = 0;
        quint64 changes = 0;
        // The socket, the acknowledgement, the talk, a peer under repair, the hold, the leave, and the phase.
        quint32 flags = 0;
        friend bool operator==(const Inputs&, const Inputs&) = default;
    };

    // A change was published.
    void published() { ++m_changes; }
    quint64 changes() const { return m_changes; }

    // The records' states in their order, read now; a rung is looked up only while some
    // recovery climbs. The reading stays until the next one.
    const std::vector<CallPhasePeer>& read(const CallPeerTable& peers, const CallLinkWatch& links);
    const std::vector<CallPhasePeer>& last() const { return m_peers; }
    static bool anyConnected(const std::vector<CallPhasePeer>& peers);

    // A full check found these inputs and left nothing pending.
    void checked(const Inputs& inputs, bool connected)
    {
        m_checked = inputs;
        m_checkedConnected = connected;
    }
    // Something is pending, or the call ended or began: the next tick checks in full.
    void forget() { m_checked.reset(); }
    // The inputs are the last full check's: unless a connected peer could carry a shown
    // error away, which is always checked.
    bool unchanged(const Inputs& inputs, bool errorShown) const
    {
        return m_checked && *m_checked == inputs && !(m_checkedConnected && errorShown);
    }
    // A peer was connected at the last full check.
    bool connectedThen() const { return m_checkedConnected; }

private:
    std::vector<CallPhasePeer> m_peers;
    quint64 m_changes = 0;
    std::optional<Inputs> m_checked;
    bool m_checkedConnected = false;
};

} // namespace qelt
