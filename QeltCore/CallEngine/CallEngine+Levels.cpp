// Who is speaking, and the level meters: the audio statistics of the peer connections,
// sampled four times a second while the call screen is open and decided once a second.
// The decision's reading is also the weak-network monitors' sample.

#include "CallEngine/CallEngine.h"

#include "CallPorts/CallTiming.h"
#include "Support/ReadyResult.h"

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
    LevelPoll poll{decide};
    // The records, held here, hold their connections; a call-out may change the list meanwhile.
    // The buffer of the last poll keeps its memory.
    std::vector<std::shared_ptr<PeerConn>> peers = std::move(m_levelPeers);
    peers.assign(m_peerList.begin(), m_peerList.end());
    try {
        for (std::size_t i = 0; i < peers.size(); ++i) {
            std::optional<QCoro::Task<CallStatsSample>> asked;
            try {
                asked.emplace(peers[i]->pc->stats());
            } catch (...) {
                continue;
            }
            if (!asked->isReady()) {
                finishLevelPoll(weak_from_this(), poll, std::move(peers), i, std::move(*asked));
                return;
            }
            CallStatsSample sample;
            try {
                sample = readyResult(*asked);
            } catch (...) {
                continue;
            }
            takeLevels(poll, peers[i], sample);
        }
        endLevelPoll(poll);
    } catch (...) {
        // A failed call-out ends this poll, not the polling.
        m_levelPolling = false;
    }
    --m_inFlight;
    peers.clear();
    m_levelPeers = std::move(peers);
}

QCoro::Task<void> CallEngine::finishLevelPoll(Weak weak, LevelPoll poll, std::vector<std::shared_ptr<PeerConn>> peers,
                                              std::size_t next, QCoro::Task<CallStatsSample> asked)
{
    try {
        for (std::size_t i = next; i < peers.size(); ++i) {
            CallStatsSample sample;
            try {
                if (i == next)
                    sample = co_await std::move(asked);
                else
                    sample = co_await peers[i]->pc->stats();
            } catch (...) {
                continue;
            }
            const auto self = weak.lock();
            if (!self)
                co_return;
            self->takeLevels(poll, peers[i], sample);
        }
        const auto self = weak.lock();
        if (!self)
            co_return;
        self->endLevelPoll(poll);
    } catch (...) {
        if (const auto self = weak.lock())
            self->m_levelPolling = false;
    }
    if (const auto self = weak.lock())
        --self->m_inFlight;
}

void CallEngine::takeLevels(LevelPoll& poll, const std::shared_ptr<PeerConn>& peer, const CallStatsSample& sample)
{
    // Still the call's record: the list holds one per id, so the pointer tells.
    if (!m_active || std::find(m_peerList.begin(), m_peerList.end(), peer) == m_peerList.end())
        return;
    const bool decide = poll.decide;
    bool changed = poll.changed;
    // The once-a-second decision reads for the link's monitor too.
    if (decide && peer->monitor)
        peer->monitor->take(sample.link);
    const LevelStats& stats = sample.levels;
    const bool silenced = peer->remoteMuted || peer->remoteHold;
    if (decide) {
        // The probe follows the counters even while silenced.
        const std::optional<bool> heard = peer->level.update(stats.received);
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
        peer->meter.update(stats.received);
    changed = changed || (peer->meter.value() != before && peer->speaking && m_screenOpen);
    poll.changed = changed;

    // The local microphone from the first connection that reports it.
    if (poll.localDone || !stats.hasSource())
        return;
    if (decide) {
        if (m_muted) {
            changed = changed || m_localSpeaking;
            m_localSpeaking = false;
        } else if (const std::optional<bool> speaking = m_localProbe.update(stats.source);
                   speaking && *speaking != m_localSpeaking) {
            m_localSpeaking = *speaking;
            changed = true;
        }
    }
    const double localBefore = m_localMeter.value();
    if (m_muted)
        m_localMeter.silence();
    else
        m_localMeter.update(stats.source);
    changed = changed || (m_localMeter.value() != localBefore && m_localSpeaking && m_screenOpen);
    poll.changed = changed;
    poll.localDone = true;
}

void CallEngine::endLevelPoll(const LevelPoll& poll)
{
    m_levelPolling = false;
    if (poll.changed)
        publishChange();
}

} // namespace qelt
