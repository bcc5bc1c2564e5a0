#pragma once
// The watchdogs of a call's links, one per peer, and the rung of the recovery ladder each
// peer has reached. A watchdog that goes off hands its peer to the owner, which climbs the
// ladder; a link that connects again, or leaves, is forgotten.

#include "CallPorts/CallClock.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <memory>

class QObject;

namespace qelt {

class CallLinkWatch {
public:
    // The watchdogs run on the clock while the context lives; one that goes off calls fire.
    CallLinkWatch(std::shared_ptr<CallClock> clock, QObject* context, std::function<void(const QString&)> fire)
        : m_clock(std::move(clock)), m_context(context), m_fire(std::move(fire))
    {
    }

    // Arms the peer's watchdog anew: one armed before is cancelled.
    void arm(const QString& id, double seconds);
    void cancel(const QString& id);
    // The peer's watchdog went off: none is armed for it now.
    void fired(const QString& id) { m_watchdogs.remove(id); }
    // A watchdog armed or a rung reached: the peer's recovery is under way.
    bool recovering(const QString& id) const { return m_watchdogs.contains(id) || m_rungs.contains(id); }

    // The rung reached, 0 before the first.
    int rung(const QString& id) const { return m_rungs.value(id); }
    bool anyRung() const { return !m_rungs.isEmpty(); }
    QList<QString> climbing() const { return m_rungs.keys(); }
    void setRung(const QString& id, int rung) { m_rungs.insert(id, rung); }
    // The next rung, kept: after the one reached, else the first for a link still there and
    // the second for one missing or closed (nothing is left to restart).
    int climb(const QString& id, bool gone);
    // True when the peer had reached a rung.
    bool forget(const QString& id) { return m_rungs.remove(id) > 0; }
    void forgetRungs() { m_rungs.clear(); }
    // Every watchdog cancelled, every rung forgotten.
    void clear();

private:
    const std::shared_ptr<CallClock> m_clock;
    QObject* const m_context;
    const std::function<void(const QString&)> m_fire;
    QHash<QString, std::shared_ptr<CallTimer>> m_watchdogs;
    QHash<QString, int> m_rungs;
};

} // namespace qelt
