#pragma once
// Who is speaking: the speaking decision made from the successive audio level figures of a
// peer connection's statistics (LevelStats).

#include "CallPorts/LinkStats.h"

#include <optional>

namespace qelt {

// The level behind successive cumulative energy and duration counters, or an
// instantaneous level when the counters are missing.
struct AudioEnergyCounters {
    double energy = 0;
    double samples = 0;
    bool primed = false;

    // The rms of the audio since the previous pair; none when this pair only primes the
    // counters, when no samples were added or the energy went backwards (the stored
    // pair then follows the new counters), or when no number was given at all.
    std::optional<double> rms(const AudioLevelFigures& figures);

    friend bool operator==(const AudioEnergyCounters&, const AudioEnergyCounters&) = default;
};

// The counters' energy, samples and primed mark are the probe's own fields.
struct LevelProbe : AudioEnergyCounters {
    static constexpr double speakingRms = 0.035;
    static constexpr int quietTicksToStop = 2;

    int quiet = 0;

    // True speaking, false not speaking, none no decision this time: a first quiet
    // reading decides nothing, the second turns to not speaking.
    std::optional<bool> update(const AudioLevelFigures& figures);
    void reset() { *this = {}; }

    friend bool operator==(const LevelProbe&, const LevelProbe&) = default;
};

} // namespace qelt
