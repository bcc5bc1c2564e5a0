/*
 * Turns successive audio counters into an rms value and that into a speaking decision. update()
 * calls rms(), which moves the stored counters on, so each pair of figures must be fed once and in
 * order.
 */
#include "CallEngine/LevelProbe.h"

#include <cmath>

namespace qelt {

std::optional<double> AudioEnergyCounters::rms(const AudioLevelFigures& figures)
{
    const std::optional<double>& newEnergy = figures.energy;
    const std::optional<double>& newSamples = figures.samples;
    if (newEnergy && newSamples) {
        const double dE = *newEnergy - energy;
        const double dS = *newSamples - samples;
        energy = *newEnergy;
        samples = *newSamples;
        if (!primed) {
            primed = true;
            return std::nullopt;
        }
        // Energy up by 0.02 over 2 more samples gives sqrt(0.01) = 0.1, above speakingRms.
        if (dS > 0 && dE >= 0)
            return std::sqrt(dE / dS);
        return std::nullopt;
    }
    return figures.level;
}

std::optional<bool> LevelProbe::update(const AudioLevelFigures& figures)
{
    const auto reading = rms(figures);
    if (!reading)
        return std::nullopt;
    if (*reading >= speakingRms) {
        quiet = 0;
        return true;
    }
    if (quiet >= quietTicksToStop - 1) {
        // Held at the limit, so further quiet readings go on answering false.
        quiet = quietTicksToStop;
        return false;
    }
    ++quiet;
    return std::nullopt;
}

} // namespace qelt
