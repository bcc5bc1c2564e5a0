/*
 * Decides when a status plays, when it counts as viewed and when it is over. Inputs store their
 * flag and mostly end in refreshPlayback(), which derives the playing state from all flags and
 * starts or stops the two timers. The photo timer, or the reported end of a video, leads to
 * finishItem(); the view timer leads to countViewIfEligible(). Photo time is banked over a pause,
 * view time is not. Callbacks may replace themselves or destroy the gate, so they are copied
 * before the call and a QPointer is checked before members are used again.
 */
#include "Statuses/StatusPlaybackGate.h"

#include "Statuses/StatusRules.h"

#include <QtCore/QPointer>

#include <algorithm>
#include <chrono>

namespace qelt {

std::shared_ptr<CallClock> SystemStatusClock::shared()
{
    static const std::shared_ptr<CallClock> clock = std::make_shared<SystemStatusClock>();
    return clock;
}

Date SystemStatusClock::now() const
{
    using namespace std::chrono;
    return Date::fromMicroseconds(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

std::shared_ptr<CallTimer> SystemStatusClock::after(double seconds, QObject* context, std::function<void()> action)
{
    return m_timers.after(seconds, context, std::move(action));
}

std::shared_ptr<CallTimer> SystemStatusClock::every(double seconds, QObject* context, std::function<void()> action)
{
    return m_timers.every(seconds, context, std::move(action));
}

// Readiness reads m_item, not the parameter already moved from, which works because m_item is
// declared before m_isReady. A photo starts ready unless media readiness is required; a video
// waits for videoReady().
StatusPlaybackGate::StatusPlaybackGate(StatusItem item, std::function<int()> photoSeconds,
                                       std::shared_ptr<CallClock> clock, bool requiresMediaReady, QObject* parent)
    : QObject(parent)
    , m_item(std::move(item))
    , m_photoSeconds(std::move(photoSeconds))
    , m_clock(clock ? std::move(clock) : SystemStatusClock::shared())
    , m_isReady(m_item.isPhoto() && !requiresMediaReady)
{
}

StatusPlaybackGate::~StatusPlaybackGate()
{
    cancelPhotoTimer();
    cancelViewTimer();
}

bool StatusPlaybackGate::isVisibleNow() const
{
    return m_active && m_tabVisible && m_foreground && !m_covered;
}

bool StatusPlaybackGate::canPlay() const
{
    return isVisibleNow() && !m_hasFailed && !m_advanced && !m_stopped && !m_isHeld;
}

bool StatusPlaybackGate::acceptsNavigation114() const
{
    return isVisibleNow() && !m_stopped && !m_advanced;
}

void StatusPlaybackGate::setShouldPlay(bool value)
{
    if (m_shouldPlay == value)
        return;
    m_shouldPlay = value;
    Q_EMIT shouldPlayChanged(value);
}

void StatusPlaybackGate::assignHeld(bool held, bool photoHeld)
{
    m_isHeld = held;
    Q_EMIT isHeldChanged(held);
    m_isPhotoHeld = photoHeld;
    Q_EMIT isPhotoHeldChanged(photoHeld);
}

void StatusPlaybackGate::assignReady(bool ready)
{
    m_isReady = ready;
    Q_EMIT isReadyChanged(ready);
}

void StatusPlaybackGate::cancelPhotoTimer()
{
    // The member is emptied before the cancel, so a repeated call does nothing and a new timer may
    // be started at once.
    if (const auto timer = std::exchange(m_photoTimer, nullptr))
        timer->cancel();
}

void StatusPlaybackGate::cancelViewTimer()
{
    if (const auto timer = std::exchange(m_viewTimer, nullptr))
        timer->cancel();
}

void StatusPlaybackGate::refreshPlayback()
{
    if (isPhoto()) {
        if (canPlay() && m_isReady && !m_isPhotoHeld) {
            startPhotoTimer();
            startViewTimer();
            setShouldPlay(true);
        } else {
            pausePhotoTimer();
            cancelViewTimer();
            setShouldPlay(false);
        }
        return;
    }
    // Readiness never returns to false once set, so no view timer can be pending in this branch.
    if (!m_isReady) {
        setShouldPlay(false);
    } else if (canPlay() && !m_pausedByUser) {
        setShouldPlay(true);
        startViewTimer();
    } else {
        setShouldPlay(false);
        cancelViewTimer();
    }
}

void StatusPlaybackGate::startPhotoTimer()
{
    if (m_advanced || m_photoTimer)
        return;
    // After a pause the banked rest is used and the configured time is not asked for again.
    if (!m_photoRemaining)
        m_photoRemaining = double(StatusRules::photoSeconds(m_photoSeconds ? m_photoSeconds() : 0));
    m_photoStartedAt = m_clock->now();
    m_photoTimer = m_clock->after(*m_photoRemaining, this, [this] {
        // Cleared first, since startPhotoTimer() refuses to start while a timer is held.
        m_photoTimer.reset();
        photoTimerElapsed();
    });
}

void StatusPlaybackGate::pausePhotoTimer()
{
    if (m_photoStartedAt && m_photoRemaining) {
        // With 5.0 s remaining, a start at 10000000 and a pause at 12000000 microseconds, elapsed
        // is 2.0 and 3.0 s are banked for the next start.
        const double elapsed = double(m_clock->now().microsecondsSinceEpoch - m_photoStartedAt->microsecondsSinceEpoch) / 1e6;
        // A clock that ran backwards takes no time off.
        m_photoRemaining = std::max(0.0, *m_photoRemaining - std::max(0.0, elapsed));
    }
    // Without this a second pause in a row would take the same stretch off again.
    m_photoStartedAt.reset();
    cancelPhotoTimer();
}

void StatusPlaybackGate::photoTimerElapsed()
{
    if (canPlay() && m_isReady && m_shouldPlay && !m_isPhotoHeld)
        finishItem();
}

void StatusPlaybackGate::startViewTimer()
{
    // A view counts once in the gate's life, even if the status is activated again. An interrupted
    // wait starts over at the full viewAfter.
    if (m_viewCounted || m_viewTimer)
        return;
    m_viewTimer = m_clock->after(StatusRules::viewAfter, this, [this] {
        m_viewTimer.reset();
        countViewIfEligible();
    });
}

void StatusPlaybackGate::countViewIfEligible()
{
    if (m_viewCounted || !canPlay() || !m_isReady || !m_shouldPlay || m_pausedByUser || m_isPhotoHeld)
        return;
    // Set before the callbacks, so that a call back into the gate from one of them cannot count
    // the view twice.
    m_viewCounted = true;
    const QString id = m_item.id;
    const bool mine = m_item.mine;
    const QPointer<StatusPlaybackGate> alive(this);
    if (const auto locally = onLocallyViewed)
        locally(id);
    // The user's own status is reported through onLocallyViewed only; onViewed is for other
    // people's.
    if (!alive || mine)
        return;
    if (const auto viewed = onViewed)
        viewed(id);
}

void StatusPlaybackGate::finishItem()
{
    const QPointer<StatusPlaybackGate> alive(this);
    // Must come before m_advanced is set and playback stops, as either makes the view ineligible.
    // This way a status that ends before viewAfter has passed still counts.
    countViewIfEligible();
    if (!alive)
        return;
    m_advanced = true;
    cancelPhotoTimer();
    cancelViewTimer();
    setShouldPlay(false);
    // A slot of shouldPlayChanged may have destroyed the gate, hence the second check.
    if (alive && onFinished) {
        const auto finished = onFinished;
        finished();
    }
}

void StatusPlaybackGate::setActive(bool active)
{
    const QPointer<StatusPlaybackGate> alive(this);
    // Only a real change clears the user's pause, the hold and the finished mark, so a finished
    // status can play again after leaving and returning. Failure and stop() are not cleared.
    if (active != m_active) {
        m_active = active;
        m_pausedByUser = false;
        assignHeld(false, false);
        m_advanced = false;
        if (!active) {
            pausePhotoTimer();
            // The next activation shows the photo for its full time.
            m_photoRemaining.reset();
            cancelViewTimer();
            setShouldPlay(false);
            if (const auto rewind = onRewind)
                rewind();
            if (!alive)
                return;
        }
    }
    refreshPlayback();
}

void StatusPlaybackGate::setTabVisible(bool visible)
{
    m_tabVisible = visible;
    refreshPlayback();
}

void StatusPlaybackGate::setCovered(bool covered)
{
    m_covered = covered;
    refreshPlayback();
}

void StatusPlaybackGate::setForeground(bool foreground)
{
    if (foreground == m_foreground)
        return;
    m_foreground = foreground;
    if (foreground) {
        refreshPlayback();
        return;
    }
    // In the background the photo keeps its remaining time.
    pausePhotoTimer();
    cancelViewTimer();
    setShouldPlay(false);
}

void StatusPlaybackGate::photoReady()
{
    if (!isPhoto() || m_hasFailed || m_stopped)
        return;
    // A repeated report is harmless: refreshPlayback() keeps a photo timer that is already
    // running.
    assignReady(true);
    refreshPlayback();
}

void StatusPlaybackGate::videoReady()
{
    if (isPhoto() || m_hasFailed || m_stopped)
        return;
    assignReady(true);
    refreshPlayback();
}

void StatusPlaybackGate::videoFailed()
{
    m_hasFailed = true;
    Q_EMIT hasFailedChanged(true);
    // No photo time is banked: a failed status never plays again.
    cancelPhotoTimer();
    cancelViewTimer();
    setShouldPlay(false);
}

void StatusPlaybackGate::videoReachedEnd()
{
    if (isPhoto())
        return;
    // An end reported while the status is covered, held or paused is ignored and does not advance
    // the viewer.
    if (canPlay() && m_isReady && m_shouldPlay && !m_pausedByUser)
        finishItem();
}

void StatusPlaybackGate::tap(bool isPlaying)
{
    if (isPhoto() || !m_isReady || m_isHeld)
        return;
    // The caller passes the player's state: a tap while playing sets the user's pause, a tap while
    // paused lifts it.
    m_pausedByUser = isPlaying;
    refreshPlayback();
}

void StatusPlaybackGate::beginHold()
{
    if (m_stopped || m_advanced)
        return;
    // A held video sets only the general flag; for a photo both are set. Either way canPlay()
    // turns false and photo time is banked.
    assignHeld(true, isPhoto());
    refreshPlayback();
}

void StatusPlaybackGate::endHold()
{
    // Unguarded on purpose of the flags alone: after stop() the hold is cleared, yet canPlay()
    // still keeps playback off.
    assignHeld(false, false);
    refreshPlayback();
}

void StatusPlaybackGate::beginPhotoHold()
{
    if (!isPhoto() || m_stopped || m_advanced)
        return;
    assignHeld(true, true);
    refreshPlayback();
}

void StatusPlaybackGate::endPhotoHold()
{
    if (!isPhoto())
        return;
    assignHeld(false, false);
    refreshPlayback();
}

void StatusPlaybackGate::stop()
{
    // Nothing resets this flag, so later inputs can still change other state but cannot start
    // playback.
    m_stopped = true;
    cancelPhotoTimer();
    cancelViewTimer();
    setShouldPlay(false);
}

void StatusMediaPress093::begin(bool isPlaying)
{
    if (m_isPressing)
        return;
    m_isPressing = true;
    // Cleared here and not in end(), so tapPlayingState() still gives the right answer after the
    // press has ended.
    m_recognizedHold = false;
    m_wasPlaying = isPlaying;
}

std::optional<bool> StatusMediaPress093::tapPlayingState() const
{
    if (m_recognizedHold)
        return std::nullopt;
    return m_wasPlaying;
}

} // namespace qelt
