/*
 * Runs the bird through waiting, landing, perched and taking off, driven by the clock values the
 * caller passes in. update() takes in the new context and layout and may break a phase off;
 * advance() calls it first and then moves on by at most one phase once the deadline has passed. A
 * new phase is timed from the current clock, so a late call does not shorten it.
 */
#include "Appearance/AutumnPerchedBird.h"

#include <algorithm>
#include <cmath>

namespace qelt {

void AutumnPerchedBird::schedule()
{
    if (!m_idleSince || !m_context.eligible()) {
        m_nextDeadline.reset();
        return;
    }
    // The latest of the three limits wins. With the default delays, idle since 100 and a last
    // attempt at 80 with no spawn give max(112, 140), so 140.
    m_nextDeadline = std::max({*m_idleSince + m_configuration.idleDelay,
                               m_lastAttempt ? *m_lastAttempt + m_configuration.retryDelay : 0.0,
                               m_lastSpawn ? *m_lastSpawn + m_configuration.minimumCooldown : 0.0});
}

void AutumnPerchedBird::startWaiting(double clock)
{
    m_phase = Phase::waiting;
    m_site.reset();
    m_phaseStartedAt = clock;
    m_idleSince = clock;
    schedule();
}

// The last attempt and last spawn are kept, so hiding the chat or changing it does not get round
// the retry delay and the cooldown.
void AutumnPerchedBird::reset()
{
    m_phase = Phase::inactive;
    m_site.reset();
    m_idleSince.reset();
    m_nextDeadline.reset();
}

// The site is kept, since the departure frame belongs to it.
void AutumnPerchedBird::takeOff(double clock)
{
    m_phase = Phase::takingOff;
    m_phaseStartedAt = clock;
    m_idleSince.reset();
    m_nextDeadline = clock + m_configuration.takeoffDuration;
}

void AutumnPerchedBird::update(const AutumnBirdRules::Context& context, const AutumnBirdRules::Layout& layout,
                               double at)
{
    if (!std::isfinite(at))
        return;
    // A clock that steps back is held at the last value, so deadlines never recede.
    const double clock = std::max(at, m_lastClock);
    m_lastClock = clock;
    // Both comparisons need the old context and must come before it is overwritten.
    const bool sameScope = context.chatID == m_context.chatID && context.accountID == m_context.accountID;
    const bool wasEligible = m_context.eligible();
    m_context = context;
    // The bird vanishes at once here, without a takeoff, because nothing may move.
    if (!context.canAnimate()) {
        reset();
        return;
    }
    const bool eligible = context.eligible();
    if (m_phase == Phase::landing || m_phase == Phase::perched) {
        // The site must be found again with exactly equal frames, so even a slight shift of its
        // bubble sends the bird off.
        const bool stays = m_site && sameScope && eligible
            && AutumnBirdRules::sites(layout, m_configuration).contains(*m_site);
        if (!stays)
            takeOff(clock);
    }
    if (eligible) {
        if (m_phase == Phase::inactive)
            startWaiting(clock);
        else if (m_phase == Phase::waiting && !(sameScope && wasEligible))
            startWaiting(clock);
        return;
    }
    m_idleSince.reset();
    if (m_phase == Phase::waiting)
        reset();
}

void AutumnPerchedBird::advance(const AutumnBirdRules::Context& context, const AutumnBirdRules::Layout& layout,
                                double at, const std::function<double()>& random)
{
    update(context, layout, at);
    if (!std::isfinite(at) || !m_nextDeadline || m_lastClock < *m_nextDeadline)
        return;
    const double clock = m_lastClock;
    switch (m_phase) {
    case Phase::inactive:
        return;
    case Phase::waiting: {
        if (!m_context.eligible()) {
            reset();
            return;
        }
        // Noted before the search, so finding no free place also costs a retry delay.
        m_lastAttempt = clock;
        const QList<AutumnBirdRules::Site> sites = AutumnBirdRules::sites(layout, m_configuration);
        if (!sites.isEmpty()) {
            const double r = random();
            // The strict comparison means probability 0 never lets a bird land, and 1 accepts
            // every draw from 0 up to but not including 1.
            if (std::isfinite(r) && r >= 0 && r < m_configuration.probability) {
                double u = random();
                u = std::isfinite(u) && u >= 0 ? std::min(u, 0.999999999) : 0.0;
                // With 3 sites a draw of 0.7 gives floor(2.1), so index 2. The caps keep a draw of
                // 1 or more within the list.
                const auto index = qsizetype(std::floor(double(sites.size()) * u));
                m_site = sites[std::min(index, sites.size() - 1)];
                m_lastSpawn = clock;
                m_idleSince.reset();
                m_phase = Phase::landing;
                m_phaseStartedAt = clock;
                m_nextDeadline = clock + m_configuration.landingDuration;
                return;
            }
        }
        schedule();
        return;
    }
    case Phase::landing:
        m_phase = Phase::perched;
        m_phaseStartedAt = clock;
        m_nextDeadline = clock + m_configuration.perchDuration;
        return;
    case Phase::perched:
        takeOff(clock);
        return;
    case Phase::takingOff:
        reset();
        // The cooldown still counts from the landing: a bird spawned at 100 is gone by about 106
        // with the default times, yet the next attempt waits until 190.
        if (m_context.eligible())
            startWaiting(clock);
        return;
    }
}

} // namespace qelt
