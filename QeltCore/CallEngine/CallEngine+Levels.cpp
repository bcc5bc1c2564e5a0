// Who is speaking, and the level meters: the audio statistics of the peer connections,
// sampled four times a second while the call screen is open and decided once a second.
// The decision's reading is also the weak-network monitors' sample.

#include "CallEngine/CallEngine.h"

#include "CallPorts/CallTiming.h"

#include <algorithm>

namespace qelt {

void CallEngine::startLevelTimer()
{
    if (m_levelTimer)
        m_levelTimer->cancel();
    m_levelTick = 0;
    m_levelDecideOwed = false;
    Weak weak = weak_from_this();
    m_levelTimer = m_ports.clock->every(CallTiming::levelTick, this, [weak] {
        if (const auto self = weak.lock())
            self->levelTimerFired();
    });
}

void CallEngine::stopLevelTimer()
{
    if (m_levelTimer)
        m_levelTimer->cancel();
    m_levelTimer.reset();
    clearLocalSpeaking();
}

void CallEngine::clearLocalSpeaking()
{
    m_localProbe.reset();
    m_localMeter.reset();
    m_localSpeaking = false;
}

void CallEngine::levelTimerFired()
{
    m_levelTick = (m_levelTick + 1) % CallTiming::levelTicksPerDecision;
    if (m_levelTick == 0) {
        // A decision due while a poll still runs waits for the next tick after it.
        m_levelDecideOwed = m_levelPolling;
        if (!m_levelPolling)
            pollLevels(true);
    } else if (m_levelDecideOwed) {
        if (!m_levelPolling) {
            m_levelDecideOwed = false;
            pollLevels(true);
        }
    } else if (m_screenOpen && !m_levelPolling) {
        pollLevels(false);
    }
}

void CallEngine::pollLevels(bool decide)
{
    if (!m_active || m_peerList.empty() || m_levelPolling)
        return;
    m_levelPolling = true;
    ++m_inFlight;
    pollLevelsOnce(weak_from_this(), decide, m_peerList);
}

QCoro::Task<void> CallEngine::pollLevelsOnce(Weak weak, bool decide, std::vector<std::shared_ptr<PeerConn>> peers)
{
    try {
        bool changed = false;
        bool localDone = false;
        for (const auto& peer : peers) {
            CallStatsSample sample;
            try {
                // The record, held in `peers`, holds its connection.
                sample = co_await peer->pc->stats();
            } catch (...) {
                continue;
            }
            const auto self = weak.lock();
            if (!self)
                co_return;
            // Still the call's record: the list holds one per id, so the pointer tells.
            const std::vector<std::shared_ptr<PeerConn>>& current = self->m_peerList;
            if (!self->m_active || std::find(current.begin(), current.end(), peer) == current.end())
                continue;
            // The once-a-second decision reads for the link's monitor too.
            if (decide && peer->monitor)
                peer->monitor->take(sample.link);
            const LevelStats& stats = sample.levels;
            const bool silenced = peer->remoteMuted || peer->remoteHold;
            if (decide) {
                // The probe follows the counters even while silenced.
                const std::optional<bool> heard = peer->level.update(stats.received());
                const std::optional<bool> speaking = silenced ? std::optional<bool>(false) : heard;
                if (speaking && *speaking != peer->speaking) {
                    peer->speaking = *speaking;
                    changed = true;
                }
            }
            const double before = peer->meter.value();
            if (silenced)
                peer->meter.silence();
            else
                peer->meter.update(stats.received());
            changed = changed || (peer->meter.value() != before && peer->speaking && self->m_screenOpen);

            // The local microphone from the first connection that reports it.
            if (localDone || !stats.hasSource())
                continue;
            if (decide) {
                if (self->m_muted) {
                    changed = changed || self->m_localSpeaking;
                    self->m_localSpeaking = false;
                } else if (const std::optional<bool> speaking =
                               self->m_localProbe.update(stats.source());
                           speaking && *speaking != self->m_localSpeaking) {
                    self->m_localSpeaking = *speaking;
                    changed = true;
                }
            }
            const double localBefore = self->m_localMeter.value();
            if (self->m_muted)
                self->m_localMeter.silence();
            else
                self->m_localMeter.update(stats.source());
            changed = changed
                      || (self->m_localMeter.value() != localBefore && self->m_localSpeaking && self->m_screenOpen);
            localDone = true;
        }
        const auto self = weak.lock();
        if (!self)
            co_return;
        self->m_levelPolling = false;
        if (changed)
            self->publishChange();
    } catch (...) {
    }
    if (const auto self = weak.lock())
        --self->m_inFlight;
}

} // namespace qelt
