#pragma once
// Whether the media of the one status on screen plays now: the viewer's visibility, the
// application's state, holds and taps, and the media's readiness go in; `shouldPlay`,
// the photo's timing, the view count and the end of the status come out. The clock is
// the calls' clock port, so that tests run the gate in virtual time.

#include "CallPorts/CallClock.h"
#include "Statuses/StatusItem.h"

#include <QtCore/QObject>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

using StatusClock = CallClock;
// A one-shot timer of the status clock: the gate holds it, cancelling or dropping it ends it.
using StatusTimer = CallTimer;

// The production clock of the gate: a monotonic scale (time since boot, which changes of
// the wall clock do not move; only differences of it are read) over the event loop's timers.
class SystemStatusClock final : public CallClock {
public:
    static std::shared_ptr<CallClock> shared();

    Date now() const override;
    std::shared_ptr<CallTimer> after(double seconds, QObject* context, std::function<void()> action) override;
    std::shared_ptr<CallTimer> every(double seconds, QObject* context, std::function<void()> action) override;

private:
    SystemCallClock m_timers;
};

class StatusPlaybackGate final : public QObject {
    Q_OBJECT
public:
    // `photoSeconds` is asked for a photo's configured display time each time the photo
    // starts from its full duration; a null clock means the shared system clock.
    StatusPlaybackGate(StatusItem item, std::function<int()> photoSeconds, std::shared_ptr<CallClock> clock,
                       bool requiresMediaReady, QObject* parent = nullptr);
    ~StatusPlaybackGate() override;

    const StatusItem& item() const { return m_item; }
    bool shouldPlay() const { return m_shouldPlay; }
    bool isHeld() const { return m_isHeld; }
    bool isPhotoHeld() const { return m_isPhotoHeld; }
    bool isReady() const { return m_isReady; }
    bool hasFailed() const { return m_hasFailed; }
    bool canPlay() const;
    bool acceptsNavigation114() const;

    // Run on the main thread; each may be replaced at any time, also from inside a callback.
    std::function<void()> onFinished;
    std::function<void(const QString& statusId)> onLocallyViewed;
    std::function<void(const QString& statusId)> onViewed;
    std::function<void()> onRewind;

    void setActive(bool active);
    void setTabVisible(bool visible);
    void setForeground(bool foreground);
    void setCovered(bool covered);
    void photoReady();
    void videoReady();
    // The media failed to load or to play (photos too): for good.
    void videoFailed();
    void videoReachedEnd();
    void tap(bool isPlaying);
    void beginHold();
    void endHold();
    void beginPhotoHold();
    void endPhotoHold();
    // The viewer leaves this status for good.
    void stop();

Q_SIGNALS:
    // `shouldPlayChanged` only on a real change; the other four each time an input assigns them.
    void shouldPlayChanged(bool shouldPlay);
    void isHeldChanged(bool isHeld);
    void isPhotoHeldChanged(bool isPhotoHeld);
    void isReadyChanged(bool isReady);
    void hasFailedChanged(bool hasFailed);

private:
    bool isPhoto() const { return m_item.isPhoto(); }
    bool isVisibleNow() const;
    void refreshPlayback();
    void startPhotoTimer();
    void pausePhotoTimer();
    void photoTimerElapsed();
    void startViewTimer();
    void countViewIfEligible();
    void finishItem();
    void cancelPhotoTimer();
    void cancelViewTimer();
    void setShouldPlay(bool value);
    void assignHeld(bool held, bool photoHeld);
    void assignReady(bool ready);

    const StatusItem m_item;
    std::function<int()> m_photoSeconds;
    std::shared_ptr<CallClock> m_clock;

    bool m_shouldPlay = false;
    bool m_isHeld = false;
    bool m_isPhotoHeld = false;
    bool m_isReady = false;
    bool m_hasFailed = false;

    bool m_active = false;
    bool m_tabVisible = false;
    bool m_foreground = true;
    bool m_covered = false;
    bool m_pausedByUser = false;
    bool m_advanced = false;
    bool m_stopped = false;
    bool m_viewCounted = false;

    // Present while pending: dropped when they fire or are cancelled.
    std::shared_ptr<StatusTimer> m_photoTimer;
    std::shared_ptr<StatusTimer> m_viewTimer;
    std::optional<double> m_photoRemaining; // none: the photo starts from its full time
    std::optional<Date> m_photoStartedAt;   // none while the photo is paused
};

// Tells a tap on the media from a hold: the caller's gesture handling decides when a
// press becomes a hold and says so with recognizeHold().
class StatusMediaPress093 {
public:
    bool isPressing() const { return m_isPressing; }
    // Ignored while a press is in progress.
    void begin(bool isPlaying);
    void recognizeHold() { m_recognizedHold = true; }
    // None after a hold; else the player's state when the press began, for tap(isPlaying:).
    std::optional<bool> tapPlayingState() const;
    void end() { m_isPressing = false; }

private:
    bool m_isPressing = false;
    bool m_recognizedHold = false;
    bool m_wasPlaying = false;
};

} // namespace qelt
