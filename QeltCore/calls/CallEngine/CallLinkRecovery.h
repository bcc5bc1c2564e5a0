#pragma once
// The recovery ladder of a call's links: a watchdog that goes off restarts ICE (or, on the
// polite side, asks the peer for an offer with new paths), the next one rebuilds the
// connection, the one after tells the user the link is lost and the ladder starts over. A
// failed connection is restarted at once on the leading side and told after 12 s; a peer whose
// network is back is renegotiated unless a restart is fresh. The owner keeps the records,
// makes and drops their connections, shows the texts and ends the call; a step whose peer
// left, or whose call ended (a leave, the sign-out), does nothing. Main thread only.

#include "CallEngine/CallLinkWatch.h"
#include "CallEngine/PeerConn.h"
#include "CallPorts/CallClock.h"
#include "CallPorts/CallPeerConnection.h"
#include "Values/JSONValue.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class QObject;

namespace qelt {

class CallLinkRecovery final : public std::enable_shared_from_this<CallLinkRecovery> {
public:
    struct Hooks {
        // The owner, held while a step its timer runs goes on; none once it is gone.
        std::function<std::shared_ptr<void>()> keep;
        // The call's record of a peer; none once it left, was taken down or the call ended.
        std::function<std::shared_ptr<PeerConn>(const QString& id)> record;
        // The call runs.
        std::function<bool()> running;
        // This side gives way to the peer: it asks for offers instead of making them.
        std::function<bool(const QString& id)> polite;
        std::function<void(const QString& to, const JSONValue& data)> send;
        // New ICE paths and an offer with them, for the record that holds this connection.
        std::function<void(const QString& id, const std::shared_ptr<CallPeerConnection>& pc)> restartIce;
        // A local offer on a rebuilt connection, tuned and set, with the audio bit rate after it.
        std::function<QCoro::Task<QString>(std::shared_ptr<CallPeerConnection> pc)> offer;
        // The peer's record and connection taken down, its attempts kept.
        std::function<void(const QString& id)> drop;
        // A new record and connection for the peer; throws when none can be made.
        std::function<std::shared_ptr<CallPeerConnection>(const QString& id)> connect;
        // Some link of the call is up: a lost one is not worth a word.
        std::function<bool()> heard;
        // The link-lost text shown, picked by the record's history, else the call's.
        std::function<void(const std::shared_ptr<PeerConn>& record)> tell;
        // Nobody else is in a call that had a link or is direct.
        std::function<bool()> deserted;
        // The call ends as failed.
        std::function<void()> end;
        std::function<void(const QString& line)> log;
        // A step run as the call's work in flight, until it ends.
        std::function<void(std::function<QCoro::Task<void>()>)> track;
        // A record's phase inputs changed: the recovery attempts.
        std::function<void()> touched;
        // The phase derived again, and a change published.
        std::function<void()> refresh;
        std::function<void()> publish;
    };

    // The timers run on the clock while the context lives.
    static std::shared_ptr<CallLinkRecovery> create(std::shared_ptr<CallClock> clock, QObject* context, Hooks hooks);
    CallLinkRecovery(const CallLinkRecovery&) = delete;
    CallLinkRecovery& operator=(const CallLinkRecovery&) = delete;

    // The watchdogs and the rung each peer reached.
    CallLinkWatch& watch() { return m_watch; }
    const CallLinkWatch& watch() const { return m_watch; }
    // Some peer's link is under repair; a link that comes up, or the call's end, settles it.
    bool underWay() const { return m_underWay; }
    void settle() { m_underWay = false; }

    // Arms the peer's watchdog while the call runs.
    void arm(const QString& id, double seconds);
    // The peer's next rung: a watchdog went off.
    void climb(const QString& id);
    // This side's crossing offer could not be taken back: the connection is rebuilt.
    void rebuild(const QString& id);
    // The peer's connection failed: the leading side restarts at once, the user hears of it after 12 s.
    void failed(const QString& id);
    // The peer says its network is back: renegotiated at once unless a restart is fresh.
    void peerBack(const QString& id);
    // The record's link is up: its recovery timer, watchdog and rung are gone.
    void connected(PeerConn& record);
    // The peer's record is taken down: its recovery timer and watchdog are gone, and its rung too
    // unless the ladder keeps climbing for it (clearAttempts false). True when its recovery
    // was under way.
    bool dropped(const QString& id, bool clearAttempts);
    // The call ended: every recovery timer, watchdog and rung is gone.
    void clear();

private:
    using Weak = std::weak_ptr<CallLinkRecovery>;
    CallLinkRecovery(std::shared_ptr<CallClock> clock, QObject* context, Hooks hooks);

    void stepFailed(const QString& id, int step, const QString& error);
    // Nobody hears this side: the user is told, and the ladder starts over.
    void lost(const QString& id);
    void stopTimer(PeerConn& record);

    const std::shared_ptr<CallClock> m_clock;
    QObject* const m_context;
    const Hooks m_hooks;
    CallLinkWatch m_watch;
    // The records whose recovery timer the ladder started, for the call's end to stop them.
    QHash<QString, std::weak_ptr<PeerConn>> m_timed;
    bool m_underWay = false;
};

} // namespace qelt
