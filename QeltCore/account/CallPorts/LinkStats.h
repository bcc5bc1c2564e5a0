#pragma once
// One batch of a peer connection's statistics read into the state of its audio link and
// into its audio level figures, the two together as the connection hands them to the
// engine, and the two slow gauges that turn successive readings into verdicts: strain, and
// whether the remote voice still arrives.

#include "CallModel/CallStatsReport.h"
#include "CallPorts/LinkProbe.h"

#include <QtCore/QList>

#include <optional>

namespace qelt {

struct LinkStats {
    std::optional<double> fractionLost; // 0 to 1, as the remote side reports it
    std::optional<double> rtt;          // seconds, from the remote side's report on our audio
    std::optional<double> packetsIn;
    std::optional<double> rttMs;        // from rtt, or from the chosen candidate pair
    VoicePath path = VoicePath::unknown;

    static LinkStats parse(const QList<CallStatsReport>& reports);

    friend bool operator==(const LinkStats&, const LinkStats&) = default;
};

// The level figures of one audio stream: the cumulative energy and duration counters, and an
// instantaneous level.
struct AudioLevelFigures {
    std::optional<double> energy;
    std::optional<double> samples;
    std::optional<double> level;
};

// Plain numbers, so that a reading moves between threads and coroutines as a copy of bytes.
struct LevelStats {
    // A member's number; none when the report that gave it holds no number there.
    // Received audio:
    std::optional<double> inEnergy;
    std::optional<double> inSamples;
    std::optional<double> inLevel;
    // The local source:
    std::optional<double> srcEnergy;
    std::optional<double> srcSamples;
    std::optional<double> srcLevel;
    // Some source report gave an energy or a level, a number or not.
    bool sourceGiven = false;

    bool hasSource() const { return sourceGiven; }
    AudioLevelFigures received() const { return {inEnergy, inSamples, inLevel}; }
    AudioLevelFigures source() const { return {srcEnergy, srcSamples, srcLevel}; }

    // Received audio from "inbound-rtp" and "track" reports, the local source from
    // "media-source"; audio reports only; the first report with a member wins.
    static LevelStats parse(const QList<CallStatsReport>& reports);
};

// One statistics reading of a peer connection, read by the connection where its reports are
// delivered: the engine samples every link once a second for each of the two and reads only
// these figures, never the reports.
struct CallStatsSample {
    LinkStats link;
    LevelStats levels;

    static CallStatsSample fromReports(const QList<CallStatsReport>& reports)
    {
        return {LinkStats::parse(reports), LevelStats::parse(reports)};
    }
};

// Four bad readings in a row raise the strain; six good ones in a row clear it.
struct StrainGauge {
    int badCount = 0;
    int goodCount = 0;
    bool strained = false;

    bool update(std::optional<double> loss, std::optional<double> rttMs);

    friend bool operator==(const StrainGauge&, const StrainGauge&) = default;
};

// The voice arrives as soon as the packet count moves, and no longer once it stood still
// on two readings in a row; the first standstill keeps the verdict.
struct VoiceArrivalGauge {
    std::optional<double> lastPacketsIn;
    int silentTicks = 0;

    std::optional<bool> update(std::optional<double> packetsIn, std::optional<bool> current);
    void forget() { *this = {}; }

    friend bool operator==(const VoiceArrivalGauge&, const VoiceArrivalGauge&) = default;
};

} // namespace qelt
