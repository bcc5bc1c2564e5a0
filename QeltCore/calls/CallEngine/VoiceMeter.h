#pragma once
// The voice level shown for a participant, smoothed and in steps of 0.05, and the bars of
// its voice wave.

#include "CallEngine/LevelProbe.h"

#include <array>

namespace qelt {

namespace VoiceLevels {
inline constexpr double floorRms = 0.01;
inline constexpr double ceilRms = 0.3;
inline constexpr double attack = 0.7;
inline constexpr double release = 0.35;
inline constexpr double stepSize = 0.05;
inline constexpr std::array<double, 5> waveShape{0.45, 0.85, 1.0, 0.7, 0.5};
inline constexpr double waveMin = 0.22;

// An rms value to a level: -40 dBFS and below is 0, about -10.5 dBFS and above is 1,
// linear in decibels between.
double normalize(double rms);
double quantize(double level);
// The next shown level: rising fast, falling slowly but always by at least one step
// while above the target.
double step(double current, double target);
// Height of bar `index` (0 to 4) for a level and a swing, each taken within 0 to 1.
double waveBar(int index, double level, double swing);
} // namespace VoiceLevels

class VoiceMeter {
public:
    double value() const { return m_value; }
    double update(const AudioLevelFigures& figures);
    double silence() { return m_value = 0; }
    void reset() { *this = {}; }

    friend bool operator==(const VoiceMeter&, const VoiceMeter&) = default;

private:
    double m_value = 0;
    AudioEnergyCounters m_counters;
};

} // namespace qelt
