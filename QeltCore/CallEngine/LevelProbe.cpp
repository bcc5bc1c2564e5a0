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
        if (!primed) {
            primed = true;
            return std::nullopt;
        }
        if (dS > 0 && dE >= 0)
            return std::sqrt(dE / dS);
        return std::nullopt;
    }
    return statsNumber(levelValue);
}

LevelStats LevelStats::parse(const QList<CallStatsReport>& reports)
{
    // Keys made once: a lookup by a Latin-1 literal would build a string each time.
    static const QString audio = QStringLiteral("audio");
    static const QString kind = QStringLiteral("kind");
    static const QString mediaType = QStringLiteral("mediaType");
    static const QString energy = QStringLiteral("totalAudioEnergy");
    static const QString samples = QStringLiteral("totalSamplesDuration");
    static const QString level = QStringLiteral("audioLevel");
    LevelStats stats;
    const auto take = [](std::optional<JSONValue>& field, const CallStatsReport& report, const QString& key) {
        if (field)
            return;
        const auto it = report.values.constFind(key);
        if (it != report.values.cend())
            field = *it;
    };
    for (const CallStatsReport& report : reports) {
        // Only three types carry levels: the others are passed over before their members are looked up.
        const bool received = report.type == QLatin1StringView("inbound-rtp") || report.type == QLatin1StringView("track");
        if ((!received && report.type != QLatin1StringView("media-source")) || report.values.isEmpty())
            continue;
        const auto isAudioText = [&](const QString& key) {
            const auto it = report.values.constFind(key);
            return it != report.values.cend() && it->kind() == JSONValue::Kind::String && it->stringValue() == audio;
        };
        const bool isAudio = isAudioText(kind) || isAudioText(mediaType);
        if (!isAudio)
            continue;
        if (received) {
            take(stats.inEnergy, report, energy);
            take(stats.inSamples, report, samples);
            take(stats.inLevel, report, level);
        } else {
            take(stats.srcEnergy, report, energy);
            take(stats.srcSamples, report, samples);
            take(stats.srcLevel, report, level);
        }
    }
    return stats;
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
    if (quiet >= quietTicksToStop - 1) {
        quiet = quietTicksToStop;
        return false;
    }
    ++quiet;
    return std::nullopt;
}

} // namespace qelt
