/*
 * Decides what each level tick asks for and folds the samples of a poll into speaking marks and
 * meters. The caller runs the poll that tick names between beginPoll and endPoll; tick reads
 * m_polling to hold work back meanwhile. take is called per connection with one shared Poll, whose
 * changed flag gathers over all of them. Meters move on both kinds of poll, speaking marks only on
 * a decision.
 */
#include "CallEngine/CallLevels.h"

#include "CallPorts/CallTiming.h"

namespace qelt {

void CallLevels::start(CallClock& clock, QObject* context, std::function<void()> fired)
{
    if (m_timer)
        m_timer->cancel();
    m_tick = 0;
    m_decideOwed = false;
    m_timer = clock.every(CallTiming::levelTick, context, std::move(fired));
}

void CallLevels::stop()
{
    if (m_timer)
        m_timer->cancel();
    m_timer.reset();
    clearLocal();
}

void CallLevels::clearLocal()
{
    m_localProbe.reset();
    m_localMeter.reset();
    m_localSpeaking = false;
}

CallLevels::Due CallLevels::tick(bool screenOpen)
{
    // With four ticks per decision the counter runs 1, 2, 3, 0 after start, so the fourth tick
    // decides.
    m_tick = (m_tick + 1) % CallTiming::levelTicksPerDecision;
    if (m_tick == 0) {
        // A decision due while a poll still runs waits for the next tick after it.
        m_decideOwed = m_polling;
        return m_polling ? Due::nothing : Due::decision;
    }
    // An owed decision takes the place of a meter tick and leaves the counter alone: owed at tick
    // 4 and paid at 5, the next one still falls on 8.
    if (m_decideOwed) {
        if (m_polling)
            return Due::nothing;
        m_decideOwed = false;
        return Due::decision;
    }
    return screenOpen && !m_polling ? Due::meters : Due::nothing;
}

void CallLevels::take(Poll& poll, PeerConn& peer, const CallStatsSample& sample, bool muted, bool screenOpen)
{
    const bool decide = poll.decide;
    bool changed = poll.changed;
    // The once-a-second decision reads for the link's monitor too.
    if (decide && peer.monitor)
        peer.monitor->take(sample.link);
    const LevelStats& stats = sample.levels;
    const bool silenced = peer.remoteMuted || peer.remoteHold;
    if (decide) {
        // The probe follows the counters even while silenced.
        const std::optional<bool> heard = peer.level.update(stats.received());
        const std::optional<bool> speaking = silenced ? std::optional<bool>(false) : heard;
        // An empty reading leaves the mark as it was.
        if (speaking && *speaking != peer.speaking) {
            peer.speaking = *speaking;
            changed = true;
        }
    }
    const double before = peer.meter.value();
    if (silenced)
        peer.meter.silence();
    else
        peer.meter.update(stats.received());
    changed = changed || (peer.meter.value() != before && peer.speaking && screenOpen);
    // Stored before the early return below, which would otherwise lose the peer's change.
    poll.changed = changed;

    // The local microphone from the first connection that reports it.
    if (poll.localDone || !stats.hasSource())
        return;
    if (decide) {
        if (muted) {
            changed = changed || m_localSpeaking;
            m_localSpeaking = false;
        } else if (const std::optional<bool> speaking = m_localProbe.update(stats.source());
                   speaking && *speaking != m_localSpeaking) {
            m_localSpeaking = *speaking;
            changed = true;
        }
    }
    const double localBefore = m_localMeter.value();
    if (muted)
        m_localMeter.silence();
    else
        m_localMeter.update(stats.source());
    changed = changed || (m_localMeter.value() != localBefore && m_localSpeaking && screenOpen);
    poll.changed = changed;
    // Later connections of this poll must not feed the same microphone to the probe and meter
    // again.
    poll.localDone = true;
}

} // namespace qelt
