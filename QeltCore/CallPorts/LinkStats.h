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

struct LevelStats {
    std::optional<JSONValue> inEnergy;
    std::optional<JSONValue> inSamples;
    std::optional<JSONValue> inLevel;
    std::optional<JSONValue> srcEnergy;
    std::optional<JSONValue> srcSamples;
    std::optional<JSONValue> srcLevel;

    bool hasSource() const { return srcEnergy || srcLevel; }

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
