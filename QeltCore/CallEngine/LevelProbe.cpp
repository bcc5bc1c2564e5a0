/*
 * Turns audio statistics into a speaking verdict. Each update takes a loudness from the counters
 * and compares it with a threshold: a loud reading answers true at once, while false needs the
 * quiet count to reach its limit. An empty answer means there is nothing new to say.
 */
#include "CallEngine/LevelProbe.h"

#include <cmath>

namespace qelt {

std::optional<double> AudioEnergyCounters::rms(const std::optional<JSONValue>& energyValue,
                                               const std::optional<JSONValue>& samplesValue,
                                               const std::optional<JSONValue>& levelValue)
{
    const auto newEnergy = statsNumber(energyValue);
    const auto newSamples = statsNumber(samplesValue);
    if (newEnergy && newSamples) {
        const double dE = *newEnergy - energy;
        const double dS = *newSamples - samples;
        energy = *newEnergy;
        samples = *newSamples;
        // The first pair is only a base to measure from.
        if (!primed) {
            primed = true;
            return std::nullopt;
        }
        // Energy up by 0.5 over 2 more samples gives sqrt(0.25) = 0.5. Counters that went back
        // give nothing, but are already stored as the new base.
        if (dS > 0 && dE >= 0)
            return std::sqrt(dE / dS);
        return std::nullopt;
    }
    return statsNumber(levelValue);
}

std::optional<bool> LevelProbe::update(const std::optional<JSONValue>& energy, const std::optional<JSONValue>& samples,
                                       const std::optional<JSONValue>& level)
{
    const auto reading = counters.rms(energy, samples, level);
    if (!reading)
        return std::nullopt;
    if (*reading >= speakingRms) {
        quiet = 0;
        return true;
    }
    // With a limit of 3 and a count of 0, two quiet readings give nothing and the third gives
    // false, as does each quiet one after it.
    if (quiet >= quietTicksToStop - 1) {
        quiet = quietTicksToStop;
        return false;
    }
    ++quiet;
    return std::nullopt;
}

} // namespace qelt
