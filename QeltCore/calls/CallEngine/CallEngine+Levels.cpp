// The level polls: the audio statistics of the peer connections, asked when the call's
// levels say a poll is due (CallLevels decides who speaks from them). The decision's
// reading is also the weak-network monitors' sample.

#include "CallEngine/CallEngine.h"

#include "Support/ReadyResult.h"

#include <algorithm>

namespace qelt {

void CallEngine::levelTimerFired()
{
    switch (m_levels.tick(m_screenOpen)) {
    case CallLevels::Due::decision: pollLevels(true); break;
    case CallLevels::Due::meters: pollLevels(false); break;
    case CallLevels::Due::nothing: break;
    }
}

void CallEngine::pollLevels(bool decide)
{
    if (!m_active || m_peers.ordered().empty() || m_levels.polling())
        return;
    m_levels.beginPoll();
    ++m_inFlight;
    LevelPoll poll{decide};
    // The records, held here, hold their connections; a call-out may change the list meanwhile.
    std::vector<std::shared_ptr<PeerConn>> peers = m_levels.borrowPeers();
    peers.assign(m_peers.ordered().begin(), m_peers.ordered().end());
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
        m_levels.endPoll();
    }
    --m_inFlight;
    m_levels.returnPeers(std::move(peers));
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
            self->m_levels.endPoll();
    }
    if (const auto self = weak.lock())
        --self->m_inFlight;
}

void CallEngine::takeLevels(LevelPoll& poll, const std::shared_ptr<PeerConn>& peer, const CallStatsSample& sample)
{
    // Still the call's record: the list holds one per id, so the pointer tells.
    const auto& records = m_peers.ordered();
    if (!m_active || std::find(records.begin(), records.end(), peer) == records.end())
        return;
    m_levels.take(poll, *peer, sample, m_muted, m_screenOpen);
}

void CallEngine::endLevelPoll(const LevelPoll& poll)
{
    m_levels.endPoll();
    if (poll.changed)
        publishChange();
}

} // namespace qelt
