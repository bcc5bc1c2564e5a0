#pragma once
// The perched bird's state machine: it waits while a chat is eligible, tries now and
// then to land on a perch site, sits, and flies off. Its owner feeds it the chat's
// state, the bubble layout and a monotonic clock in seconds, and a uniform random
// source in [0, 1); nothing happens between calls. A plain value.

#include "Appearance/AutumnBirdRules.h"

#include <functional>
#include <optional>

namespace qelt {

class AutumnPerchedBird {
public:
    enum class Phase { inactive, waiting, landing, perched, takingOff };

    explicit AutumnPerchedBird(AutumnBirdRules::Configuration configuration)
        : m_configuration(configuration)
    {
    }

    void update(const AutumnBirdRules::Context& context, const AutumnBirdRules::Layout& layout, double at);
    // update(), then at most one timed transition once the clock reaches nextDeadline.
    void advance(const AutumnBirdRules::Context& context, const AutumnBirdRules::Layout& layout, double at,
                 const std::function<double()>& random);

    const AutumnBirdRules::Configuration& configuration() const { return m_configuration; }
    Phase phase() const { return m_phase; }
    const std::optional<AutumnBirdRules::Site>& site() const { return m_site; }
    double phaseStartedAt() const { return m_phaseStartedAt; }
    const std::optional<double>& nextDeadline() const { return m_nextDeadline; }
    const AutumnBirdRules::Context& context() const { return m_context; }
    const std::optional<double>& lastSpawn() const { return m_lastSpawn; }

private:
    void schedule();
    void startWaiting(double clock);
    void reset();
    void takeOff(double clock);

    AutumnBirdRules::Configuration m_configuration;
    Phase m_phase = Phase::inactive;
    std::optional<AutumnBirdRules::Site> m_site;
    double m_phaseStartedAt = 0;
    std::optional<double> m_nextDeadline;
    AutumnBirdRules::Context m_context;
    std::optional<double> m_lastSpawn;
    std::optional<double> m_idleSince;
    std::optional<double> m_lastAttempt;
    double m_lastClock = 0;
};

} // namespace qelt
