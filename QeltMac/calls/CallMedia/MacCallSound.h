#pragma once
// Every sound of a call on the desktop: the synthesized ringtone, the ringback, the
// lost-connection beep and the connect, end and busy tones, each looping sound ended by
// its own guard (60, 65 and 120 s). Tones and the ringtone play on the chosen call output
// (the system's when none is chosen). Players and time are ports, so tests record what
// would sound.
// Main thread.

#include "CallPorts/CallClock.h"
#include "CallPorts/CallMediaPorts.h"
#include "Shell/MultimediaModule.h"
#include "Values/Date.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class CallTonePlayer {
public:
    virtual ~CallTonePlayer() = default;
    // False when the sound cannot start.
    virtual bool play() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    // Seconds of one pass.
    virtual double duration() const = 0;
};

class CallTonePlayers {
public:
    virtual ~CallTonePlayers() = default;
    // A bundled tone ("call_ringback", "call_connect", "call_end", "call_busy"), if any.
    virtual std::optional<QByteArray> bundled(const QString& name) = 0;
    // A player of WAV bytes on the output (none: the system's), looping or once; none
    // when it cannot be made.
    virtual std::unique_ptr<CallTonePlayer> make(const QByteArray& wav, bool loop, const std::optional<QString>& output) = 0;
};

class SerialQueue;

// The multimedia module's sound effects; each tone is written once to the cache folder on
// `worker` (its own when none is given), never on the main thread, and a tone asked for
// before its file and the module are there plays once they are. `load` answers the module
// (shared() on a worker unless a test gives another); without it no tone plays.
std::shared_ptr<CallTonePlayers> makeQtCallTonePlayers(std::shared_ptr<SerialQueue> worker = nullptr,
                                                       MultimediaModule::Loader load = {});

class MacCallSound final : public QObject, public CallSoundPort {
public:
    static constexpr double ringtoneGuard = 60;
    static constexpr double ringbackGuard = 65;
    static constexpr double lostBeepGuard = 120;
    static constexpr double lostBeepRepeat = 4;

    // The output chosen for calls, asked at every start.
    MacCallSound(std::shared_ptr<CallTonePlayers> players, std::shared_ptr<CallClock> clock,
                 std::function<std::optional<QString>()> output, QObject* parent = nullptr);
    ~MacCallSound() override;

    // 16-bit mono at 44.1 kHz: two groups of four notes, then 1.6 s of silence.
    static QByteArray ringtoneWAV();

    void startRingtone() override;
    void stopRingtone() override;
    void startRingback() override;
    void stopRingback() override;
    void startLostBeep() override;
    void stopLostBeep() override;
    void hangupTone() override;
    void connectTone() override;
    void busyTone() override;
    void stopTones() override;

private:
    std::unique_ptr<CallTonePlayer> loadTone(const QString& name, const std::optional<QByteArray>& fallback, bool loop);
    void endTone(const QString& name);

    const std::shared_ptr<CallTonePlayers> m_players;
    const std::shared_ptr<CallClock> m_clock;
    const std::function<std::optional<QString>()> m_output;
    std::unique_ptr<CallTonePlayer> m_ringtone, m_ringback, m_lostBeep, m_oneShot;
    std::shared_ptr<CallTimer> m_ringGuard, m_ringbackGuard, m_lostBeepTimer, m_lostBeepGuard;
    std::optional<Date> m_hangupUntil;
};

} // namespace qelt
