#pragma once
// Audio on a weak link: the ladder of audio steps and the SDP rewriting, the per-connection
// hysteresis that walks the ladder, and the once-a-second sampling of every connected peer
// connection with its call-wide aggregation. Main thread only.

#include "CallPorts/CallClock.h"
#include "CallPorts/CallPeerConnection.h"
#include "CallPorts/LinkStats.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <QCoro/QCoroTask>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace qelt {

struct WeakNetStep {
    int bps = 0;
    int ptime = 0;
    friend bool operator==(const WeakNetStep&, const WeakNetStep&) = default;
};

struct WeakNetSteps {
    static constexpr std::array<WeakNetStep, 4> steps{{{16000, 40}, {24000, 40}, {32000, 20}, {40000, 20}}};
    static constexpr int startStep = 2;
    static constexpr int audioStartBps = 32000;
    static constexpr int audioBandwidthKbps = 56;

    // Opus with forward error correction, discontinuous transmission, a capped bit rate and
    // the given packet time in every section; an SDP without an Opus mapping is returned as is.
    static QString tuneOpus(const QString& sdp, int ptime);
};

struct WeakNetLadder {
    static constexpr int downAfter = 4;
    static constexpr int upAfter = 10;

    int step = WeakNetSteps::startStep;
    int bad = 0;
    int good = 0;
    bool poor = false;

    // One reading (loss share, round trip in seconds); the new step when it changed.
    std::optional<int> decide(std::optional<double> frac, std::optional<double> rtt);

    friend bool operator==(const WeakNetLadder&, const WeakNetLadder&) = default;
};

// Counts a monitor's samples among its owner's running work: +1 as one starts, -1 as it ends.
using CallJobCounter = std::function<void(int)>;

class WeakNetMonitor;

class WeakNetRegistry {
public:
    int sdpStep() const { return m_sdpStep; }
    int sdpPtime() const { return WeakNetSteps::steps[std::size_t(m_sdpStep)].ptime; }
    bool poorLink() const { return m_poorLink; }
    std::function<void(bool)> onPoorLinkChange;

    void remove(const WeakNetMonitor* monitor)
    {
        m_live.remove(monitor);
        m_stale = true;
    }
    void refresh();
    qsizetype liveCount() const { return m_live.size(); }
    // Moves whenever some monitor's verdict on arriving voice may have changed.
    quint64 voiceRevision() const { return m_voiceRevision; }

private:
    friend class WeakNetMonitor;
    QHash<const WeakNetMonitor*, std::shared_ptr<WeakNetMonitor>> m_live;
    int m_sdpStep = WeakNetSteps::startStep;
    bool m_poorLink = false;
    quint64 m_voiceRevision = 0;
    // A monitor came or went since the last refresh.
    bool m_stale = true;
};

class WeakNetMonitor : public std::enable_shared_from_this<WeakNetMonitor> {
public:
    static constexpr double tick = 1.0;

    // The connection and the registry must outlive the monitor's sampling (detach() ends it).
    WeakNetMonitor(bool adapt, std::shared_ptr<CallPeerConnection> peer, std::shared_ptr<WeakNetRegistry> registry,
                   CallClock& clock, CallJobCounter count);
    ~WeakNetMonitor();

    // Samples the connection once a second on its own timer.
    void attach();
    // Takes only the readings its owner hands to take(), which reads the connection for
    // other figures at the same cadence: one request a second serves both.
    void attachFed();
    void take(const LinkStats& stats);
    void detach();
    void forgetSilence();

    bool adapt() const { return m_adapt; }
    const LinkProbe& probe() const { return m_probe; }
    const WeakNetLadder& ladder() const { return m_ladder; }
    bool isAttached() const { return m_attached; }
    bool isTicking() const { return m_ticking; }

private:
    void sample();
    // One sample as its own coroutine, with no job around it: it runs once a second per connection.
    static QCoro::Task<void> sampleOnce(std::weak_ptr<WeakNetMonitor> weak, CallJobCounter count);
    void takeIn(const LinkStats& stats);

    const bool m_adapt;
    const std::shared_ptr<CallPeerConnection> m_peer;
    const std::shared_ptr<WeakNetRegistry> m_registry;
    CallClock& m_clock;
    const CallJobCounter m_count;
    // Timers die with it, so no tick runs on a monitor being destroyed.
    QObject m_context;
    std::shared_ptr<CallTimer> m_timer;
    bool m_attached = false;
    bool m_ticking = false;
    WeakNetLadder m_ladder;
    StrainGauge m_strain;
    VoiceArrivalGauge m_arrival;
    LinkProbe m_probe;
};

} // namespace qelt
