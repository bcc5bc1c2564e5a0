/*
 * Maps audio rms to a level on a decibel scale and smooths it into steps for display.
 * VoiceMeter::update() runs the counters' rms through normalize() and then step(), keeping the
 * last value when no rms results.
 */
#include "CallEngine/VoiceMeter.h"

#include <algorithm>
#include <cmath>

namespace qelt {

namespace {
double clamp01(double x)
{
    return std::isnan(x) ? 0 : std::clamp(x, 0.0, 1.0);
}
} // namespace

double VoiceLevels::normalize(double rms)
{
    if (std::isnan(rms) || rms <= floorRms)
        return 0;
    if (rms >= ceilRms)
        return 1;
    // 29.54 is the span in decibels from floorRms to ceilRms: rms 0.1 is -20 dB, so 20 / 29.54
    // gives about 0.68.
    return clamp01((20 * std::log10(rms) + 40) / 29.54242509439325);
}

double VoiceLevels::quantize(double level)
{
    if (std::isnan(level) || level < 0)
        return 0;
    return std::min(std::round(std::min(level, 1.0) / stepSize) * stepSize, 1.0);
}

double VoiceLevels::step(double current, double target)
{
    if (target > current)
        return quantize(current + attack * (target - current));
    const double r = quantize(current + release * (target - current));
    if (r < current)
        return r;
    // Rounding can swallow a small fall: from 0.05 towards 0 the release gives 0.0325, which
    // rounds back to 0.05, so one whole step is taken instead.
    return quantize(clamp01(std::max(current - stepSize, quantize(target))));
}

double VoiceLevels::waveBar(int index, double level, double swing)
{
    const double shape = waveShape[std::size_t(std::clamp(index, 0, int(waveShape.size()) - 1))];
    return clamp01((waveMin + (1 - waveMin) * clamp01(level)) * shape * (0.85 + 0.15 * clamp01(swing)));
}

double VoiceMeter::update(const AudioLevelFigures& figures)
{
    if (const auto rms = m_counters.rms(figures))
        m_value = VoiceLevels::step(m_value, VoiceLevels::normalize(*rms));
    return m_value;
}

} // namespace qelt
