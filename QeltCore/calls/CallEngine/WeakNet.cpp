/*
 * Adapts a call's audio to weak links, by rewriting the session description and by moving the
 * audio bitrate along a ladder of steps. A WeakNetMonitor gets link figures from its own timer or
 * through take(); both end in takeIn(), which runs the ladder and sets the bitrate when the
 * monitor adapts. Monitors enter themselves in a shared WeakNetRegistry, whose refresh() merges
 * their ladders into one step and one poor-link flag. A monitor must be owned by a shared_ptr
 * before it is attached.
 */
#include "CallEngine/WeakNet.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

namespace qelt {

namespace {

// The payload type of the first "a=rtpmap:<digits> opus/48000" line.
std::optional<QString> opusPayload(const QStringList& lines)
{
    static const QString prefix = QStringLiteral("a=rtpmap:");
    static const QString codec = QStringLiteral(" opus/48000");
    for (const QString& line : lines) {
        if (!line.startsWith(prefix))
            continue;
        qsizetype end = prefix.size();
        while (end < line.size() && line[end] >= u'0' && line[end] <= u'9')
            ++end;
        if (end == prefix.size())
            continue;
        if (QStringView(line).mid(end).startsWith(codec))
            return line.mid(prefix.size(), end - prefix.size());
    }
    return std::nullopt;
}

} // namespace

// Finds the Opus payload type first, then rebuilds the description line by line. Without an Opus
// mapping the text is returned unchanged.
QString WeakNetSteps::tuneOpus(const QString& sdp, int ptime)
{
    const bool crlf = sdp.contains(QStringLiteral("\r\n"));
    QStringList lines = sdp.split(u'\n');
    for (QString& line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    const std::optional<QString> payload = opusPayload(lines);
    if (!payload)
        return sdp;

    const QString mapping = QStringLiteral("a=rtpmap:") + *payload + QStringLiteral(" opus/48000");
    // The closing space keeps payload 11 from matching the line of payload 111.
    const QString format = QStringLiteral("a=fmtp:") + *payload + u' ';
    const QString parameters = format + QStringLiteral("minptime=10;useinbandfec=1;usedtx=1;maxaveragebitrate=")
                               + QString::number(steps[3].bps) + QStringLiteral(";stereo=0;cbr=0");
    QStringList out;
    out.reserve(lines.size() + 4);
    bool audio = false;
    for (const QString& line : std::as_const(lines)) {
        if (line.startsWith(QStringLiteral("m="))) {
            audio = line.startsWith(QStringLiteral("m=audio"));
            out.push_back(line);
        } else if (audio && line.startsWith(QStringLiteral("c="))) {
            out.push_back(line);
            out.push_back(QStringLiteral("b=AS:") + QString::number(audioBandwidthKbps));
        } else if (audio
                   && (line.startsWith(QStringLiteral("b=AS:")) || line.startsWith(QStringLiteral("a=ptime:"))
                       || line.startsWith(QStringLiteral("a=maxptime:")))) {
            // Old limits are dropped, since fresh ones are written behind the c= and rtpmap lines
            // and would otherwise stand twice.
            continue;
        } else if (line.startsWith(mapping)) {
            out.push_back(line);
            out.push_back(QStringLiteral("a=ptime:") + QString::number(ptime));
            out.push_back(QStringLiteral("a=maxptime:60"));
        } else if (line.startsWith(format)) {
            out.push_back(parameters);
        } else {
            out.push_back(line);
        }
    }
    return out.join(crlf ? QStringLiteral("\r\n") : QStringLiteral("\n"));
}

std::optional<int> WeakNetLadder::decide(std::optional<double> frac, std::optional<double> rtt)
{
    // Loss 0.03 with rtt 0.1 is neither bad nor good. A missing figure speaks against neither, so
    // a reading without both counts as good.
    const bool isBad = (frac && *frac > 0.05) || ((!frac || *frac <= 0.05) && rtt && *rtt > 0.5);
    const bool isGood = (!frac || *frac < 0.02) && (!rtt || *rtt < 0.3);
    std::optional<int> next;
    if (isBad) {
        good = 0;
        if (bad < downAfter)
            ++bad;
        if (bad >= downAfter && step > 0)
            next = step - 1;
    } else if (isGood) {
        bad = 0;
        if (good < upAfter)
            ++good;
        if (good >= upAfter && step < int(WeakNetSteps::steps.size()) - 1)
            next = step + 1;
    } else {
        // A reading in between takes one from each run instead of ending it.
        bad = std::max(0, bad - 1);
        good = std::max(0, good - 1);
    }
    if (next) {
        step = *next;
        // Both runs start over, so another step needs a full new run.
        bad = 0;
        good = 0;
    }
    poor = step < WeakNetSteps::startStep;
    return next;
}

void WeakNetRegistry::refresh()
{
    int lowest = int(WeakNetSteps::steps.size()) - 1;
    bool adapting = false;
    bool poor = false;
    // Only adapting monitors lower the shared step, but the poor flag of each one counts: adapting
    // ladders at 3 and 1 beside a non-adapting one at 0 give step 1.
    for (const auto& monitor : std::as_const(m_live)) {
        if (monitor->adapt()) {
            adapting = true;
            lowest = std::min(lowest, monitor->ladder().step);
        }
        poor = poor || monitor->ladder().poor;
    }
    m_sdpStep = adapting ? lowest : WeakNetSteps::startStep;
    m_stale = false;
    if (poor != m_poorLink) {
        m_poorLink = poor;
        if (onPoorLinkChange) {
            // Called through a copy, so the callback may replace onPoorLinkChange while it runs.
            // The flag is already stored, so a nested refresh() does not report the same change
            // again.
            const auto notify = onPoorLinkChange;
            notify(poor);
        }
    }
}

WeakNetMonitor::WeakNetMonitor(bool adapt, std::shared_ptr<CallPeerConnection> peer,
                               std::shared_ptr<WeakNetRegistry> registry, CallClock& clock, CallJobCounter count)
    : m_adapt(adapt), m_peer(std::move(peer)), m_registry(std::move(registry)), m_clock(clock),
      m_count(std::move(count))
{
}

WeakNetMonitor::~WeakNetMonitor() = default;

// Registers the monitor and samples it on a timer that holds it weakly. After attachFed() this
// does nothing, so a fed monitor gets no timer.
void WeakNetMonitor::attach()
{
    if (m_attached)
        return;
    attachFed();
    std::weak_ptr<WeakNetMonitor> weak = weak_from_this();
    m_timer = m_clock.every(tick, &m_context, [weak] {
        if (const auto self = weak.lock())
            self->sample();
    });
}

void WeakNetMonitor::attachFed()
{
    if (m_attached)
        return;
    m_attached = true;
    m_registry->m_live.insert(this, shared_from_this());
    // Marks the shared values as outdated, so the next figures refresh them even when the ladder
    // does not move.
    m_registry->m_stale = true;
}

void WeakNetMonitor::take(const LinkStats& stats)
{
    if (m_attached)
        takeIn(stats);
}

void WeakNetMonitor::sample()
{
    // One statistics request at a time: a tick that comes during a slow one is skipped.
    if (m_ticking || !m_timer)
        return;
    m_ticking = true;
    if (m_count)
        m_count(1);
    sampleOnce(weak_from_this(), m_count);
}

QCoro::Task<void> WeakNetMonitor::sampleOnce(std::weak_ptr<WeakNetMonitor> weak, CallJobCounter count)
{
    // The counter is this frame's copy: the monitor may be gone when the sample ends.
    try {
        if (const std::shared_ptr<WeakNetMonitor> self = weak.lock()) {
            const std::shared_ptr<CallPeerConnection> peer = self->m_peer;
            std::optional<CallStatsSample> sample;
            try {
                // A failed request leaves the sample empty; the earlier figures stand and
                // m_ticking is still cleared for the next tick.
                sample = co_await peer->stats();
            } catch (...) {
            }
            // detach() may have run during the wait; with the timer gone, late figures are dropped
            // instead of filling the reset state.
            if (sample && self->m_timer)
                self->takeIn(sample->link);
            self->m_ticking = false;
        }
    } catch (...) {
    }
    if (count)
        count(-1);
}

void WeakNetMonitor::takeIn(const LinkStats& stats)
{
    const std::optional<bool> voice = m_arrival.update(stats.packetsIn, m_probe.voiceArriving);
    if (voice != m_probe.voiceArriving)
        ++m_registry->m_voiceRevision;
    const bool strained = m_strain.update(stats.fractionLost, stats.rttMs);
    m_probe = LinkProbe{stats.fractionLost, stats.rttMs, stats.path, voice, strained};
    // Read before decide(), which rewrites the flag.
    const bool wasPoor = m_ladder.poor;
    const std::optional<int> next = m_ladder.decide(stats.fractionLost, stats.rtt);
    // The ladder moves either way; only an adapting monitor changes the bitrate.
    if (next && m_adapt)
        m_peer->setAudioMaxBitrate(WeakNetSteps::steps[std::size_t(*next)].bps);
    // The call-wide values follow the monitors' steps and flags: nothing to redo while they stand.
    if (next || wasPoor != m_ladder.poor || m_registry->m_stale)
        m_registry->refresh();
}

void WeakNetMonitor::detach()
{
    // The registry may hold the last reference to this monitor.
    const std::shared_ptr<WeakNetMonitor> keep = shared_from_this();
    if (m_timer) {
        m_timer->cancel();
        m_timer.reset();
    }
    m_attached = false;
    m_registry->remove(this);
    ++m_registry->m_voiceRevision;
    m_ladder = {};
    m_strain = {};
    m_arrival = {};
    m_probe = {};
    // Comes after the removal, so this link no longer weighs on the shared step or flag.
    m_registry->refresh();
}

// Drops only what is known about arriving voice; the ladder, the strain state and the registry
// entry stay.
void WeakNetMonitor::forgetSilence()
{
    m_arrival.forget();
    m_probe.voiceArriving.reset();
    ++m_registry->m_voiceRevision;
}

} // namespace qelt
