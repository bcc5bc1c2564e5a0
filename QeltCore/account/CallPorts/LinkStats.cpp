/*
 * Turns raw WebRTC statistics into the few figures the call engine uses. One parser yields loss,
 * round-trip time, packet count and voice path, the other audio levels; both start afresh with
 * every list of reports. The two gauges do keep state between updates: one smooths loss and
 * round-trip time into a strained flag, the other tells from successive packet counts whether
 * voice still arrives. Each gauge therefore needs its readings in order and from a single
 * connection.
 */
#include "CallPorts/LinkStats.h"

#include <QtCore/QVarLengthArray>

#include <vector>

namespace qelt {

namespace {

// Keys come as QStringLiteral: a lookup then builds no string.
const JSONValue* member(const QHash<QString, JSONValue>& values, const QString& key)
{
    // The pointer leads into the caller's hash and holds only while that hash lives unchanged;
    // null means the key is absent.
    const auto it = values.constFind(key);
    return it == values.cend() ? nullptr : &*it;
}

std::optional<QString> text(const QHash<QString, JSONValue>& values, const QString& key)
{
    const JSONValue* value = member(values, key);
    if (!value || value->kind() != JSONValue::Kind::String)
        return std::nullopt;
    return value->stringValue();
}

// A report whose kind (or, failing a kind, media type) is a text other than "audio".
bool isNonAudio(const CallStatsReport& report)
{
    const JSONValue* kind = member(report.values, QStringLiteral("kind"));
    if (!kind || kind->isNull())
        kind = member(report.values, QStringLiteral("mediaType"));
    // A report with no usable kind counts as audio here, so loss and packet counts are still read
    // from it.
    return kind && kind->kind() == JSONValue::Kind::String && kind->stringValue() != QLatin1StringView("audio");
}

bool isTrue(const QHash<QString, JSONValue>& values, const QString& key)
{
    const JSONValue* value = member(values, key);
    return value && value->kind() == JSONValue::Kind::Bool && value->isTrue();
}

} // namespace

// Reports may come in any order, so the loop only gathers and the pair is chosen afterwards: a
// transport can name a pair listed after it. Where several audio reports carry the same figure,
// the last number wins.
LinkStats LinkStats::parse(const QList<CallStatsReport>& reports)
{
    LinkStats stats;
    std::optional<QString> selectedPairId;
    // A connection reports a handful of pairs and candidates: kept inline, searched in order.
    QVarLengthArray<std::pair<QString, QHash<QString, JSONValue>>, 4> pairs;
    QVarLengthArray<std::pair<QString, QString>, 8> candidateTypes;
    for (const CallStatsReport& report : reports) {
        const QString& type = report.type;
        if (type == QLatin1StringView("remote-inbound-rtp")) {
            if (isNonAudio(report))
                continue;
            // A value over 1 is taken as 256ths: 64 becomes 0.25, while 0.25 stays as it is. A
            // value of exactly 1 means total loss, not 1/256.
            if (const auto lost = statsNumber(member(report.values, QStringLiteral("fractionLost"))))
                stats.fractionLost = *lost > 1 ? *lost / 256 : *lost; // RTCP's 8-bit fixed point
            if (const auto rtt = statsNumber(member(report.values, QStringLiteral("roundTripTime"))))
                stats.rtt = rtt;
        } else if (type == QLatin1StringView("inbound-rtp")) {
            if (isNonAudio(report))
                continue;
            if (const auto packets = statsNumber(member(report.values, QStringLiteral("packetsReceived"))))
                stats.packetsIn = packets;
        } else if (type == QLatin1StringView("transport")) {
            // An empty id is passed over, so it cannot replace one found earlier.
            if (auto id = text(report.values, QStringLiteral("selectedCandidatePairId")); id && !id->isEmpty())
                selectedPairId = std::move(id);
        } else if (type == QLatin1StringView("candidate-pair")) {
            // A repeated id replaces the values but keeps its first place, which matters to the
            // in-order search below.
            const auto it = std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == report.id; });
            if (it != pairs.end())
                it->second = report.values;
            else
                pairs.push_back({report.id, report.values});
        } else if (type == QLatin1StringView("local-candidate") || type == QLatin1StringView("remote-candidate")) {
            if (auto candidateType = text(report.values, QStringLiteral("candidateType"))) {
                const auto it = std::find_if(candidateTypes.begin(), candidateTypes.end(),
                                             [&](const auto& entry) { return entry.first == report.id; });
                if (it != candidateTypes.end())
                    it->second = std::move(*candidateType);
                else
                    candidateTypes.push_back({report.id, std::move(*candidateType)});
            }
        }
    }

    // Points into pairs, which must not grow or change from here on.
    const QHash<QString, JSONValue>* chosen = nullptr;
    if (selectedPairId) {
        const auto it = std::find_if(pairs.cbegin(), pairs.cend(), [&](const auto& p) { return p.first == *selectedPairId; });
        if (it != pairs.cend())
            chosen = &it->second;
    }
    // Reached when no transport named a pair or the named one was not reported. The first pair in
    // order that is selected, or nominated in an acceptable state, is taken.
    if (!chosen) {
        for (const auto& [id, values] : pairs) {
            if (values.isEmpty())
                continue;
            const JSONValue* state = member(values, QStringLiteral("state"));
            // A missing or null state does not rule a nominated pair out; a state such as
            // "in-progress" does. A pair marked selected is taken whatever its state.
            const bool stateAcceptable = !state || state->isNull()
                || (state->kind() == JSONValue::Kind::String && state->stringValue() == QLatin1StringView("succeeded"));
            if (isTrue(values, QStringLiteral("selected")) || (isTrue(values, QStringLiteral("nominated")) && stateAcceptable)) {
                chosen = &values;
                break;
            }
        }
    }

    // The time from the audio report takes precedence over the pair's own. Both are in seconds:
    // 0.12 becomes 120 ms.
    if (stats.rtt)
        stats.rttMs = *stats.rtt * 1000;
    else if (chosen)
        if (const auto rtt = statsNumber(member(*chosen, QStringLiteral("currentRoundTripTime"))))
            stats.rttMs = *rtt * 1000;

    if (chosen) {
        // Follows the pair's candidate id to that candidate's type; none when either the id or the
        // candidate is missing.
        const auto typeOf = [&](const QString& key) -> std::optional<QString> {
            const auto id = text(*chosen, key);
            if (!id)
                return std::nullopt;
            const auto it = std::find_if(candidateTypes.cbegin(), candidateTypes.cend(),
                                         [&](const auto& entry) { return entry.first == *id; });
            return it == candidateTypes.cend() ? std::nullopt : std::optional<QString>(it->second);
        };
        const auto local = typeOf(QStringLiteral("localCandidateId"));
        const auto remote = typeOf(QStringLiteral("remoteCandidateId"));
        // A relay on either end settles the path even if the other end is unknown. Direct needs
        // both types known and neither a relay. An absent local type compares unequal to "relay"
        // and falls through.
        if (local == QLatin1StringView("relay"))
            stats.path = VoicePath::relay;
        else if (!remote)
            stats.path = VoicePath::unknown;
        else if (*remote == QLatin1StringView("relay"))
            stats.path = VoicePath::relay;
        else if (!local)
            stats.path = VoicePath::unknown;
        else
            stats.path = VoicePath::direct;
    }
    return stats;
}

// Received and source levels are gathered separately, and for each member the first audio report
// that has it wins, unlike in the link parser, where later numbers replace earlier ones.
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
    // Which members of a stream were given already, a number or not.
    struct Given {
        bool energy = false;
        bool samples = false;
        bool level = false;
    };
    Given receivedGiven;
    Given sourceGiven;
    const auto take = [](bool& given, std::optional<double>& field, const CallStatsReport& report, const QString& key) {
        if (given)
            return;
        const auto it = report.values.constFind(key);
        if (it == report.values.cend())
            return;
        // Marked before the value is read: a member that is present but not a number still blocks
        // later reports from filling the field.
        given = true;
        field = statsNumber(&*it);
    };
    const auto takeAll = [&](Given& given, std::optional<double>& e, std::optional<double>& s,
                             std::optional<double>& l, const CallStatsReport& report) {
        take(given.energy, e, report, energy);
        take(given.samples, s, report, samples);
        take(given.level, l, report, level);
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
        // Stricter than the link parser: a report must say "audio" in one of the two members, and
        // one without a label is skipped.
        const bool isAudio = isAudioText(kind) || isAudioText(mediaType);
        if (!isAudio)
            continue;
        if (received)
            takeAll(receivedGiven, stats.inEnergy, stats.inSamples, stats.inLevel, report);
        else
            takeAll(sourceGiven, stats.srcEnergy, stats.srcSamples, stats.srcLevel, report);
    }
    // Tells that the source reported energy or level at all, even if not as a number; a samples
    // duration alone does not count.
    stats.sourceGiven = sourceGiven.energy || sourceGiven.level;
    return stats;
}

// Four bad readings set the flag and six good ones clear it, so a brief spike or lull does not
// flip it. A bad reading restarts the good count and a good one the bad count.
bool StrainGauge::update(std::optional<double> loss, std::optional<double> rttMs)
{
    constexpr int badToStrain = 4;
    constexpr int goodToClear = 6;
    // Either figure alone makes a reading bad: loss over 0.05 or more than 400 ms. Good needs both
    // below the lower limits, with a missing figure counted as fine, so a reading with neither is
    // good.
    const bool bad = (loss && *loss > 0.05) || ((!loss || *loss <= 0.05) && rttMs && *rttMs > 400);
    const bool good = (!loss || *loss < 0.03) && (!rttMs || *rttMs < 300);
    if (bad) {
        goodCount = 0;
        if (badCount < badToStrain)
            ++badCount;
        if (badCount >= badToStrain)
            strained = true;
    } else if (good) {
        badCount = 0;
        if (goodCount < goodToClear)
            ++goodCount;
        if (goodCount >= goodToClear)
            strained = false;
    } else if (badCount >= badToStrain) {
        strained = true;
    } else if (goodCount >= goodToClear) {
        strained = false;
    }
    return strained;
}

// Counts 100, 150, 150, 150 give current, true, current, false: one unchanged reading is
// tolerated, the second means silence.
std::optional<bool> VoiceArrivalGauge::update(std::optional<double> packetsIn, std::optional<bool> current)
{
    // A missing count changes nothing, so the next one is compared with the last count seen.
    if (!packetsIn)
        return current;
    const std::optional<double> previous = std::exchange(lastPacketsIn, packetsIn);
    // The first count has nothing to be compared with and only sets the baseline.
    if (!previous)
        return current;
    // Any difference counts as arrival, even a lower number, as when a counter starts over.
    if (*packetsIn != *previous) {
        silentTicks = 0;
        return true;
    }
    // Silence is already established; returning here also keeps the tick count from growing
    // without end.
    if (silentTicks > 1)
        return false;
    const int before = silentTicks++;
    return before == 1 ? std::optional<bool>(false) : current;
}

} // namespace qelt
